/*
 * Holds the English texts for the localisation keys as one list built into the program, and can
 * write that list out as an XML string table. The list is the sole source: the installing function
 * walks it from top to bottom and escapes each key and text, so the file keeps the list's order.
 * Nothing is read back here. A table that is already on disk is left as it is, so texts edited
 * there survive later runs.
 */
#include "host/DefaultStringTable.h"

#include "host/HostXml.h"

#include <filesystem>
#include <fstream>

namespace k3host {

// Hands out a reference to one list shared by the whole process, so a call costs no copy and
// callers cannot change it. The vector has no index: finding a key means walking it.
const StringTable& defaultEnglishTexts() {
    // Built on the first call, not at program start, so static objects elsewhere can use it while
    // they are set up; C++ makes other threads wait until it is complete. A vector accepts a
    // repeated key without complaint, and both pairs would go into the table, so search for a key
    // before adding it. Keys are plain literals: correcting a spelling such as Initilization makes
    // a different key. Some values are web addresses instead of words.
    static const StringTable texts = {
        // Preferences window
        {"$$$/TSRC/Preferences", "Preferences"},
        {"$$$/TSRC/PreferencesWindowTitle", "Tessaro Preferences"},
        {"$$$/TSRC/General", "General"},
        {"$$$/TSRC/AdvancedTab", "Advanced"},
        {"$$$/TSRC/SettingsTab", "Settings"},
        {"$$$/TSRC/AccountTab", "Account"},
        {"$$$/TSRC/LaunchatinWin", "Launch Tessaro at login"},
        {"$$$/TSRC/LaunchatinMac", "Launch Tessaro at login"},
        {"$$$/TSRC/AutoSelfUpdate/PrefString", "Always keep Tessaro up to date"},
        {"$$$/TSRC/AutoSelfUpdate/AdminString", "Updates are managed by your administrator"},
        {"$$$/TSRC/Shownotif", "Show notifications"},
        {"$$$/TSRC/Showiconinmenu", "Show Tessaro in the menu bar"},
        {"$$$/TSRC/Showmacosnotif", "Show system notifications"},
        {"$$$/TSRC/Attachwindow", "Attach the window to the menu bar"},
        {"$$$/TSRC/AttachwindowWin", "Attach the window to the taskbar"},
        {"$$$/TSRC/Notifcenterpref", "Notification Center preferences"},
        {"$$$/TSRC/PinInMenu", "Pin to the menu bar"},
        {"$$$/TSRC/OpenAsWindow", "Open as a window"},
        {"$$$/TSRC/CreateSideBarIcon", "Show the asset drive in the sidebar"},
        {"$$$/TSRC/Version", "Version"},
        {"$$$/TSRC/Version_str", "Version"},
        {"$$$/TSRC/OrbelID", "Orbel ID"},
        {"$$$/TSRC/Signout", "Sign Out"},
        {"$$$/TSRC/ManageAccount", "Manage Account"},
        {"$$$/TSRC/ManageAccountURL", "https://account.orbel.example/"},
        {"$$$/TSRC/ProfilePicURL", "https://account.orbel.example/picture"},
        {"$$$/TSRC/TSR_GoURL_Help_default", "https://help.orbel.example/tessaro"},
        {"$$$/TSRC/TSR_GoURL_Release_Notes", "https://help.orbel.example/tessaro/release-notes"},
        // Proxy settings
        {"$$$/TSRC/Proxysettings", "Proxy Settings"},
        {"$$$/TSRC/Noproxy", "No proxy"},
        {"$$$/TSRC/Autodetect", "Detect automatically"},
        {"$$$/TSRC/Manual", "Manual"},
        {"$$$/TSRC/Server", "Server"},
        {"$$$/TSRC/Requirepass", "The proxy server requires a password"},
        {"$$$/TSRC/Username", "User name"},
        {"$$$/TSRC/Password", "Password"},
        {"$$$/TSRC/ProxyDialogTitle", "Proxy Authentication"},
        {"$$$/TSRC/ProxyDialogDesc", "The proxy server needs your user name and password."},
        {"$$$/TSRC/ProxyDialogUsername", "User name"},
        {"$$$/TSRC/ProxyDialogPassword", "Password"},
        {"$$$/TSRC/ProxyDialogRememberCheck", "Remember me"},
        {"$$$/TSRC/AuthenticationPrompt/Title", "Sign in to the proxy server"},
        {"$$$/TSRC/AuthenticationPrompt/Description", "Enter the user name and password of your proxy server."},
        {"$$$/TSRC/AuthenticationPrompt/Username", "User name"},
        {"$$$/TSRC/AuthenticationPrompt/Password", "Password"},
        {"$$$/TSRC/AuthenticationPrompt/PrimaryButton", "Sign In"},
        {"$$$/TSRC/AuthenticationPrompt/SecondaryButton", "Cancel"},
        // Asset server drive
        {"$$$/TSRC/LoginToOxmAssets", "Sign in to the asset server"},
        {"$$$/TSRC/MountAssets", "Mount Assets"},
        {"$$$/TSRC/Mounting", "Mounting…"},
        {"$$$/TSRC/UnMountAssets", "Unmount Assets"},
        {"$$$/TSRC/MountAssetsAtLogin", "Mount the assets at login"},
        {"$$$/TSRC/OxmPreferenceString", "Asset server"},
        {"$$$/TSRC/OxmHostName", "Host name"},
        {"$$$/TSRC/OxmPortNum", "Port"},
        {"$$$/TSRC/OxmUseSsl", "Use a secure connection"},
        {"$$$/TSRC/OxmDriveLetter", "Drive letter"},
        {"$$$/TSRC/OxmSignoutWarning", "Signing out unmounts the asset drive."},
        {"$$$/TSRC/OxmSignoutString", "Sign out of the asset server"},
        {"$$$/TSRC/OxmAccessDenied", "Access to the asset server was denied."},
        {"$$$/TSRC/OxmNetworkError", "The asset server cannot be reached."},
        {"$$$/TSRC/OxmUnknownError", "Something went wrong with the asset server."},
        {"$$$/TSRC/OxmMountUnknownError", "The asset drive could not be mounted."},
        {"$$$/TSRC/OxmUnMountUnknownError", "The asset drive could not be unmounted."},
        {"$$$/TSRC/OxmInvalidHostName", "The host name is not valid."},
        {"$$$/TSRC/OxmInvalidPortNumber", "The port number is not valid."},
        {"$$$/TSRC/OxmErrorTitle", "Asset Server"},
        {"$$$/TSRC/OxmInvalidUriPath", "The address is not valid."},
        // Buttons
        {"$$$/TSRC/Cancel", "Cancel"},
        {"$$$/TSRC/Update", "Update"},
        {"$$$/TSRC/Save", "Save"},
        {"$$$/TSRC/Help", "Help"},
        {"$$$/TSRC/Done", "Done"},
        {"$$$/TSRC/Close", "Close"},
        {"$$$/TSRC/Ok", "OK"},
        {"$$$/TSRC/GetHelp", "Get Help"},
        // Quit, relaunch, sign-out
        {"$$$/TSRC/Quit", "Quit"},
        {"$$$/TSRC/DontQuit", "Don't Quit"},
        {"$$$/TSRC/QuitConfirmationMini", "Quit Tessaro?"},
        {"$$$/TSRC/Relaunch", "Relaunch"},
        {"$$$/TSRC/DontRelaunch", "Don't Relaunch"},
        {"$$$/TSRC/RelaunchConfirmation", "Tessaro needs to relaunch."},
        {"$$$/TSRC/SignOut1", "Sign out of Tessaro?"},
        {"$$$/TSRC/SignOut3", "Your files stay on this computer."},
        {"$$$/TSRC/flxa/Btn_SignIn", "Sign In"},
        {"$$$/TSRC/flxa/Btn_SignOut", "Sign Out"},
        // Updates
        {"$$$/TSRC/NewVersionDialog", "A new version of Tessaro is ready."},
        {"$$$/TSRC/NewVersionNotification", "A new version of Tessaro is ready to install."},
        {"$$$/TSRC/SelfUpdateDeprecatedText", "This version of Tessaro no longer updates itself."},
        {"$$$/TSRC/SelfUpdateDeprecated_LearnMore_Text", "Learn more"},
        {"$$$/TSRC/SelfUpdateDeprecatedLearnMoreURL", "https://help.orbel.example/tessaro/updates"},
        // Connection and loading
        {"$$$/TSRC/NoInternetText", "You are offline. Check your internet connection."},
        {"$$$/TSRC/UnreachableText", "Tessaro cannot reach its servers right now. Try again later."},
        {"$$$/TSRC/UnreachableTextShort", "Servers unreachable"},
        {"$$$/TSRC/ScrimRetry", "Retry"},
        {"$$$/TSRC/ScrimContinue", "Continue"},
        {"$$$/TSRC/LoadDelay/loadTimeDelayHeading", "This is taking longer than usual"},
        {"$$$/TSRC/LoadDelay/loadTimeDelayContent", "Tessaro is still starting. Thank you for waiting."},
        {"$$$/TSRC/LoadDelay/loadTimeDelayHelpURL", "https://help.orbel.example/tessaro/slow-start"},
        {"$$$/TSRC/ErrorScreen/Initilization/Title", "Tessaro could not start"},
        {"$$$/TSRC/ErrorScreen/Initilization/PrimaryButton", "Relaunch"},
        {"$$$/TSRC/ErrorScreen/Initilization/SecondaryButton", "Quit"},
        {"$$$/TSRC/ErrorScreen/Initilization/GetHelp", "Get Help"},
        // Sign-in errors
        {"$$$/TSRC/IdxErrorTitle", "Sign-in problem"},
        {"$$$/TSRC/IdxErrorVRQTitle", "Verification needed"},
        {"$$$/TSRC/IdxErrorAccountUpdateTitle", "Account update needed"},
        {"$$$/TSRC/IdxErrorSignedOutTitle", "You were signed out"},
        {"$$$/TSRC/IdxErrorAccessDenied", "Your account has no access to Tessaro."},
        {"$$$/TSRC/IdxErrorTimeout", "Signing in took too long."},
        {"$$$/TSRC/IdxErrorGeneral", "Signing in did not work."},
        {"$$$/TSRC/IdxErrorVRQInvalid", "The verification is not valid."},
        {"$$$/TSRC/IdxErrorAccountUpdate", "Your account needs an update before you sign in."},
        {"$$$/TSRC/IdxErrorContinueText", "Sign in again to continue."},
        {"$$$/TSRC/IdxErrorMoreInfoLink", "More information"},
        {"$$$/TSRC/IdxErrorContinue", "Continue"},
        {"$$$/TSRC/goSupportLink", "https://help.orbel.example/tessaro/support"},
        {"$$$/TSRC/goContactCustomerSupport", "Contact Customer Support"},
        {"$$$/TSRC/Type3Window/Title", "Sign In"},
        // Sign-in window
        {"$$$/SignInApp/Title", "Sign In"},
        {"$$$/SignInApp/UsernamePlaceHolder", "Email address"},
        {"$$$/SignInApp/PasswordPlaceHolder", "Password"},
        {"$$$/SignInApp/SignInButtonText", "Sign In"},
        {"$$$/SignInApp/CancelButtonText", "Cancel"},
        {"$$$/SignInApp/errorAuthFailed", "The email address or password is wrong."},
        {"$$$/SignInApp/errorHttpSecureFailure", "A secure connection could not be made."},
        {"$$$/SignInApp/errorUnreachableServer", "The sign-in server cannot be reached."},
        {"$$$/SignInApp/errorOffline", "You are offline."},
        {"$$$/SignInApp/errorGeneric", "Signing in did not work. Try again."},
        {"$$$/SignInApp/errorProxyAuthRequired", "The proxy server needs your password."},
    };
    // The reference stays good until static objects are destroyed at exit, because the list is not
    // changed after it is built.
    return texts;
}

// True means that something exists at the path or that the writing below went through, not that
// this call wrote it. A key added to the list later therefore does not reach a data folder that
// already has its table; the file has to be removed first to be written anew.
bool installDefaultStringTable(const std::string& tableFile) {
    namespace fs = std::filesystem;
    const fs::path file(tableFile);
    // Makes the file-system calls below report errors here instead of throwing filesystem_error.
    // The value is not looked at: a folder that could not be made shows up when the file in it
    // fails to open.
    std::error_code ec;
    // The content of an existing file is not checked. When the test itself fails, exists() answers
    // false and the function goes on to try writing.
    if (fs::exists(file, ec)) return true;
    // An output stream creates a file but not its folders, so all missing levels are made first.
    // For data/Strings/en.xml with just data present, this makes data/Strings. A bare file name
    // has an empty parent path; the error from that is ignored and the file lands in the current
    // folder.
    fs::create_directories(file.parent_path(), ec);
    // If the file cannot be opened, the stream is marked as failed and the insertions below do
    // nothing, so no check is needed before the loop.
    std::ofstream out(file);
    // No XML declaration is written. By the XML standard such a file is read as UTF-8, which
    // matters for texts beyond ASCII, such as the ellipsis in the Mounting entry.
    out << "<strings>\n";
    // The key goes into a quoted attribute and the text into element content, so both are escaped:
    // a raw quote, ampersand or angle bracket could break the table. The pair $$$/TSRC/Ok and OK
    // gives one line, a string element with that key and the content OK.
    for (const auto& [key, text] : defaultEnglishTexts())
        out << "  <string key=\"" << HostXml::escape(key) << "\">" << HostXml::escape(text) << "</string>\n";
    out << "</strings>\n";
    // A stream's failed state lasts until it is cleared, so this one test covers the opening and
    // the insertions that reported an error. The cast is needed because the stream's conversion to
    // bool is explicit.
    return static_cast<bool>(out);
}

} // namespace k3host
