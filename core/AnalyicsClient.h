// Client of the analytics applet ("Analytics_CoreExt"). Callers make one on
// their own stack for one piece of work.
#pragma once

#include <map>
#include <string>

class BaseContext;
class MessageObject;

// A short-lived sender that borrows the context and keeps one piece of state, the product ID.
// trackEvent writes that state without a lock, so an object should stay with one thread.
class AnalyicsClient {
public:
    // Extra data of an event; each field feeds one attribute.
    struct AnalyticsMoreInfo {
        // Read for two events: the marketing context and the failed start of a self-update.
        std::string errorCode;
        std::string errorType;
        // Sent together with actionTriggeredFrom for TSRC_SYNC_ACTION_AND_STATE.
        std::string syncAction;
        std::string actionTriggeredFrom;
        std::string signInActionTaken;
        std::string actionAtUpdatePrompt;
        // Sent with qbsVersion and the two version fields below for the self-update start and
        // failure. A field left empty still yields an attribute, with an empty value.
        std::string installMode;
        // Read on the two launch events only, where it replaces the client's own productId, even
        // with an empty string.
        std::string productId;
        std::string qbsVersion;
        std::string versionDownloading;
        std::string versionOnMachine;
    };

    // The event names, built when the bundle is loaded.
    static const std::string TSRC_DESKTOPAPP_LAUNCH;
    static const std::string TSRC_HEADLESS_LAUNCH;
    static const std::string TSRC_SIGN_IN_PROMPT;
    static const std::string TSRC_SIGN_IN_ACTION;
    static const std::string TSRC_SIGN_IN_LOADED;
    static const std::string TSRC_SIGN_IN_COMPLETE;
    static const std::string TSRC_EULA_PROMPT;
    static const std::string TSRC_EULA_ACCEPT;
    static const std::string TSRC_EULA_DECLINE;
    static const std::string TSRC_HOME_VISIT;
    static const std::string TSRC_APPS_VISIT;
    static const std::string TSRC_FILES_VISIT;
    static const std::string TSRC_FONTS_VISIT;
    static const std::string TSRC_ASSETS_VISIT;
    static const std::string TSRC_PICTORA_VISIT;
    static const std::string TSRC_TRADU_VISIT;
    static const std::string TSRC_PLENK_VISIT;
    static const std::string TSRC_UC_VISITS;
    static const std::string TSRC_SIGN_OUT;
    static const std::string TSRC_QUIT;
    static const std::string TSRC_MKT_CONTEXT;
    static const std::string TSRC_SYNC_ACTION_AND_STATE;
    static const std::string TSRC_BOOTSTRAP_SELF_UPDATE_ACTION;
    static const std::string TSRC_SELF_UPDATE_INIT_START;
    static const std::string TSRC_SELF_UPDATE_INIT_FAILURE;
    static const std::string TSRC_UNAVOIDABLENOTICE_ACTION;
    static const std::string TSRC_UPDATE_FGSYNC_TIMEDOUT;
    static const std::string TSRC_UPDATE_FGINIT_FAILED;
    static const std::string TSRC_UPDATE_FGSYNC_ROOK_TIMEDOUT;

    explicit AnalyicsClient(BaseContext* context);

    // Writes the payload to the log. Use the two methods at the end of this public part for
    // network preferences and credentials.
    void sendMessageToOCE(const std::string& message, const std::string& xmlData, bool sync);
    // extra may be null. Fields of moreInfo that the event's name does not call for are ignored.
    void trackEvent(const std::string& eventName, const AnalyticsMoreInfo& moreInfo,
                    const std::map<std::string, std::string>* extra, std::string userGuid,
                    const std::string& subCode);
    void setTSRVersion(std::string version);
    void setQBSWorkflowID(const std::string& id);
    void setQBSInstallerWorkflowID(const std::string& id);
    void saveNetworkPrefs(std::string xml);
    // The caller chooses the message name; the payload is masked in the log.
    void updateProxyCredentials(const std::string& message, const std::string& xmlData);

private:
    // The common last step; expects isAsync to be set already.
    void send(MessageObject& record, bool sync);

    BaseContext* context;
    // Outlives a single trackEvent call and is added to every event.
    std::string productId;
};
