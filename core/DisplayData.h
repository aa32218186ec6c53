// The display texts that the native views and handlers read, fetched from the
// localisation applet once, on first use, and never again.
#pragma once

#include "core/FillOnce.h"

#include <string>
#include <utility>
#include <vector>

// Field name and localisation key of every display text, in field order. Some
// keys carry "=" and a default text; the whole text is the key that is sent.
#define K3_DISPLAY_STRINGS(X) \
    X(preferencesWindowTitle, "$$$/TSRC/PreferencesWindowTitle") \
    X(general, "$$$/TSRC/General") \
    X(advancedTab, "$$$/TSRC/AdvancedTab") \
    X(settingsTab, "$$$/TSRC/SettingsTab") \
    X(launchAtLoginWin, "$$$/TSRC/LaunchatinWin") \
    X(launchAtLoginMac, "$$$/TSRC/LaunchatinMac") \
    X(autoSelfUpdatePref, "$$$/TSRC/AutoSelfUpdate/PrefString") \
    X(loginToOxmAssets, "$$$/TSRC/LoginToOxmAssets") \
    X(mountAssets, "$$$/TSRC/MountAssets") \
    X(mounting, "$$$/TSRC/Mounting") \
    X(unMountAssets, "$$$/TSRC/UnMountAssets") \
    X(mountAssetsAtLogin, "$$$/TSRC/MountAssetsAtLogin") \
    X(createSideBarIcon, "$$$/TSRC/CreateSideBarIcon") \
    X(oxmPreferenceString, "$$$/TSRC/OxmPreferenceString") \
    X(oxmHostName, "$$$/TSRC/OxmHostName") \
    X(oxmPortNum, "$$$/TSRC/OxmPortNum") \
    X(oxmUseSsl, "$$$/TSRC/OxmUseSsl") \
    X(oxmDriveLetter, "$$$/TSRC/OxmDriveLetter") \
    X(oxmSignoutWarning, "$$$/TSRC/OxmSignoutWarning") \
    X(oxmSignoutString, "$$$/TSRC/OxmSignoutString") \
    X(autoSelfUpdateAdmin, "$$$/TSRC/AutoSelfUpdate/AdminString") \
    X(showNotif, "$$$/TSRC/Shownotif") \
    X(accountTab, "$$$/TSRC/AccountTab") \
    X(version, "$$$/TSRC/Version") \
    X(versionStr, "$$$/TSRC/Version_str") \
    X(accountId, "$$$/TSRC/OrbelID") \
    X(signOut, "$$$/TSRC/Signout") \
    X(manageAccount, "$$$/TSRC/ManageAccount") \
    X(proxySettings, "$$$/TSRC/Proxysettings") \
    X(noProxy, "$$$/TSRC/Noproxy") \
    X(autoDetect, "$$$/TSRC/Autodetect") \
    X(manual, "$$$/TSRC/Manual") \
    X(server, "$$$/TSRC/Server") \
    X(requirePass, "$$$/TSRC/Requirepass") \
    X(userName, "$$$/TSRC/Username") \
    X(password, "$$$/TSRC/Password") \
    X(showIconInMenu, "$$$/TSRC/Showiconinmenu") \
    X(showMacOSNotif, "$$$/TSRC/Showmacosnotif") \
    X(attachWindow, "$$$/TSRC/Attachwindow") \
    X(attachWindowWin, "$$$/TSRC/AttachwindowWin") \
    X(notifCenterPref, "$$$/TSRC/Notifcenterpref") \
    X(cancel, "$$$/TSRC/Cancel") \
    X(update, "$$$/TSRC/Update") \
    X(save, "$$$/TSRC/Save") \
    X(help, "$$$/TSRC/Help") \
    X(done, "$$$/TSRC/Done") \
    X(close, "$$$/TSRC/Close") \
    X(noInternetText, "$$$/TSRC/NoInternetText") \
    X(unreachableText, "$$$/TSRC/UnreachableText") \
    X(unreachableTextShort, "$$$/TSRC/UnreachableTextShort") \
    X(scrimRetry, "$$$/TSRC/ScrimRetry") \
    X(scrimContinue, "$$$/TSRC/ScrimContinue") \
    X(flxaSignIn, "$$$/TSRC/flxa/Btn_SignIn") \
    X(proxyDialogTitle, "$$$/TSRC/ProxyDialogTitle") \
    X(proxyDialogDesc, "$$$/TSRC/ProxyDialogDesc") \
    X(proxyDialogUsername, "$$$/TSRC/ProxyDialogUsername") \
    X(proxyDialogPassword, "$$$/TSRC/ProxyDialogPassword") \
    X(proxyDialogRememberCheck, "$$$/TSRC/ProxyDialogRememberCheck") \
    X(idxErrorTitle, "$$$/TSRC/IdxErrorTitle") \
    X(idxErrorVRQTitle, "$$$/TSRC/IdxErrorVRQTitle") \
    X(idxErrorAccountUpdateTitle, "$$$/TSRC/IdxErrorAccountUpdateTitle") \
    X(idxErrorSignedOutTitle, "$$$/TSRC/IdxErrorSignedOutTitle") \
    X(idxErrorAccessDenied, "$$$/TSRC/IdxErrorAccessDenied") \
    X(idxErrorTimeout, "$$$/TSRC/IdxErrorTimeout") \
    X(idxErrorGeneral, "$$$/TSRC/IdxErrorGeneral") \
    X(idxErrorVRQInvalid, "$$$/TSRC/IdxErrorVRQInvalid") \
    X(idxErrorAccountUpdate, "$$$/TSRC/IdxErrorAccountUpdate") \
    X(idxErrorContinueText, "$$$/TSRC/IdxErrorContinueText") \
    X(idxErrorMoreInfoLink, "$$$/TSRC/IdxErrorMoreInfoLink") \
    X(goSupportLink, "$$$/TSRC/goSupportLink") \
    X(idxErrorContinue, "$$$/TSRC/IdxErrorContinue") \
    X(goContactCustomerSupport, "$$$/TSRC/goContactCustomerSupport") \
    X(getHelp, "$$$/TSRC/GetHelp") \
    X(authProxyProxyPassword, "$$$/TSRC/authproxy/Proxy Password=Proxy Password") \
    X(authProxyProvideServer, "$$$/TSRC/authproxy/Please provide your proxy server=Please provide your proxy server") \
    X(authProxyUsernameAndPassword, "$$$/TSRC/authproxy/username and password=username and password") \
    X(authProxyUserName, "$$$/TSRC/authproxy/User Name=User Name") \
    X(authProxyPassword, "$$$/TSRC/authproxy/Password=Password") \
    X(authProxySignIn, "$$$/TSRC/authproxy/Sign in=Sign in") \
    X(authProxyRememberMe, "$$$/TSRC/authproxy/Remember me=Remember me") \
    X(oxmAccessDenied, "$$$/TSRC/OxmAccessDenied") \
    X(oxmNetworkError, "$$$/TSRC/OxmNetworkError") \
    X(oxmUnknownError, "$$$/TSRC/OxmUnknownError") \
    X(oxmMountUnknownError, "$$$/TSRC/OxmMountUnknownError") \
    X(oxmUnMountUnknownError, "$$$/TSRC/OxmUnMountUnknownError") \
    X(oxmInvalidHostName, "$$$/TSRC/OxmInvalidHostName") \
    X(oxmInvalidPortNumber, "$$$/TSRC/OxmInvalidPortNumber") \
    X(oxmErrorTitle, "$$$/TSRC/OxmErrorTitle") \
    X(oxmInvalidUriPath, "$$$/TSRC/OxmInvalidUriPath") \
    X(signInTitle, "$$$/SignInApp/Title") \
    X(signInUsernamePlaceHolder, "$$$/SignInApp/UsernamePlaceHolder") \
    X(signInPasswordPlaceHolder, "$$$/SignInApp/PasswordPlaceHolder") \
    X(signInButtonText, "$$$/SignInApp/SignInButtonText") \
    X(signInCancelButtonText, "$$$/SignInApp/CancelButtonText") \
    X(signInErrorAuthFailed, "$$$/SignInApp/errorAuthFailed") \
    X(signInErrorHttpSecureFailure, "$$$/SignInApp/errorHttpSecureFailure") \
    X(signInErrorUnreachableServer, "$$$/SignInApp/errorUnreachableServer") \
    X(signInErrorOffline, "$$$/SignInApp/errorOffline") \
    X(signInErrorGeneric, "$$$/SignInApp/errorGeneric") \
    X(signInErrorProxyAuthRequired, "$$$/SignInApp/errorProxyAuthRequired") \
    X(ok, "$$$/TSRC/Ok") \
    X(selfUpdateDeprecatedText, "$$$/TSRC/SelfUpdateDeprecatedText") \
    X(selfUpdateDeprecatedLearnMoreText, "$$$/TSRC/SelfUpdateDeprecated_LearnMore_Text") \
    X(loadTimeDelayHeading, "$$$/TSRC/LoadDelay/loadTimeDelayHeading") \
    X(loadTimeDelayContent, "$$$/TSRC/LoadDelay/loadTimeDelayContent") \
    X(loadTimeDelayHelpURL, "$$$/TSRC/LoadDelay/loadTimeDelayHelpURL")

// One std::string member per row of K3_DISPLAY_STRINGS, plus the guard for filling them. The same
// list is expanded twice, here into the members and in fieldKeys into pairs of member pointer and
// key, so a field and its key cannot drift apart. For the row of general, this class gets a string
// member called general, and the table gets a pointer to that member beside the key
// $$$/TSRC/General. A new text therefore needs one new row: setDisplayData walks the table and
// picks it up. Callers must run setDisplayData before reading a field, since a plain read fills
// nothing.
class DisplayData {
public:
    DisplayData() = default;

    // Fills every text with one request per key, the first time only. A
    // caller on another thread during the fill waits for it; the texts are
    // not written afterwards, so readers need no lock.
    void setDisplayData();

    using Field = std::string DisplayData::*;
    // The fields with their keys, in field order.
    static const std::vector<std::pair<Field, const char*>>& fieldKeys();

    // Set as the last step of the fill, so true means that the loop over the table has ended. It
    // does not say that texts arrived: without a localisation manager the fields are empty and the
    // flag still becomes true. setDisplayData does not read it; the guard alone decides whether a
    // fill runs, so clearing the flag brings no second one. It is a plain bool without a lock, so
    // a thread that may overlap the fill has to call setDisplayData and wait there instead of
    // polling it.
    bool loaded = false;
// Turns one row into one member declaration and ignores the key, which only the table uses. The
// semicolon belongs inside the macro because the rows follow one another without a separator; the
// table's macro ends in a comma for the same reason. A row's first argument must be an identifier
// that no other member has: loaded, fill or a repeated name would not compile.
#define K3_DISPLAY_FIELD(field, key) std::string field;
    // Row order becomes declaration order here and request order in setDisplayData, so moving a
    // row moves both. The members are public and writable; that they stay unchanged after the fill
    // is a rule for the callers, which the type does not enforce.
    K3_DISPLAY_STRINGS(K3_DISPLAY_FIELD)
#undef K3_DISPLAY_FIELD

private:
    // One guard for each object, not for the whole program: a second DisplayData would send its
    // own full round of requests.
    FillOnce fill;
};
