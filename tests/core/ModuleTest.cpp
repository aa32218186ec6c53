// The built module as the host sees it: its exported symbols, its bundle and
// its fonts.
#include "support/HostHarness.h"
#include "core/HostBoundary.h"
#include "platform/Bundle.h"
#include "platform/DiskImage.h"
#include "platform/Fonts.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Owns one temporary directory for the length of a test: the constructor makes it, the destructor
// deletes it with its contents. Keep a single object per folder, since any destructor removes the
// whole tree.
struct TempFolder {
    fs::path path;
    TempFolder() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // buffer and not a literal. It returns that same buffer, and path takes its own copy
        // before the string goes out of scope.
        std::string pattern = (fs::temp_directory_path() / "k3core.XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
};

// Linear search by exact string, so a font counts as registered only when its path is spelled the
// same way in both places.
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(ModuleTest, ExportsOnlyTheBoundary) {
    // RTLD_NOW resolves the module's undefined functions at load, so a missing dependency fails
    // here and not at a later call. RTLD_LOCAL keeps its symbols from being used to resolve those
    // of libraries loaded afterwards.
    void* module = dlopen(k3test::bundleModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* name : {"initialize", "processMessage", "finalize", "applyResourcesToProcess",
                             "removeResourcesFromProcess", "processCommandLine", "kLogMessageFnPtr",
                             "kModuleName", "fontManager"}) {
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    }
    // dlsym returns the address of the variable, not its value. kModuleName is itself a pointer,
    // so one dereference gives the text, and fontManager is read in the same way.
    EXPECT_STREQ(*static_cast<const char**>(dlsym(module, "kModuleName")), "k3containerUI");
    EXPECT_EQ(*static_cast<void**>(dlsym(module, "fontManager")), nullptr);
    // Mangled C++ names and one plain name that have to stay hidden. dlsym on a handle also
    // searches the libraries loaded with the module, so a null result covers those too.
    for (const char* internal : {"_Z9freeReplyPKv", "_ZN12HostBoundary10finalizeEv", "SetLogger",
                                 "_ZN10BrennUtils9SetLoggerEPvS0_"}) {
        EXPECT_EQ(dlsym(module, internal), nullptr) << internal;
    }

    // The module finds its bundle from its own address, with its Info.plist.
    k3platform::resetSettings();
    // Any address inside the loaded module would do; an exported function is simply one that can
    // be looked up. It is valid until dlclose, which is why the module is closed last.
    k3platform::Bundle bundle = k3platform::Bundle::containing(dlsym(module, "initialize"));
    EXPECT_EQ(fs::path(bundle.path()).filename(), "k3containerUI.bundle");
    EXPECT_EQ(bundle.infoValue("CFBundleName"), "k3containerUI");
    EXPECT_FALSE(bundle.infoValue("CFBundleShortVersionString").empty());
    // An absent key is answered with an empty string and not an error, so a caller can't tell it
    // from an empty value.
    EXPECT_EQ(bundle.infoValue("NoSuchKey"), "");
    dlclose(module);
}

// The asset folder's icon is looked up in the module's own bundle under this
// exact name; file names are case-sensitive here.
TEST(ModuleTest, TheBundleFromItsOwnAddressShipsTheAssetFolderIcon) {
    void* module = dlopen(k3test::bundleModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    k3platform::resetSettings();
    const k3platform::Bundle bundle = k3platform::Bundle::containing(dlsym(module, "initialize"));
    const fs::path icon = fs::path(bundle.resourcesPath()) / "OXMFolderIcon.png";
    // A fatal check, so that a missing icon is reported as such and not as a signature mismatch
    // further down.
    ASSERT_TRUE(fs::is_regular_file(icon)) << icon;
    std::ifstream in(icon, std::ios::binary);
    // Filled with eight zero bytes beforehand: a file shorter than that leaves zeros at the end
    // and fails the comparison.
    std::string signature(8, '\0');
    in.read(signature.data(), 8);
    EXPECT_EQ(signature, std::string("\x89PNG\r\n\x1a\n", 8));
    dlclose(module);
}

// The dynamic symbol table holds the six entry points and the module's globals
// and nothing else: no C++ name, no symbol of a linked library.
TEST(ModuleTest, DynamicSymbolTableHoldsOnlyTheBoundary) {
    const std::string nm = "/usr/bin/nm";
    if (!fs::exists(nm)) {
        GTEST_SKIP() << "no nm on this machine";
    }
    // -D reads the dynamic table and --defined-only drops the imports. Imports have no address
    // column, so leaving them in would shift the three-field reading below.
    const k3platform::ToolRun run =
        k3platform::runTool(nm, {"-D", "--defined-only", k3test::bundleModulePath()}, true);
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitStatus, 0);
    std::set<std::string> defined;
    std::istringstream lines(run.output);
    for (std::string address, kind, name; lines >> address >> kind >> name;) {
        // AddressSanitizer marks each exported global with an indicator symbol.
        if (name.rfind("__odr_asan.", 0) != 0) defined.insert(name);
    }
    // Comparing whole sets catches both directions: a new export fails just as a lost one does. An
    // added export therefore has to be entered here.
    EXPECT_EQ(defined, (std::set<std::string>{"initialize", "processMessage", "finalize",
                                              "applyResourcesToProcess", "removeResourcesFromProcess",
                                              "processCommandLine", "kLogMessageFnPtr", "kModuleName",
                                              "fontManager", "showingModelAlert"}));
}

// The built bundle carries a font of its own, which the module registers.
TEST(ModuleTest, BuiltBundleRegistersItsOwnFonts) {
    k3platform::resetSettings();
    // .../k3containerUI.bundle/Contents/MacOS/k3containerUI.so
    const fs::path bundle = fs::path(k3test::bundleModulePath()).parent_path().parent_path().parent_path();
    // HostBoundary is called directly in this program, not through the loaded module, so it is
    // told which bundle to use.
    k3platform::settings().bundlePath = bundle.string();
    const std::vector<std::string> fonts =
        k3platform::Bundle(k3platform::settings().bundlePath).resourcesOfType("otf", "fonts");
    // Fatal because front() on an empty vector is undefined.
    ASSERT_FALSE(fonts.empty());
    EXPECT_EQ(HostBoundary::applyResourcesToProcess(), 0);
    EXPECT_TRUE(contains(k3platform::fonts::processFontFiles(), fonts.front()));
    EXPECT_EQ(HostBoundary::removeResourcesFromProcess(), 0);
    EXPECT_FALSE(contains(k3platform::fonts::processFontFiles(), fonts.front()));
    // The settings are shared by the whole process; without the reset the bundle path would carry
    // over into later tests.
    k3platform::resetSettings();
}

TEST(ModuleTest, AnswersThroughTheHost) {
    k3test::HostHarness harness;
    ASSERT_TRUE(harness.started()) << harness.host().error();
    EXPECT_EQ(harness.send("NoSuchMessage"), "MethodNotFoundError");
    // Message names are case-sensitive: "Quit" is a handled message, "quit" is unknown.
    EXPECT_EQ(harness.send("quit"), "MethodNotFoundError");
    // The text has to match the log line letter for letter, its spelling included.
    EXPECT_TRUE(harness.logged("intialization complete"));
}

TEST(ModuleTest, BundleInfoFromBinaryPlist) {
    TempFolder temp;
    fs::create_directories(temp.path / "Contents");
    // The dictionary takes ownership of the nodes set into it, so the single plist_free below
    // releases them too. The serialised bytes are a separate allocation and need their own free.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleName", plist_new_string("Binary"));
    plist_dict_set_item(dict, "Count", plist_new_uint(3));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the bundle reads it.
    std::ofstream(temp.path / "Contents" / "Info.plist", std::ios::binary).write(bytes, length);
    free(bytes);
    plist_free(dict);

    k3platform::Bundle bundle(temp.path.string());
    EXPECT_EQ(bundle.infoValue("CFBundleName"), "Binary");
    EXPECT_EQ(bundle.infoValue("Count"), "");  // not a string
    // A bundle folder that does not exist answers like a missing key, with an empty string.
    EXPECT_EQ(k3platform::Bundle((temp.path / "missing").string()).infoValue("CFBundleName"), "");
}

struct FontTest : ::testing::Test {
    // Must stay declared before fonts, whose initialiser uses temp.path; members are initialised
    // in declaration order.
    TempFolder temp;
    fs::path fonts = temp.path / "k3containerUI.bundle" / "Contents" / "Resources" / "fonts";
    const fs::path sample = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // A skip here leaves out the test body, but TearDown still runs, so it has to cope with
    // nothing having been registered.
    void SetUp() override {
        if (!fs::exists(sample)) {
            GTEST_SKIP() << "no sample font on this machine";
        }
        fs::create_directories(fonts);
        k3platform::settings().bundlePath = (temp.path / "k3containerUI.bundle").string();
    }
    // Unregisters while bundlePath still names the test bundle and the font files still exist; the
    // temporary folder is deleted later, with the fixture's members.
    void TearDown() override {
        HostBoundary::removeResourcesFromProcess();
        k3platform::resetSettings();
    }
};

TEST_F(FontTest, BundleFontsAreRegisteredForTheProcessAndRemovedAgain) {
    // B is created before A, while the list below expects A first, so the result can't merely
    // follow creation order. The sample is a .ttf copied under an .otf name: selection goes by
    // extension.
    fs::copy_file(sample, fonts / "B.otf");
    fs::copy_file(sample, fonts / "A.otf");
    std::ofstream(fonts / "notes.txt") << "not a font";
    fs::copy_file(sample, temp.path / "Other.ttf");
    const std::string a = (fonts / "A.otf").string(), b = (fonts / "B.otf").string();
    const std::string other = (temp.path / "Other.ttf").string();

    EXPECT_EQ(k3platform::Bundle(k3platform::settings().bundlePath).resourcesOfType("otf", "fonts"),
              (std::vector<std::string>{a, b}));
    // Taken before anything is added, so that the last comparison can show the process is back
    // where it began, order included.
    const std::vector<std::string> before = k3platform::fonts::processFontFiles();
    ASSERT_TRUE(k3platform::fonts::registerForProcess({other}));

    EXPECT_EQ(HostBoundary::applyResourcesToProcess(), 0);
    // Applying twice must not register a font twice: the count for A.otf below stays at 1, and a
    // single removal is then enough.
    EXPECT_EQ(HostBoundary::applyResourcesToProcess(), 0);
    std::vector<std::string> registered = k3platform::fonts::processFontFiles();
    EXPECT_TRUE(contains(registered, a));
    EXPECT_TRUE(contains(registered, b));
    EXPECT_EQ(std::count(registered.begin(), registered.end(), a), 1);

    EXPECT_EQ(HostBoundary::removeResourcesFromProcess(), 0);
    registered = k3platform::fonts::processFontFiles();
    EXPECT_FALSE(contains(registered, a));
    EXPECT_FALSE(contains(registered, b));
    EXPECT_TRUE(contains(registered, other));  // fonts of others stay
    k3platform::fonts::unregisterForProcess({other});
    EXPECT_EQ(k3platform::fonts::processFontFiles(), before);

    // Without a prior apply there is nothing to remove.
    EXPECT_EQ(HostBoundary::removeResourcesFromProcess(), 0);
}

} // namespace
