/*
 * Exercises file, path, process and disk image helpers against a temporary folder and replaceable
 * platform settings. File tests work on real files below that folder, while path tests point the
 * system root and home folder at it. Process tests start a real child first and then switch the
 * launcher to a mode in which they inspect the recorded requests. Disk image tests swap the system
 * tool for a script with fixed answers. Settings and launcher state are global, so the fixture
 * puts them back after each test.
 */
#include "utils/OamOSUtilities.h"

#include "TestProcesses.h"
#include "platform/AppLauncher.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>

using namespace oamOSUtilities;
using testsupport::TempFolder;

namespace {

// An output stream does not create folders, so the parent path is made first. The temporary stream
// closes at the end of its statement, so the text is on disk when the function returns.
void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct OamOSUtilitiesTest : ::testing::Test {
    TempFolder temp;
    // Initialised from `temp`, so it has to stay declared after it: members are built in the order
    // of declaration.
    std::string T = temp.path();
    void SetUp() override { k3platform::AppLauncher::setRecordsRequests(true); }
    void TearDown() override {
        k3platform::resetSettings();
        k3platform::AppLauncher::setRecordsRequests(false);
        k3platform::AppLauncher::reset();
    }
};

TEST_F(OamOSUtilitiesTest, CopyingAndDeleting) {
    writeFile(T + "/Src.app/Contents/v", "new");
    writeFile(T + "/Dst.app/Contents/v", "old");
    std::string source = T + "/Src.app";
    // With true as the last argument an existing destination makes the copy fail and keeps its old
    // content; with false it is replaced. True is no obstacle when the destination does not exist,
    // as Fresh.app shows.
    EXPECT_FALSE(utilCopyApp(source, T + "/Dst.app", true));
    EXPECT_EQ(readFile(T + "/Dst.app/Contents/v"), "old");
    EXPECT_TRUE(utilCopyApp(source, T + "/Dst.app", false));
    EXPECT_EQ(readFile(T + "/Dst.app/Contents/v"), "new");
    EXPECT_TRUE(utilCopyApp(source, T + "/Fresh.app", true));
    std::string file = T + "/Src.app/Contents/v";
    EXPECT_FALSE(utilCopyApp(file, T + "/X.app", false)) << "only folders";
    EXPECT_FALSE(utilCopySrcFolderToDestFolder(source, T + "/Fresh.app")) << "the destination must not exist";

    unsigned int error = 7;
    EXPECT_FALSE(utilDeleteFile("", error));
    // The code is negative but travels in an unsigned variable: with 32 bits, -80 arrives as
    // 4294967216, so callers have to compare it after the same cast.
    EXPECT_EQ(error, static_cast<unsigned int>(-80));
    error = 7;
    // A file that is already gone counts as deleted and the error variable is not written. Folders
    // differ: deleting Fresh.app a second time below returns false.
    EXPECT_TRUE(utilDeleteFile(T + "/missing", error));
    EXPECT_EQ(error, 7u);
    EXPECT_TRUE(utilDeleteFile(file, error));
    EXPECT_FALSE(std::filesystem::exists(file));

    std::string contents = T + "/Dst.app";
    // Empties the folder but keeps the folder itself. For a missing folder it fails and does not
    // create one.
    EXPECT_TRUE(utilDeleteFolderContents(contents));
    EXPECT_TRUE(std::filesystem::is_directory(contents));
    EXPECT_TRUE(std::filesystem::is_empty(contents));
    std::string missing = T + "/none";
    EXPECT_FALSE(utilDeleteFolderContents(missing));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(utilDeleteFolder(T + "/Fresh.app"));
    EXPECT_FALSE(utilDeleteFolder(T + "/Fresh.app"));

    std::string deep = T + "/a/b/c";
    EXPECT_TRUE(utilCreateDirectoryPath(deep));
    // Repeated on purpose: a path that already exists is a success too.
    EXPECT_TRUE(utilCreateDirectoryPath(deep));
    EXPECT_TRUE(isFilePresent(deep.c_str()));
    EXPECT_FALSE(isFilePresent(nullptr));
}

TEST_F(OamOSUtilitiesTest, CreatableWritablePaths) {
    writeFile(T + "/file", "x");
    struct Row {
        const char* path;
        bool ok;
        std::string existing;
    } rows[] = {
        {nullptr, false, ""},
        {"", false, ""},
        {"q-k3-none/r", false, ""},  // relative: the walk runs out
    };
    for (const auto& row : rows) {
        std::string existing = "untouched";
        EXPECT_EQ(utilIsCreatableWritablePath(row.path, existing), row.ok) << (row.path ? row.path : "null");
        EXPECT_EQ(existing, "untouched");
    }
    std::string existing;
    const std::string deep = T + "/x/y/z";
    // None of x, y and z exists, so the search climbs from T/x/y/z to T, the nearest folder that
    // does, and reports that one. A leading ~ below is replaced by the home folder before the same
    // climb.
    EXPECT_TRUE(utilIsCreatableWritablePath(deep.c_str(), existing));
    EXPECT_EQ(existing, T);
    k3platform::settings().homeFolder = T;
    EXPECT_TRUE(utilIsCreatableWritablePath("~/new/folder", existing));
    EXPECT_EQ(existing, T);
}

TEST_F(OamOSUtilitiesTest, WellKnownPathsAndIds) {
    k3platform::settings().systemRoot = T;
    std::string path;
    EXPECT_TRUE(utilGetOamACFPath(path));
    EXPECT_EQ(path, T + "/opt/utilities/Orbel Application Manager");
    EXPECT_TRUE(std::filesystem::is_directory(T + "/opt/utilities")) << "the utilities folder is created";
    EXPECT_TRUE(utilGetTsrcACFPath(path));
    EXPECT_EQ(path, T + "/opt/utilities/Orbel Tessaro");
    // Not placed under the system root, unlike the two paths above, and it ends with a slash.
    EXPECT_TRUE(utilGetTempPath(path));
    EXPECT_EQ(path, "/tmp/");

    k3platform::settings().homeFolder = T;
    // "loginwindow" as console user counts as nobody being logged in. utilGetUserFolderPathNew
    // then fails and leaves its output alone, while the two older calls fall back to the home
    // folder.
    k3platform::settings().consoleUser = "loginwindow";
    path = "untouched";
    EXPECT_FALSE(utilGetUserFolderPathNew(path));
    EXPECT_EQ(path, "untouched");
    EXPECT_TRUE(utilGetUserFolderPath(path));
    EXPECT_EQ(path, T) << "without a console user: the process's own home";
    EXPECT_TRUE(util_getUserFolderPath(path));
    EXPECT_EQ(path, T);
    writeFile(T + "/Applications/.keep", "");
    EXPECT_TRUE(utilGetUserAppDataPath(path));
    EXPECT_EQ(path, T + "/Applications");

    std::string id;
    EXPECT_TRUE(utilGetUUIDString(id));
    ASSERT_EQ(id.size(), 36u);
    // The usual 8-4-4-4-12 layout: 32 digits and four hyphens make 36 characters, with the hyphens
    // at 8, 13, 18 and 23. The loop below also requires letters to be upper case.
    for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-');
    for (char c : id) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << id;

    std::string text = "stale";
    // Null is accepted as input and gives an empty string, so the stale text must not survive.
    EXPECT_TRUE(utilGetUtf8StringFromUnicodeString(nullptr, text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(utilGetOSStringFromUTF8String("h\xC3\xA9", text));
    EXPECT_EQ(text, "h\xC3\xA9");
    void* pool = utilGetPool();
    EXPECT_NE(pool, nullptr);
    utilReleasePool(pool);
}

// Atomic because the test polls it while the watcher may write it from another thread.
std::atomic<long> g_watched{0};
void* recordWatched(void* pid) {
    // The process ID is carried in the pointer value itself, so it is converted back and never
    // dereferenced.
    g_watched = static_cast<long>(reinterpret_cast<intptr_t>(pid));
    return nullptr;
}

TEST_F(OamOSUtilitiesTest, ProcessesAndTheirTables) {
    EXPECT_FALSE(utilCreateProcess(T + "/missing", {}, false));
    EXPECT_FALSE(utilCreateProcess("", {}, false));
    g_watched = 0;
    EXPECT_TRUE(utilCreateProcess("/bin/true", {}, false, recordWatched));
    // Polls for about 2.5 s at most, 500 rounds of 5 ms, because the watcher may run after
    // utilCreateProcess has returned.
    for (int i = 0; i < 500 && g_watched == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(g_watched.load(), 0) << "the watcher gets the child's process ID";

    k3platform::AppLauncher::setMode(k3platform::AppLauncher::Mode::RecordOnly);
    EXPECT_TRUE(utilCreateProcess("/bin/true", {"a"}, true, false, nullptr));
    EXPECT_TRUE(utilCreateProcess("/bin/true", {"a"}, true));
    auto requests = k3platform::AppLauncher::requests();
    ASSERT_EQ(requests.size(), 2u);
    // The two calls have the same program, argument and third parameter. The longer form with
    // false and null yields flags that differ from the short form's in one bit, 0x80000.
    EXPECT_EQ(requests[0].flags, 0x10001u);
    EXPECT_EQ(requests[1].flags, 0x90001u);

    EXPECT_EQ(utilGetParentProcessId(::getpid()), static_cast<unsigned long>(::getppid()));
    // An ID far above those normally in use stands for a process that does not exist: the parent
    // is then 0 and the command line empty.
    EXPECT_EQ(utilGetParentProcessId(0x7ffffff0UL), 0u);
    EXPECT_EQ(utilGetProcessCommandLine(0x7ffffff0UL), "");
    const std::string self = utilGetProcessCommandLine(::getpid());
    EXPECT_FALSE(self.empty());
    EXPECT_EQ(self.find('\0'), std::string::npos);

    kinfo_proc* list = nullptr;
    unsigned long count = 0;
    kinfo_proc already{};
    // The list pointer has to be null on entry. One that already points somewhere is refused with
    // -1 and left as it is, so a list still held by the caller is not overwritten.
    kinfo_proc* preset = &already;
    EXPECT_EQ(utilGetAllProcessList(&preset, &count), -1);
    EXPECT_EQ(preset, &already);
    EXPECT_EQ(utilGetAllProcessList(nullptr, &count), -1);
    ASSERT_EQ(utilGetAllProcessList(&list, &count), 0);
    ASSERT_NE(list, nullptr);
    bool foundSelf = false;
    for (unsigned long i = 0; i < count; ++i) {
        if (list[i].pid == ::getpid()) {
            foundSelf = true;
            EXPECT_EQ(list[i].parentPid, ::getppid());
        }
    }
    // The list belongs to the caller and has to be released with free, not delete.
    std::free(list);
    EXPECT_TRUE(foundSelf);
}

TEST_F(OamOSUtilitiesTest, DiskImages) {
    const std::string image = T + "/P.dmg";
    // `listing` and `info` name different mount points on purpose, so a result shows which answer
    // of the tool it was taken from.
    const std::string listing = "<plist version=\"1.0\"><dict><key>system-entities</key><array>"
                                "<dict><key>mount-point</key><string>/Volumes/P</string></dict></array></dict></plist>";
    const std::string info = "<plist version=\"1.0\"><dict><key>images</key><array><dict><key>image-path</key>"
                             "<string>" + image + "</string><key>system-entities</key><array><dict>"
                             "<key>mount-point</key><string>/Volumes/Elsewhere</string></dict></array></dict>"
                             "</array></dict></plist>";
    // The script answers `attach` when -plist comes directly after it, and it answers `info`.
    // Everything else exits with 1, including an attach that starts with the image path.
    k3platform::settings().diskImageToolPath = testsupport::writeFakeTool(
        temp, "hdiutil",
        "[ \"$2\" = -plist ] && [ \"$1\" = attach ] && echo '" + listing + "' && exit 0\n"
        "[ \"$1\" = info ] && echo '" + info + "' && exit 0\nexit 1");

    std::string mountPoint = "/mnt/p", mountedAt;
    bool attachFailed = false;
    EXPECT_TRUE(utilMountDmgAtPath(image, mountPoint, mountedAt, false, attachFailed));
    // Success and attachFailed go together here: the first attach, which asks for /mnt/p, fails,
    // and the retry with -plist succeeds. The caller must therefore use mountedAt, /Volumes/P, and
    // not the mount point it asked for.
    EXPECT_TRUE(attachFailed);
    EXPECT_EQ(mountedAt, "/Volumes/P");

    bool mountedNow = true;
    EXPECT_TRUE(utilMountDmgAtPathNoBrowse(image, mountPoint, mountedAt, false, mountedNow));
    EXPECT_EQ(mountedAt, "/Volumes/Elsewhere");
    // The image is already listed by `info`, so its existing mount point is returned, and false
    // says that this call did not mount it.
    EXPECT_FALSE(mountedNow);
    EXPECT_FALSE(utilMountDmgAtPathNoBrowse(T + "/Other.dmg", mountPoint, mountedAt, false, mountedNow));
    // An image that `info` does not list fails here, and the mount point from the previous call is
    // cleared.
    EXPECT_EQ(mountedAt, "");
    EXPECT_FALSE(utilUnmountDmgAtPath("/Volumes/P"));
    const std::string firstRun = "attach\n" + image +
                                 "\n-noverify\n-noautoopen\n-noautofsck\n-readonly\n-quiet\n-mountpoint\n/mnt/p\n"
                                 "-nobrowse\nattach\n-plist\n" + image + "\n";
    // rfind with position 0 tests for a prefix. The later calls add their own arguments to the
    // same record, so just its beginning is compared, one argument per line.
    EXPECT_EQ(testsupport::fakeToolArguments(temp, "hdiutil").rfind(firstRun, 0), 0u);
}

} // namespace
