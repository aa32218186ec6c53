// The feature flags forwarded in "UserContextData" and the self-update
// deprecation banner, with the module's code of this binary initialised
// against the host stand-in.
#include "support/ModuleInProcess.h"

#include "host/HostXml.h"
#include "preferences/PreferenceManager.h"

#include <gtest/gtest.h>

namespace {

const std::string kPrefix = K3_FEATURE_ID_PREFIX;

// The data is escaped, so markup such as the details travels as plain text inside <data> and has
// to be parsed separately. Without data the element is left out altogether.
std::string entry(const std::string& name, const std::string& state, const std::string& data = "") {
    std::string out = "<feature-entry id=\"" + kPrefix + name + "\" state=\"" + state + "\">";
    if (!data.empty()) out += "<data>" + k3host::HostXml::escape(data) + "</data>";
    return out + "</feature-entry>";
}

std::string response(const std::string& entries) {
    return "<feature-response>" + entries + "</feature-response>";
}

// The type decides whether the banner is wanted, and the OS name fills the placeholder in its
// text.
std::string details(const std::string& type, const std::string& os = "10.13") {
    return "<details><type>" + type + "</type><os-name><mac>" + os + "</mac></os-name></details>";
}

struct FeaturesTest : k3test::ModuleInProcess {
    // The base set-up has to run first, because the texts are registered on the host it provides.
    void SetUp() override {
        k3test::ModuleInProcess::SetUp();
        auto& texts = h->host().localisation();
        // The placeholder appears twice on purpose, so the tests can show how many occurrences are
        // filled in.
        texts.setText("$$$/TSRC/SelfUpdateDeprecatedText", "Updates for macOS {0} end; {0} stays.");
        texts.setText("$$$/TSRC/SelfUpdateDeprecated_LearnMore_Text", "Learn more");
    }
    ApplicationContext* context() { return ApplicationContext::GetInstance(); }
    // The texts sent with "UpdateSelfUpdateDeprecatedBanner", in order.
    std::vector<std::string> bannerTexts() {
        std::vector<std::string> out;
        for (const auto& m : h->sent("UpdateSelfUpdateDeprecatedBanner")) {
            EXPECT_EQ(m.targetID, "K3Container_UICore");
            k3host::HostXml xml(m.xmlData);
            // Joins both texts into one string so that a single comparison covers the pair.
            out.push_back(xml.text("selfUpdateDeprecatedBannerText") + " | " +
                          xml.text("selfUpdateDeprecatedBannerLearnMoreText"));
        }
        return out;
    }
    // The visibility of every "ShowSelfUpdateDeprecatedBanner", in order.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const auto& m : h->sent("ShowSelfUpdateDeprecatedBanner")) {
            EXPECT_EQ(m.targetID, "K3Container_UICore");
            out.push_back(k3host::HostXml(m.xmlData).text("isVisible"));
        }
        return out;
    }
};

// An entry counts only with the full prefixed ID and the state "ENABLED" in capitals. Unknown,
// unprefixed or missing IDs are skipped without failing the parse; only XML that does not parse
// returns false. In the last case homePanelBadging is first disabled and then enabled, and ends up
// on because entries are applied in order.
TEST_F(FeaturesTest, FlagsFollowTheExactStateOfTheirOwnEntries) {
    struct Case {
        std::string what, xml;
        bool result, badging, avatar;
    } cases[] = {
        {"badging on", response(entry("homePanelBadging", "ENABLED")), true, true, false},
        {"lower-case state turns off", response(entry("AvatarFeature", "enabled")), true, false, false},
        {"no entries change nothing", "<feature-response/>", true, false, false},
        {"unknown feature", response(entry("somethingElse", "ENABLED")), true, false, false},
        {"name without the prefix",
         response("<feature-entry id=\"AvatarFeature\" state=\"ENABLED\"/>"), true, false, false},
        {"entry without an id", response("<feature-entry state=\"ENABLED\"/>"), true, false, false},
        {"not XML", "<feature-response><feature-entry", false, false, false},
        {"both, in order",
         response(entry("AvatarFeature", "ENABLED") + entry("homePanelBadging", "DISABLED") +
                  entry("homePanelBadging", "ENABLED")),
         true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The context is one shared instance, so both flags are reset to keep one case from
        // leaking into the next.
        context()->homePanelBadgingEnabled = false;
        context()->avatarFeatureEnabled = false;
        EXPECT_EQ(context()->parseUserContextData(c.xml), c.result);
        EXPECT_EQ(context()->homePanelBadgingEnabled, c.badging);
        EXPECT_EQ(context()->avatarFeatureEnabled, c.avatar);
    }
    // None of the entries above concerns the self-update feature, so no banner message may have
    // been sent in any case.
    EXPECT_TRUE(h->sent("UpdateSelfUpdateDeprecatedBanner").empty());
}

TEST_F(FeaturesTest, EndOfLifeNoticeWhileNobodyIsSignedInOnlySendsTheTexts) {
    // The whole path is used here: the response is parsed, the entry's data is unescaped, and the
    // details inside it set the banner state.
    EXPECT_TRUE(context()->parseUserContextData(
        response(entry("selfUpdateDeprecateFeature", "ENABLED", details("eol-notice")))));
    EXPECT_EQ(context()->selfUpdateDeprecatedBannerState, 1);
    // Only the first {0} is replaced; the second stays in the text as it is.
    EXPECT_EQ(context()->getSelfUpdateDeprecatedBannerText(), "Updates for macOS 10.13 end; {0} stays.");
    EXPECT_EQ(bannerTexts(), std::vector<std::string>{"Updates for macOS 10.13 end; {0} stays. | Learn more"});
    // The state is already 1, but without a signed-in user no message to show the banner is sent.
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(h->logged("We got the type as eol-notice from FXS"));
}

// The stored preference must be exactly "false" for the banner to be shown. "true" means the user
// closed it, and an empty value does not count as "not closed". The state becomes 1 in each case,
// so it records that the notice applies, not that the banner is visible.
TEST_F(FeaturesTest, EndOfLifeNoticeWhileSignedInShowsTheBannerOnlyWhenItWasNotClosed) {
    context()->signInComplete = true;
    struct Case {
        const char* cancelClicked;  // null: never loaded
        std::vector<std::string> shown;
    } cases[] = {{"false", {"true"}}, {"true", {}}, {"", {}}, {nullptr, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancelClicked ? c.cancelClicked : "(never loaded)");
        // Drops the messages of the previous case, as shown() reads everything in the trace.
        h->host().clearTrace();
        if (c.cancelClicked) {
            context()->getPrefsManager()->setCachedPref("selfUpdateDeprecatedBannerCancelClicked",
                                                        c.cancelClicked);
        }
        // Takes the details directly, without the surrounding feature response.
        EXPECT_TRUE(context()->handleSelfUpdateDeprecatedBanner(details("eol-notice")));
        EXPECT_EQ(context()->selfUpdateDeprecatedBannerState, 1);
        EXPECT_EQ(shown(), c.shown);
    }
}

TEST_F(FeaturesTest, AnyOtherDetailOrADisabledFeatureHidesTheBanner) {
    // Sets up a banner that is really showing: not closed, user signed in, notice received. The
    // steps below each hide it in a different way.
    context()->getPrefsManager()->setCachedPref("selfUpdateDeprecatedBannerCancelClicked", "false");
    context()->signInComplete = true;
    context()->handleSelfUpdateDeprecatedBanner(details("eol-notice"));
    ASSERT_EQ(context()->selfUpdateDeprecatedBannerState, 1);

    h->host().clearTrace();
    context()->handleSelfUpdateDeprecatedBanner(details("warning"));
    EXPECT_EQ(context()->selfUpdateDeprecatedBannerState, 0);
    EXPECT_EQ(shown(), std::vector<std::string>{"false"});
    // The texts are sent even when the type leads to hiding the banner.
    EXPECT_EQ(bannerTexts().size(), 1u);

    // Details that do not parse act as an unknown type with no OS name.
    context()->selfUpdateDeprecatedBannerState = 1;
    // The state was put back to 1 by hand so that there is again a banner to hide; the trace is
    // cleared to see only this call's messages.
    h->host().clearTrace();
    EXPECT_TRUE(context()->handleSelfUpdateDeprecatedBanner("not xml"));
    EXPECT_EQ(context()->selfUpdateDeprecatedBannerState, 0);
    // The missing OS name is filled in as an empty string, which leaves two spaces in a row.
    EXPECT_EQ(bannerTexts(), std::vector<std::string>{"Updates for macOS  end; {0} stays. | Learn more"});

    // A disabled feature sends no texts, only the hide.
    context()->selfUpdateDeprecatedBannerState = 1;
    h->host().clearTrace();
    // No details are passed, since a disabled entry hides the banner without them.
    EXPECT_TRUE(context()->parseUserContextData(response(entry("selfUpdateDeprecateFeature", "DISABLED"))));
    EXPECT_EQ(context()->selfUpdateDeprecatedBannerState, 0);
    EXPECT_EQ(shown(), std::vector<std::string>{"false"});
    EXPECT_TRUE(bannerTexts().empty());

    // Nobody signed in: nothing to hide.
    context()->signInComplete = false;
    h->host().clearTrace();
    context()->parseUserContextData(response(entry("selfUpdateDeprecateFeature", "DISABLED")));
    EXPECT_TRUE(shown().empty());
}

} // namespace
