/*
 * Checks who owns style managers and how the application's sheet is found. A holder deletes the
 * managers given to it, the factory registers what it creates in the global sStyleManagerHolder,
 * and the K3ContainerStyleMgr singleton loads its manager from the bundle on demand. Because that
 * holder and the singleton outlive a single test, sizes are compared with a count taken
 * beforehand.
 */
#include "core/Log.h"
#include "platform/Settings.h"
#include "styles/IniStylesManager.h"
#include "styles/K3ContainerStyleMgr.h"
#include "styles/StyleManagerHolder.h"
#include "styles/StyleMap.h"
#include "styles/StylesManagerFactory.h"
#include "StyleSheetFixture.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> logLines;

// Builds one line as "level module category: text" and leaves out the two unnamed arguments. Text
// beyond 511 characters is cut off by vsnprintf.
void captureLog(int level, const char* module, const char* category, const char*, const char*,
                const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logLines.push_back(std::to_string(level) + " " + module + " " + category + ": " + text);
}

// Counts its own destruction, so ownership can be checked.
class CountedStyles : public IniStylesManager {
public:
    // The member refers to the caller's counter, so the counter must outlive the object.
    explicit CountedStyles(int& deletions) : deletions(deletions) {}
    ~CountedStyles() override { ++deletions; }
    int& deletions;
};

TEST(StyleManagerHolder, OwnsAndDeletesItsMembers) {
    // Declared ahead of both holders, so it still exists when their destructors delete managers
    // that write to it.
    int deletions = 0;
    {
        StyleManagerHolder holder;
        auto* first = new CountedStyles(deletions);
        auto* second = new CountedStyles(deletions);
        holder.AddStyle(first);
        holder.AddStyle(second);
        // Adding the same pointer again must not register it twice, otherwise it would be deleted
        // twice.
        holder.AddStyle(first);
        EXPECT_EQ(holder.size(), 2u);
        holder.RemoveStyle(first);
        EXPECT_EQ(deletions, 1);
        // The object is already deleted here; only its address is passed on.
        EXPECT_FALSE(holder.contains(first));
        holder.RemoveStyle(new CountedStyles(deletions));  // never registered: deleted all the same
        EXPECT_EQ(deletions, 2);
        holder.RemoveStyle(nullptr);
        EXPECT_EQ(holder.size(), 1u);
    }
    EXPECT_EQ(deletions, 3);  // the holder's destructor took the rest

    StyleManagerHolder holder;
    holder.AddStyle(new CountedStyles(deletions));
    holder.AddStyle(new CountedStyles(deletions));
    holder.RemoveAllStyles();
    // Three deletions from the first holder plus the two just removed.
    EXPECT_EQ(deletions, 5);
    EXPECT_EQ(holder.size(), 0u);
}

TEST(StylesManagerFactory, RegistersIniManagersOnly) {
    size_t before = sStyleManagerHolder.size();
    IStylesManager* manager = StylesManagerFactory::getStylesManager(kFileTypeIni);
    ASSERT_NE(dynamic_cast<IniStylesManager*>(manager), nullptr);
    EXPECT_TRUE(sStyleManagerHolder.contains(manager));
    EXPECT_EQ(StylesManagerFactory::getStylesManager(static_cast<FileType>(1)), nullptr);
    // The unsupported type returned null and registered nothing, so only the ini manager was
    // added.
    EXPECT_EQ(sStyleManagerHolder.size(), before + 1);
    StylesManagerFactory::freeStyleManager(manager);
    EXPECT_EQ(sStyleManagerHolder.size(), before);
}

TEST(StyleMap, LooksUpUnderPrefixAndSuffix) {
    StyleMap map("Link", nullptr);
    map["LinkColor"] = "orange";
    ASSERT_NE(map.GetValue("Color"), nullptr);
    EXPECT_EQ(*map.GetValue("Color"), "orange");
    // The prefix is put in front of whatever is asked for, so this looks for LinkLinkColor. Color
    // above finds LinkColor.
    EXPECT_EQ(map.GetValue("LinkColor"), nullptr);
    StyleMap both("[", "]");
    both["[x]"] = "1";
    EXPECT_NE(both.GetValue("x"), nullptr);
}

// Resets the settings before the base class removes the folder, so the bundle path set by the test
// does not remain for later ones.
class ApplicationStylesTest : public StyleFilesTest {
protected:
    void TearDown() override {
        k3platform::resetSettings();
        StyleFilesTest::TearDown();
    }
};

// The singleton keeps its first loaded sheet for the life of the process, so
// its whole story is one test.
TEST_F(ApplicationStylesTest, LoadsTheBundleSheetOnceAndRetriesFailures) {
    k3platform::settings().bundlePath = (root / "k3containerUI.bundle").string();
    std::string resources = "k3containerUI.bundle/Contents/Resources/";
    // The capture covers only the two GetInstance calls. Exactly one line is expected, so the
    // second call must not initialize again.
    kLogMessageFnPtr = &captureLog;
    K3ContainerStyleMgr* styles = K3ContainerStyleMgr::GetInstance();
    ASSERT_EQ(styles, K3ContainerStyleMgr::GetInstance());
    kLogMessageFnPtr = nullptr;
    EXPECT_EQ(logLines, std::vector<std::string>{
                            "10 k3containerUI K3ContainerStyleMgr: K3ContainerStyleMgr initialized..."});
    size_t registered = sStyleManagerHolder.size();

    EXPECT_EQ(styles->getStyleManager(), nullptr);  // no sheet at all
    write(resources + "Styles.ini", "");
    EXPECT_EQ(styles->getStyleManager(), nullptr);  // an empty sheet
    EXPECT_EQ(sStyleManagerHolder.size(), registered);  // failed attempts are not kept

    // Both files must be in place before the next getStyleManager call, because the first sheet
    // that loads is kept. The en_US entry matches the fixture's default locale and replaces Arial,
    // while the height 13.0 is read back as 13.
    write(resources + "StyleCustomization.xml",
          "<styles><style locale=\"en_US\"><fontFace>Custom Sans</fontFace></style></styles>");
    write(resources + "Styles.ini", "[HyperLinkTextContactCustomerSupport]\nFontFace=Arial\n"
                                    "FontHeight=13.0\n");
    IStylesManager* loaded = styles->getStyleManager();
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(sStyleManagerHolder.contains(loaded));
    std::string value;
    EXPECT_TRUE(loaded->FindKeyInSection("[HyperLinkTextContactCustomerSupport]", "FontFace", value));
    EXPECT_EQ(value, "Custom Sans");
    EXPECT_TRUE(loaded->FindKeyInSection("[HyperLinkTextContactCustomerSupport]", "FontHeight", value));
    EXPECT_EQ(value, "13");

    std::filesystem::remove_all(root / "k3containerUI.bundle");
    // The files are gone, so the same pointer can only come from the manager already held.
    EXPECT_EQ(styles->getStyleManager(), loaded);  // kept once loaded
}

} // namespace
