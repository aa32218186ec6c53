/*
 * Checks folder look-ups, path text functions and file queries against real files in temporary
 * folders and against plain strings. The fixture points the process-wide settings for the system
 * root, the home folder and the main executable below its own temporary folder before each of its
 * tests and resets them afterwards, so the folders that a look-up makes can be checked there. The
 * plain tests need no moved roots, and the one that sets a home folder resets it itself. Many
 * checks run over tables of rows: a string goes in by reference, comes back changed or untouched,
 * and is compared together with the returned result.
 */
#include "utils/FileUtils.h"

#include "TestProcesses.h"
#include "platform/Settings.h"
#include "platform/Volumes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace BrennUtils::FileUtils;
using testsupport::TempFolder;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, because an ofstream does not create them and would write nothing
// without any error. The stream is a temporary, so the file is closed and complete when the
// function returns.
void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The error_code overload turns a failed query into false, where an exception would end the test
// before its remaining rows.
bool isFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The folder roots and the host executable moved into a temporary folder.
struct WellKnownFolders : ::testing::Test {
    // Members are initialised in this order, T from temp and then R and H from T, so they must not
    // be rearranged.
    TempFolder temp;
    std::string T = temp.path();
    std::string R = T + "/root";
    std::string H = T + "/home";

    void SetUp() override {
        // With an empty T the roots would become "/root" and "/home", real folders of the machine.
        // The fatal check stops before the settings point there.
        ASSERT_FALSE(T.empty());
        auto& s = k3platform::settings();
        s.systemRoot = R;
        s.homeFolder = H;
        s.consoleUser.clear();
        // Nothing is created at this path; the bundle rows depend on its text only.
        s.mainExecutable = T + "/apps/Host.app/Contents/MacOS/Host";
        // Ignored while the home folder is moved.
        ::setenv("XDG_DATA_HOME", (T + "/xdg-data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (T + "/xdg-config").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        // The settings outlive the fixture, so without this the next test in the process would
        // still look below this folder.
        k3platform::resetSettings();
    }
};

} // namespace

// Each row gives the path expected and the base folder that the look-up has to create. The private
// logs folder has its own test, since its mode matters too.
TEST_F(WellKnownFolders, EachSupportedValueUnderTheMovedRoots) {
    // An empty base means that the row claims nothing about a created folder, as for the home
    // folder or the bundle paths.
    struct Case { int type; std::string path; std::string base; };
    const std::string asup = R + "/usr/local/share", sdat = R + "/var/local/shared";
    const std::string uti = R + "/opt/utilities", userAsup = H + "/.local/share";
    const Case cases[] = {
        {kApplicationsDir, R + "/opt", R + "/opt"},
        {kAppSupportDir, asup, asup},
        {kAllUsersAppSupportDir, asup, asup},
        {kHomeDir, H, ""},
        {kConsoleUserDocumentsDir, H + "/Documents", H + "/Documents"},
        {kConsoleUserAppSupportDir, userAsup, userAsup},
        {kSharedDataDir, sdat, sdat},
        {kTempDir, "/tmp", ""},
        {kMainBundleDir, T + "/apps/Host.app", ""},
        {kBundleParentDir, T + "/apps", ""},
        {kMakerAppSupportDir, asup + "/Orbel", asup},
        {kConsoleUserMakerDir, userAsup + "/Orbel", userAsup},
        {kMakerSharedDataDir, sdat + "/Orbel", sdat},
        {kInstallerAppSupportDir, asup + "/Orbel/Brenn", asup},
        {kConsoleUserInstallerDir, userAsup + "/Orbel/Brenn", userAsup},
        {kInstallerSharedDataDir, sdat + "/Orbel/Brenn", sdat},
        {kAppManagerUtilitiesDir, uti + "/Orbel Application Manager/", uti},
        {kDownloadAppDir, asup + "/Orbel/Brenn/Dovra", asup},
        {kConsoleUserDownloadAppDir, userAsup + "/Orbel/Brenn/Dovra", userAsup},
        {kAppManagerRefsDir, asup + "/Orbel/OrbelApplicationManager/OAMRefs", asup},
        {kDesktopCommonRefsDir, asup + "/Orbel/ODCRefs", asup},
        {kDesktopCommonDir, asup + "/Orbel/Orbel Desktop Common", asup},
        {kProductUtilitiesDir, uti + "/Orbel Tessaro/", uti},
        {kPreferencesDir, R + "/etc/xdg", R + "/etc/xdg"},
    };
    // The rows share the moved roots, so a base made by an earlier row is already there for later
    // ones: asup is first needed by kAppSupportDir, and the other rows below it find it in place.
    for (const Case& c : cases) {
        std::string path;
        EXPECT_TRUE(GetDirectoryPath(static_cast<PathType>(c.type), path)) << c.type;
        EXPECT_EQ(path, c.path) << c.type;
        if (!c.base.empty()) {
            EXPECT_TRUE(isFolder(c.base)) << "look-up makes its base folder " << c.type;
        }
    }
    // No suffix folder is ever made, and nothing lands outside the temporary folder.
    EXPECT_FALSE(fs::exists(asup + "/Orbel"));
    EXPECT_FALSE(fs::exists(uti + "/Orbel Tessaro"));
    // Both variables name folders in T, so a look-up that followed them instead of the moved home
    // folder would show up here.
    EXPECT_FALSE(fs::exists(T + "/xdg-data"));
    EXPECT_FALSE(fs::exists(T + "/xdg-config"));
    // Finding the bundle and its parent works on the path text and creates neither.
    EXPECT_FALSE(fs::exists(T + "/apps"));
}

TEST_F(WellKnownFolders, ConsoleUserLogsFolderIsMadePrivate) {
    // The home folder is made here with the usual mode, so only the two folders below it are left
    // for the look-up to make.
    fs::create_directories(H);
    std::string path;
    ASSERT_TRUE(GetDirectoryPath(kConsoleUserLogsDir, path));
    EXPECT_EQ(path, H + "/Library/Logs");
    for (const std::string& folder : {H + "/Library", H + "/Library/Logs"}) {
        struct stat st{};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        // st_mode also carries the file type, so the mask keeps just the permission bits: 040700 &
        // 0777 gives 0700.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    // Existing folders are accepted.
    EXPECT_TRUE(GetDirectoryPath(kConsoleUserLogsDir, path));

    // A home folder that is a regular file: the folders cannot be made.
    writeFile(T + "/plainfile", "x");
    k3platform::settings().homeFolder = T + "/plainfile";
    path = "X";
    EXPECT_FALSE(GetDirectoryPath(kConsoleUserLogsDir, path));
    // A failed look-up leaves the caller's string as it was, so "X" survives.
    EXPECT_EQ(path, "X");
}

TEST_F(WellKnownFolders, UnsupportedValuesLeaveTheOutputAlone) {
    for (int value : {1, 4, 5, 6, 7, 8, 11, 14, 33, 100, -1}) {
        // A non-empty start tells an untouched output from a cleared one, and a new string for
        // each value keeps one row from hiding another's write.
        std::string path = "before";
        EXPECT_FALSE(GetDirectoryPath(static_cast<PathType>(value), path)) << value;
        EXPECT_EQ(path, "before") << value;
    }
}

// When the base folder cannot be made, the first four values return false, while kSharedDataDir
// and the suffixed values still return true. The suffix then goes onto whatever the caller's
// string held, so "X" becomes "X/Orbel" for kMakerSharedDataDir. A caller of those values cannot
// tell the failure from the result.
TEST_F(WellKnownFolders, FailedLookUpKeepsEachValuesResultRule) {
    // A system root that is a regular file: no all-users folder can be made.
    writeFile(T + "/rootfile", "x");
    k3platform::settings().systemRoot = T + "/rootfile";
    struct Case { PathType type; bool result; std::string path; };
    for (const Case& c : {Case{kApplicationsDir, false, "X"}, Case{kAppSupportDir, false, "X"},
                          Case{kAllUsersAppSupportDir, false, "X"}, Case{kPreferencesDir, false, "X"},
                          Case{kSharedDataDir, true, "X"},
                          Case{kProductUtilitiesDir, true, "X/Orbel Tessaro/"},
                          Case{kDesktopCommonDir, true, "X/Orbel/Orbel Desktop Common"},
                          Case{kMakerSharedDataDir, true, "X/Orbel"}}) {
        std::string path = "X";
        EXPECT_EQ(GetDirectoryPath(c.type, path), c.result) << c.type;
        EXPECT_EQ(path, c.path) << c.type;
    }
    // Now the user's base folder cannot be made either, and the suffixed user value follows the
    // same rule as the shared ones.
    k3platform::settings().homeFolder = T + "/rootfile";
    std::string path = "X";
    EXPECT_TRUE(GetDirectoryPath(kConsoleUserMakerDir, path));
    EXPECT_EQ(path, "X/Orbel");
}

TEST_F(WellKnownFolders, MainBundleOfABareExecutableIsTheExecutable) {
    // The path has no bundle folder around the executable, so the executable itself is the answer
    // and its folder is the parent.
    k3platform::settings().mainExecutable = T + "/bin/host-tool";
    std::string bundle, parent;
    EXPECT_TRUE(GetDirectoryPath(kMainBundleDir, bundle));
    EXPECT_TRUE(GetDirectoryPath(kBundleParentDir, parent));
    EXPECT_EQ(bundle, T + "/bin/host-tool");
    EXPECT_EQ(parent, T + "/bin");

    // Without an override: this test program, a bare executable.
    k3platform::settings().mainExecutable.clear();
    // On Linux this link names the running program, which gives an expected value that does not
    // come from the function under test.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_TRUE(GetDirectoryPath(kMainBundleDir, bundle));
    EXPECT_TRUE(GetDirectoryPath(kBundleParentDir, parent));
    EXPECT_EQ(bundle, self);
    EXPECT_EQ(parent, fs::path(self).parent_path().string());
}

TEST(FilePathText, AppendParentNameAndSeparators) {
    struct Append { const char* path; const char* component; bool ok; const char* result; };
    // One separator joins the two parts. Leading separators of the component are dropped, so "a" +
    // "///" adds only the joining one, but a doubled separator in the path stays, as in "a//b". An
    // empty part on either side fails and changes nothing.
    for (const Append& c : {Append{"a", "b", true, "a/b"}, Append{"a/", "/b", true, "a/b"},
                            Append{"a", "///", true, "a/"}, Append{"a//", "b", true, "a//b"},
                            Append{"/", "b", true, "/b"},
                            Append{"", "b", false, ""}, Append{"a", "", false, "a"}}) {
        std::string path = c.path;
        EXPECT_EQ(AppendPath(path, c.component), c.ok) << c.path << " + " << c.component;
        EXPECT_EQ(path, c.result);
    }
    struct Parent { const char* path; bool ok; const char* result; };
    // A trailing separator does not count as an empty last name, so "/a/b/" gives "/a". A bare
    // name has the parent ".", and the root is its own parent.
    for (const Parent& c : {Parent{"/a/b/c", true, "/a/b"}, Parent{"/a/b/", true, "/a"},
                            Parent{"name", true, "."}, Parent{"/", true, "/"}, Parent{"", false, ""}}) {
        std::string path = c.path;
        EXPECT_EQ(GetParentDirectory(path), c.ok) << c.path;
        EXPECT_EQ(path, c.result) << c.path;
    }
    struct Name { const char* path; const char* name; };
    // The result is true in each row. The text after the last separator is stored, which is empty
    // for "dir/", while a path without a separator leaves the output as it was.
    for (const Name& c : {Name{"/a/b.txt", "b.txt"}, Name{"dir/", ""}, Name{"name", "kept"},
                          Name{"/", ""}}) {
        std::string name = "kept";
        EXPECT_TRUE(GetFileNameFromPath(c.path, name));
        EXPECT_EQ(name, c.name) << c.path;
    }
    struct Strip { const char* path; bool ok; const char* result; };
    // All trailing separators go, even those of a root, so "///" ends up empty. Having nothing to
    // strip is still a success; only empty input fails.
    for (const Strip& c : {Strip{"a//", true, "a"}, Strip{"///", true, ""}, Strip{"a", true, "a"},
                           Strip{"", false, ""}}) {
        std::string path = c.path;
        EXPECT_EQ(RemoveSeparatorAtEnd(path), c.ok) << c.path;
        EXPECT_EQ(path, c.result);
    }
}

TEST(FilePathText, ConvertPathToOSPathStandardises) {
    k3platform::settings().homeFolder = "/home/someone";
    struct Case { const char* path; const char* result; };
    // Backslashes become slashes, "~" becomes the home folder, and "." parts, doubled and trailing
    // separators go. In "/a/./b//c/../d/" the ".." cancels "c", which leaves "/a/b/d"; in a
    // relative path ".." is kept.
    for (const Case& c : {Case{"a\\b\\c", "a/b/c"}, Case{"/a/./b//c/../d/", "/a/b/d"},
                          Case{"~/x/", "/home/someone/x"}, Case{"~", "/home/someone"},
                          Case{"/", "/"}, Case{"rel/../x", "rel/../x"}}) {
        std::string path = c.path;
        EXPECT_TRUE(ConvertPathToOSPath(path));
        EXPECT_EQ(path, c.result) << c.path;
    }
    // A plain TEST has no TearDown, so the home folder set above must be undone here.
    k3platform::resetSettings();
}

TEST(FileTests, ExistenceEmptinessSizeAndAncestors) {
    TempFolder temp;
    const std::string T = temp.path();
    writeFile(T + "/file.txt", "12345");
    fs::create_directories(T + "/folder");
    fs::create_directory_symlink(T + "/folder", T + "/link");
    fs::create_symlink(T + "/nowhere", T + "/broken");

    struct Exists { std::string path; bool exists; bool folder; };
    // Links are followed: one to a folder counts as a folder, and one whose target is missing
    // counts as not existing.
    for (const Exists& c : {Exists{T + "/missing", false, false}, Exists{T + "/file.txt", true, false},
                            Exists{T + "/link", true, true}, Exists{T + "/broken", false, false},
                            Exists{"", false, false}}) {
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the check, also for missing paths.
        bool folder = !c.folder;
        EXPECT_EQ(PathExists(c.path, folder), c.exists) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
    }

    fs::create_directories(T + "/empty");
    fs::create_directories(T + "/dsstore");
    writeFile(T + "/dsstore/.DS_Store", "");
    fs::create_directories(T + "/busy");
    writeFile(T + "/busy/.DS_Store", "");
    writeFile(T + "/busy/other", "");
    struct Empty { std::string path; bool empty; };
    // A folder holding only .DS_Store counts as empty, but not once another file is beside it.
    // Files, missing paths and empty text are not empty folders.
    for (const Empty& c : {Empty{T + "/empty", true}, Empty{T + "/dsstore", true}, Empty{T + "/busy", false},
                           Empty{T + "/file.txt", false}, Empty{T + "/missing", false}, Empty{"", false}})
        EXPECT_EQ(isDirectoryEmpty(c.path), c.empty) << c.path;

    unsigned long long size = 99;
    EXPECT_TRUE(GetFileSize(T + "/file.txt", size));
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(GetFileSize(T + "/missing", size));
    // Failure sets the size to 0 instead of keeping the old value.
    EXPECT_EQ(size, 0u);

    std::string absolute;
    // The link is resolved before "..", so the path goes to T/folder and back up to T. The
    // expected value is canonical too, since T itself may lie behind a link.
    EXPECT_TRUE(getAbsoluteFilePath(T + "/link/../file.txt", absolute));
    EXPECT_EQ(absolute, fs::canonical(T + "/file.txt").string());
    EXPECT_FALSE(getAbsoluteFilePath(T + "/missing", absolute));
    // On failure the output still receives the path as it was given.
    EXPECT_EQ(absolute, T + "/missing");

    EXPECT_EQ(GetExistentParentDirectory(T + "/file.txt"), T + "/file.txt");
    // Climbs from z over y and x, none of which exist, to T. A relative path ends at "." when no
    // part of it exists.
    EXPECT_EQ(GetExistentParentDirectory(T + "/x/y/z"), T);
    EXPECT_EQ(GetExistentParentDirectory("no-such-rel/dir"), ".");
    EXPECT_EQ(GetExistentParentDirectory(""), "");
    EXPECT_EQ(GetExistentParentDirectory("/"), "/");
}

TEST(FileTests, MountPointVolumeAndNetwork) {
    TempFolder temp;
    const std::string T = temp.path();
    k3platform::MountInfo mount;
    // The mount differs from machine to machine, so the expected values come from the platform
    // layer rather than from constants.
    ASSERT_EQ(k3platform::mountOfPath(T, mount), 0);

    std::string point = "untouched";
    EXPECT_TRUE(GetMountPointOfPath("/", point));
    EXPECT_EQ(point, "/");
    // The path need not exist: the answer is the mount of T, its existing part.
    EXPECT_TRUE(GetMountPointOfPath(T + "/not/there/yet", point));
    EXPECT_EQ(point, mount.mountPoint);
    point = "untouched";
    EXPECT_FALSE(GetMountPointOfPath("relative/path", point));
    EXPECT_FALSE(GetMountPointOfPath("", point));
    writeFile(T + "/file", "x");
    // A regular file in the middle of the path is an error, unlike a missing folder. The check
    // below covers all three failing calls.
    EXPECT_FALSE(GetMountPointOfPath(T + "/file/below", point));
    EXPECT_EQ(point, "untouched");

    std::string name = "untouched";
    EXPECT_TRUE(GetVolumeNameOfPath(T, name));
    EXPECT_EQ(name, k3platform::volumeName(mount.mountPoint));
    name = "untouched";
    EXPECT_FALSE(GetVolumeNameOfPath("relative", name));
    EXPECT_EQ(name, "untouched");

    // The temporary folder may itself lie on a network file system, so neither answer can be fixed
    // here.
    EXPECT_EQ(isPathANetworkDrive(T), k3platform::isNetworkFileSystem(mount));
    EXPECT_FALSE(isPathANetworkDrive(""));
    EXPECT_FALSE(isPathANetworkDrive(T + "/missing"));
}

TEST(FileTests, BundleExecutableFromInfoPlist) {
    TempFolder temp;
    const std::string bundle = temp / "Tool.app";
    // Only the property list is written. The executable it names does not exist, so the expected
    // path is put together from the bundle and the key's value.
    writeFile(bundle + "/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleExecutable</key><string>Runner</string></dict></plist>\n");
    std::string executable = "untouched";
    EXPECT_TRUE(GetBundleExecutablePath(bundle, executable));
    EXPECT_EQ(executable, bundle + "/Contents/MacOS/Runner");
    executable = "untouched";
    EXPECT_FALSE(GetBundleExecutablePath(temp / "None.app", executable));
    EXPECT_FALSE(GetBundleExecutablePath("", executable));
    EXPECT_EQ(executable, "untouched");
}
