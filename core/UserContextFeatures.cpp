// The feature flags that the business-logic applet forwards from the feature
// service, and the self-update-deprecation banner that one of them carries.
#include "core/ApplicationContext.h"

#include "core/DisplayData.h"
#include "core/Log.h"
#include "preferences/PreferenceManager.h"
#include "utils/XMLParser.h"
#include "window/UIManager.h"

#include <map>

namespace {

constexpr const char* kCategory = "ApplicationContext";
// Feature IDs are this prefix followed by the feature's name.
constexpr const char* kFeatureIdPrefix = K3_FEATURE_ID_PREFIX;

void showBanner(bool visible) {
    UIManager::GetInstance()->sendMessageToUI(
        "ShowSelfUpdateDeprecatedBanner",
        visible ? "<isVisible>true</isVisible>" : "<isVisible>false</isVisible>", true);
}

// Gives the empty string when the document cannot be set up; the caller sends the result on either
// way.
std::string bannerTexts(const std::string& text, const std::string& learnMore) {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    std::string out;
    if (parser.initWithXMLString("<data/>") && parser.getRootNode(root)) {
        parser.addChildToNode("selfUpdateDeprecatedBannerText", text, root);
        parser.addChildToNode("selfUpdateDeprecatedBannerLearnMoreText", learnMore, root);
        parser.getXMLString(out);
    }
    return out;
}

} // namespace

// Sends the banner's texts to the UI whatever the notice type, then settles whether the banner is
// shown. The texts go first, so a banner that is shown afterwards already has them.
bool ApplicationContext::handleSelfUpdateDeprecatedBanner(const std::string& detailsXml) {
    BrennUtils::XMLParser parser;
    parser.initWithXMLString(detailsXml);
    selfUpdateDeprecatedBannerState = 0;
    std::string type, osName;
    parser.stringValueForXQuery("//details/type", type);
    parser.stringValueForXQuery("//details/os-name/mac", osName);

    DisplayData* display = getDisplayData();
    // The placeholder is filled in a copy, so the display data keeps its {0} for the next notice.
    std::string text = display->selfUpdateDeprecatedText;
    getModifiedLocString(text, "{0}", osName);
    setSelfUpdateDeprecatedBannerText(text);
    UIManager::GetInstance()->sendMessageToUI(
        "UpdateSelfUpdateDeprecatedBanner", bannerTexts(text, display->selfUpdateDeprecatedLearnMoreText),
        true);

    // Any type but exactly "eol-notice" takes the banner away, and so does an empty one from
    // details that name no type.
    if (type != "eol-notice") {
        selfUpdateDeprecatedBannerState = 0;
        // Before sign-in is complete only the state is recorded, and no show or hide message goes
        // out.
        if (signInComplete) {
            showBanner(false);
        }
        return true;
    }
    K3Log(kK3Info, kCategory,
          "We got the type as eol-notice from FXS and therefore we should show warning message to user "
          "for deprecating support");
    // Set even if the banner is not shown below, so the state tells that the notice applies, not
    // that the banner is visible.
    selfUpdateDeprecatedBannerState = 1;
    // The preference must read exactly "false"; an empty or different value does not bring the
    // banner up.
    if (signInComplete &&
        getPrefsManager()->getCachedPref("selfUpdateDeprecatedBannerCancelClicked") == "false") {
        showBanner(true);
    }
    return true;
}

// Fails only when the XML does not parse. Entries with other IDs are passed over, and a flag whose
// entry is absent keeps its earlier value.
bool ApplicationContext::parseUserContextData(const std::string& featureXml) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(featureXml)) {
        return false;
    }
    int count = 0;
    ODNodeList entries = parser.getNodeListForXQuery("//feature-response/feature-entry", &count);
    const std::string prefix = kFeatureIdPrefix;
    for (int i = 0; i < count; ++i) {
        ODNode entry = parser.getNodeAtIndexFromNodeList(entries, i);
        std::map<std::string, std::string> attributes = parser.getAttrsMapOfNode(entry);
        // The map is this entry's own, so the index operator may add missing attributes: a missing
        // ID becomes empty and is skipped, and a missing state counts as disabled. The reference
        // stays valid when "state" is added, as std::map does not move its elements.
        const std::string& id = attributes["id"];
        if (id.empty()) {
            continue;
        }
        const bool enabled = attributes["state"] == "ENABLED";
        if (id == prefix + "homePanelBadging") {
            homePanelBadgingEnabled = enabled;
        } else if (id == prefix + "selfUpdateDeprecateFeature" && !enabled) {
            selfUpdateDeprecatedBannerState = 0;
            if (signInComplete) {
                showBanner(false);
            }
        } else if (id == prefix + "selfUpdateDeprecateFeature") {
            K3Log(kK3Info, kCategory,
                  "We got the selfUpdateDeprecateFeature enabled for user for deprecating support");
            std::string entryXml, details;
            BrennUtils::XMLParser entryParser;
            // The entry is parsed again as a document of its own so that the query finds the data
            // of this entry and not that of another in the response. If a step fails, details
            // stays empty.
            if (parser.getXMLStringOfNode(entry, entryXml) && entryParser.initWithXMLString(entryXml)) {
                entryParser.stringValueForXQuery("//feature-entry/data", details);
            }
            handleSelfUpdateDeprecatedBanner(details);
        } else if (id == prefix + "AvatarFeature") {
            avatarFeatureEnabled = enabled;
        }
    }
    return true;
}
