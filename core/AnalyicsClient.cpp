/*
 * Builds records for the analytics applet and hands them to the gateway that the context provides.
 * Events are turned into attributes, written as XML and passed on through sendMessageToOCE, as are
 * the version and the workflow IDs. Network preferences and proxy credentials skip that method,
 * because it logs the whole payload. Every path ends in send, which fills in the target and
 * chooses a waiting or non-waiting call; with no context or no gateway the record is dropped
 * without an error.
 */
#include "core/AnalyicsClient.h"

#include "core/ApplicationContext.h"
#include "core/Credentials.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "core/MessageObject.h"
#include "core/TRKEvent.h"
#include "preferences/UserProfileData.h"
#include "utils/LogText.h"
#include "utils/XMLEscape.h"

// Defined in table order, so they are built in that order at load time.
const std::string AnalyicsClient::TSRC_DESKTOPAPP_LAUNCH = "TSRC_DESKTOPAPP_LAUNCH";
// The text sent differs from the constant's name: it has ROOK in it.
const std::string AnalyicsClient::TSRC_HEADLESS_LAUNCH = "TSRC_HEADLESS_ROOK_LAUNCH";
const std::string AnalyicsClient::TSRC_SIGN_IN_PROMPT = "TSRC_SIGN_IN_PROMPT";
const std::string AnalyicsClient::TSRC_SIGN_IN_ACTION = "TSRC_SIGN_IN_ACTION";
const std::string AnalyicsClient::TSRC_SIGN_IN_LOADED = "TSRC_SIGN_IN_LOADED";
const std::string AnalyicsClient::TSRC_SIGN_IN_COMPLETE = "TSRC_SIGN_IN_COMPLETE";
const std::string AnalyicsClient::TSRC_EULA_PROMPT = "TSRC_EULA_PROMPT";
const std::string AnalyicsClient::TSRC_EULA_ACCEPT = "TSRC_EULA_ACCEPT";
const std::string AnalyicsClient::TSRC_EULA_DECLINE = "TSRC_EULA_DECLINE";
const std::string AnalyicsClient::TSRC_HOME_VISIT = "TSRC_HOME_VISIT";
const std::string AnalyicsClient::TSRC_APPS_VISIT = "TSRC_APPS_VISIT";
const std::string AnalyicsClient::TSRC_FILES_VISIT = "TSRC_FILES_VISIT";
const std::string AnalyicsClient::TSRC_FONTS_VISIT = "TSRC_FONTS_VISIT";
const std::string AnalyicsClient::TSRC_ASSETS_VISIT = "TSRC_ASSETS_VISIT";
const std::string AnalyicsClient::TSRC_PICTORA_VISIT = "TSRC_PICTORA_VISIT";
const std::string AnalyicsClient::TSRC_TRADU_VISIT = "TSRC_TRADU_VISIT";
const std::string AnalyicsClient::TSRC_PLENK_VISIT = "TSRC_PLENK_VISIT";
const std::string AnalyicsClient::TSRC_UC_VISITS = "TSRC_UC_VISITS";
const std::string AnalyicsClient::TSRC_SIGN_OUT = "TSRC_SIGN_OUT";
const std::string AnalyicsClient::TSRC_QUIT = "TSRC_QUIT";
const std::string AnalyicsClient::TSRC_MKT_CONTEXT = "TSRC_MKT_CONTEXT";
const std::string AnalyicsClient::TSRC_SYNC_ACTION_AND_STATE = "TSRC_SYNC_ACTION_AND_STATE";
const std::string AnalyicsClient::TSRC_BOOTSTRAP_SELF_UPDATE_ACTION = "TSRC_BOOTSTRAP_SELF_UPDATE_ACTION";
// This text and the next say BOOTSTRAP where the constants say SELF_UPDATE, so search for both
// forms when following an event.
const std::string AnalyicsClient::TSRC_SELF_UPDATE_INIT_START = "TSRC_BOOTSTRAP_INIT_START";
const std::string AnalyicsClient::TSRC_SELF_UPDATE_INIT_FAILURE = "TSRC_BOOTSTRAP_INIT_FATAL_ERROR";
const std::string AnalyicsClient::TSRC_UNAVOIDABLENOTICE_ACTION = "TSRC_UNAVOIDABLENOTICE_ACTION";
const std::string AnalyicsClient::TSRC_UPDATE_FGSYNC_TIMEDOUT = "TSRC_UPDATE_FGSYNC_TIMEDOUT";
const std::string AnalyicsClient::TSRC_UPDATE_FGINIT_FAILED = "TSRC_UPDATE_FGINIT_FAILED";
const std::string AnalyicsClient::TSRC_UPDATE_FGSYNC_ROOK_TIMEDOUT = "TSRC_UPDATE_FGSYNC_ROOK_TIMEDOUT";
namespace {
const char* kCategory = "AnalyicsClient";
// Goes out as Product_Version with the two launch events; setTSRVersion sends the version its
// caller gives instead.
const char* kProductVersion = "4.3.0.256";
} // namespace

// The context is kept as a plain pointer and not owned, so it must outlive the client. It may be
// null: the methods check it before use.
AnalyicsClient::AnalyicsClient(BaseContext* context) : context(context) {}

// Overwrites the target in the caller's record. It does not touch isAsync, so the caller must have
// set that to the opposite of sync. The reply to a synchronous send is not passed back.
void AnalyicsClient::send(MessageObject& record, bool sync) {
    ExternalGateway* gateway = context ? context->getExternalGateway() : nullptr;
    if (!gateway) return;
    record.targetID = "Analytics_CoreExt";
    record.targetVersion = "1.0";
    if (sync)
        gateway->sendSyncMessageToApplet(record);
    else
        gateway->sendAsyncMessageToApplet(record);
}

// Logs the name and then the complete record before sending, so a payload that holds a secret must
// not come this way. The logged record has no target from this class yet, as send sets it
// afterwards, and the lines are written even if send then drops the record.
void AnalyicsClient::sendMessageToOCE(const std::string& message, const std::string& xmlData,
                                      bool sync) {
    MessageObject record;
    record.message = message;
    record.xmlData = xmlData;
    record.isAsync = !sync;
    K3Log(10, kCategory, "%s", message.c_str());
    K3Log(10, kCategory, sync ? "Sending Sync Message => %s" : "Sending ASync Message => %s",
          logSafe(record.ConvertToXMLString()));
    send(record, sync);
}

// Collects the attributes that belong to the event's name, then the caller's extra ones, then the
// product ID, and sends the result without waiting. Names without a branch below, such as
// TSRC_QUIT or TSRC_TRADU_VISIT, go out with just the last two groups.
void AnalyicsClient::trackEvent(const std::string& eventName, const AnalyticsMoreInfo& moreInfo,
                                const std::map<std::string, std::string>* extra,
                                std::string userGuid, const std::string& subCode) {
    Analytics::TRKEvent event;
    event.eventCode = eventName;
    event.eventSubCode = subCode;
    event.userGuid = userGuid;

    // A copy: sign-in and token updates rewrite the profile on other threads.
    UserProfileData* profile = context ? context->getUserProfile() : nullptr;
    // Without a profile, default-constructed fields stand in and the event is still sent.
    const UserProfileFields fields = profile ? profile->snapshot() : UserProfileFields();
    const std::string& machineID = fields.MachineID;
    auto add = [&event](const char* name, const std::string& value) {
        event.addEventAttribute(name, value.c_str());
    };
    // A lambda, so the context is asked for its update state only for the visit events that report
    // it. A null context counts as "No".
    auto uptodate = [&] { add("TSRC_Uptodate", context && context->isAppUpToDate() ? "Yes" : "No"); };
    // Shared by the start and the failure of the self-update, so both events carry the same four
    // attributes; the failure adds its error code.
    auto selfUpdate = [&] {
        add("TSRC_Install_Mode", moreInfo.installMode);
        add("TSRC_QBS_Version", moreInfo.qbsVersion);
        add("TSRC_Version_Downloading", moreInfo.versionDownloading);
        add("TSRC_Version_On_Machine", moreInfo.versionOnMachine);
    };

    if (eventName == TSRC_SIGN_IN_PROMPT) {
        add("Brenn_Found_Token", fields.foundToken ? "Yes" : "No");
    } else if (eventName == TSRC_EULA_PROMPT) {
        add("Brenn_User_EULA_Language", context ? context->eulaLanguage : std::string());
    } else if (eventName == TSRC_DESKTOPAPP_LAUNCH || eventName == TSRC_HEADLESS_LAUNCH) {
        // Kept in the member, not a local: later events from this same client carry the ID given
        // at launch. A client that has tracked no launch event sends an empty Product_ID.
        productId = moreInfo.productId;
        add("TSRC_Machine_id", machineID);
        add("Product_Version", kProductVersion);
    } else if (eventName == TSRC_MKT_CONTEXT) {
        add("Marketing_Context", context ? context->mktContext : std::string());
        add("Error_Type", moreInfo.errorType);
        add("Error_Code", moreInfo.errorCode);
    } else if (eventName == TSRC_SYNC_ACTION_AND_STATE) {
        add("TSRC_Sync_Action", moreInfo.syncAction);
        add("TSRC_Action_Triggered_From", moreInfo.actionTriggeredFrom);
    } else if (eventName == TSRC_SIGN_IN_ACTION) {
        add("TSRC_Machine_id", machineID);
        add("TSRC_Sign_In_Action_Taken", moreInfo.signInActionTaken);
    } else if (eventName == TSRC_BOOTSTRAP_SELF_UPDATE_ACTION) {
        add("TSRC_ActionAtUpdatePrompt", moreInfo.actionAtUpdatePrompt);
    } else if (eventName == TSRC_APPS_VISIT || eventName == TSRC_HOME_VISIT ||
               eventName == TSRC_FILES_VISIT || eventName == TSRC_FONTS_VISIT ||
               eventName == TSRC_PICTORA_VISIT || eventName == TSRC_ASSETS_VISIT) {
        uptodate();
    } else if (eventName == TSRC_SELF_UPDATE_INIT_START) {
        selfUpdate();
    } else if (eventName == TSRC_SELF_UPDATE_INIT_FAILURE) {
        selfUpdate();
        add("Error_Code", moreInfo.errorCode);
    }

    // May be null. The map is walked in key order, after the event's own attributes have been
    // added.
    if (extra)
        for (const auto& [name, value] : *extra) add(name.c_str(), value);
    add("Product_ID", productId);

    std::string xml;
    event.toXMLString(xml);
    K3Log(10, kCategory, "Sending TRK request for %s ...", logSafe(eventName));
    // Asynchronous, so the code that reports an event is not held up by the applet.
    sendMessageToOCE("tsrc.analytics.trk.sendEvent", xml, false);
}

// The three values come from the host's core and the command line; escaping
// keeps ordinary versions and IDs byte for byte.
void AnalyicsClient::setTSRVersion(std::string version) {
    // Sent synchronously, unlike the two workflow IDs below. A version of "1.0" becomes
    // <tsrVersion>1.0</tsrVersion>.
    sendMessageToOCE(
        "SetTSRVersion",
        "<tsrVersion>" + BrennUtils::EscapeOutsideXMLText(version, "SetTSRVersion") + "</tsrVersion>", true);
}

// The ID is wrapped in an element that the next method does not share: the installer's workflow ID
// has its own message and element name.
void AnalyicsClient::setQBSWorkflowID(const std::string& id) {
    sendMessageToOCE("SetQBSWorkflowID",
                     "<qbsWorkflowID>" + BrennUtils::EscapeOutsideXMLText(id, "SetQBSWorkflowID") +
                         "</qbsWorkflowID>",
                     false);
}

void AnalyicsClient::setQBSInstallerWorkflowID(const std::string& id) {
    sendMessageToOCE("SetQBSInstallerWorkflowID",
                     "<qbsInstallerWorkflowID>" +
                         BrennUtils::EscapeOutsideXMLText(id, "SetQBSInstallerWorkflowID") +
                         "</qbsInstallerWorkflowID>",
                     false);
}

// The text is passed on as it is, without escaping, because it is already markup. It goes directly
// to send, so this class writes no log line with the payload.
void AnalyicsClient::saveNetworkPrefs(std::string xml) {
    MessageObject record;
    record.message = "tsrc.analytics.trk.networkPreferences";
    record.xmlData = xml;
    record.isAsync = true;
    // Cleared only when the payload carries a proxy password; other preferences keep logging
    // enabled.
    record.enableLog = !payloadCarriesProxyPassword(xml);
    send(record, false);
}

void AnalyicsClient::updateProxyCredentials(const std::string& message, const std::string& xmlData) {
    MessageObject record;
    record.message = message;
    record.xmlData = xmlData;
    record.isAsync = true;
    // Set before the copy is made, so both objects have it. The copy serves the log text alone.
    record.enableLog = false;
    // Credentials never reach a log line: the logged form shows the payload as "***".
    MessageObject logged(record);
    logged.xmlData = "***";
    K3Log(10, kCategory, "%s", message.c_str());
    K3Log(10, kCategory, "Sending ASync Message => %s", logged.ConvertToXMLString().c_str());
    // The original goes out, not the masked copy, or the applet would receive "***" as its
    // credentials.
    send(record, false);
}
