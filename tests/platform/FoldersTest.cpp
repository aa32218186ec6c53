/*
 * Exercises folder lookup, the main bundle rule and mount queries. The folder tests point the
 * settings at a root and a home inside a temporary folder, so that lookups, which also create the
 * folders they return, work there. Settings and environment variables are shared by the whole
 * process, so the fixture prepares the settings before each test and resets them after it. The
 * volume tests use no fixture and read the machine's real mounts.
 */
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "platform/Volumes.h"

#include "utils/TestProcesses.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace k3platform;
using testsupport::TempFolder;
namespace fs = std::filesystem;

namespace {

struct FolderTable : ::testing::Test {
    TempFolder temp;
    std::string T = temp.path();
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";

    void SetUp() override {
        // The root ends in a slash while the paths expected below have a single one, so a lookup
        // must not double it.
        settings().systemRoot = T + "/root/";
        settings().homeFolder = T + "/home";
    }
    void TearDown() override {
        ::setenv("HOME", savedHome.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        resetSettings();
    }
};

} // namespace

TEST_F(FolderTable, BothDomainsUnderTheirRoots) {
    struct Case { FolderDomain domain; FolderType type; std::string path; };
    const std::string R = T + "/root", H = T + "/home";
    for (const Case& c : {Case{FolderDomain::AllUsers, FolderType::Applications, R + "/opt"},
                          Case{FolderDomain::AllUsers, FolderType::Documents, R + "/usr/local/share/documents"},
                          Case{FolderDomain::AllUsers, FolderType::Preferences, R + "/etc/xdg"},
                          Case{FolderDomain::AllUsers, FolderType::Utilities, R + "/opt/utilities"},
                          Case{FolderDomain::CurrentUser, FolderType::Applications, H + "/.local/opt"},
                          Case{FolderDomain::CurrentUser, FolderType::ApplicationSupport, H + "/.local/share"},
                          Case{FolderDomain::CurrentUser, FolderType::Documents, H + "/Documents"},
                          Case{FolderDomain::CurrentUser, FolderType::SharedUserData, R + "/var/local/shared"},
                          Case{FolderDomain::CurrentUser, FolderType::Preferences, H + "/.config"},
                          Case{FolderDomain::CurrentUser, FolderType::Utilities, H + "/.local/opt/utilities"}}) {
        std::string path;
        EXPECT_TRUE(findFolder(c.domain, c.type, path));
        EXPECT_EQ(path, c.path);
        // Nothing in the test makes these directories, so the lookup itself must have created
        // them, parents included.
        EXPECT_TRUE(fs::is_directory(c.path)) << c.path;
    }
}

TEST_F(FolderTable, XdgFoldersOnlyForTheRealHome) {
    ::setenv("XDG_DATA_HOME", (T + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    std::string path;
    // HOME still names the process's own home and differs from the configured one, so
    // XDG_DATA_HOME does not apply yet.
    ASSERT_TRUE(findFolder(FolderDomain::CurrentUser, FolderType::ApplicationSupport, path));
    EXPECT_EQ(path, T + "/home/.local/share") << "home moved: XDG ignored";

    ::setenv("HOME", (T + "/home").c_str(), 1);
    // HOME and the configured home now agree, so the absolute XDG_DATA_HOME replaces .local/share.
    ASSERT_TRUE(findFolder(FolderDomain::CurrentUser, FolderType::ApplicationSupport, path));
    EXPECT_EQ(path, T + "/data");
    // The home matches here too, but XDG_CONFIG_HOME holds a relative path, so the default .config
    // is used.
    ASSERT_TRUE(findFolder(FolderDomain::CurrentUser, FolderType::Preferences, path));
    EXPECT_EQ(path, T + "/home/.config");
}

TEST_F(FolderTable, FailuresLeaveThePathAlone) {
    std::string path = "kept";
    // A single name of 1100 characters is beyond the usual limit of 255 bytes for a file name, so
    // the folder cannot be created.
    settings().systemRoot = T + "/" + std::string(1100, 'n');
    EXPECT_FALSE(findFolder(FolderDomain::AllUsers, FolderType::Applications, path));
    std::ofstream(T + "/file") << "x";
    // The root is now a regular file, and no folder can be made beneath it.
    settings().systemRoot = T + "/file";
    EXPECT_FALSE(findFolder(FolderDomain::AllUsers, FolderType::Applications, path));
    EXPECT_EQ(path, "kept");
}

TEST_F(FolderTable, AnotherUsersFolderIsGivenToThatUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving folders away needs root";
    UserRecord other;
    other.name = "k3-test-nobody";
    other.uid = 54321;
    other.gid = 54321;
    other.home = T + "/other";  // not in the user database: its own record is used
    std::string path;
    ASSERT_TRUE(findUserFolder(other, FolderType::ApplicationSupport, path));
    EXPECT_EQ(path, T + "/other/.local/share");
    // Checks each level and not just the last one: a parent left to root would keep the user from
    // managing their own home.
    for (const std::string& made : {T + "/other", T + "/other/.local", path}) {
        struct stat st{};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 54321u) << made;
    }
}

TEST_F(FolderTable, MainBundleRule) {
    struct Case { std::string exe; std::string bundle; };
    // Only the first path has the full .app/Contents/MacOS layout, and its bundle is the .app
    // folder. A folder merely called MacOS, as in the last case, is treated like bin: the bundle
    // is the folder that holds the executable.
    for (const Case& c : {Case{"/T/Host.app/Contents/MacOS/Host", "/T/Host.app"},
                          Case{"/T/bin/tool", "/T/bin"}, Case{"/T/MacOS/x", "/T/MacOS"}}) {
        settings().mainExecutable = c.exe;
        EXPECT_EQ(mainExecutablePath(), c.exe);
        EXPECT_EQ(mainBundlePath(), c.bundle) << c.exe;
    }
}

TEST(Volumes, MountsTypesAndNames) {
    MountInfo root;
    ASSERT_EQ(mountOfPath("/", root), 0);
    EXPECT_EQ(root.mountPoint, "/");
    MountInfo proc;
    ASSERT_EQ(mountOfPath("/proc/self", proc), 0);
    EXPECT_EQ(proc.mountPoint, "/proc");
    EXPECT_EQ(proc.type, "proc");
    // Filled with marks beforehand, to show that a failed query returns the error number and
    // leaves the caller's record as it was.
    MountInfo untouched{"x", "y", "z"};
    EXPECT_EQ(mountOfPath("/no/such/path/here", untouched), ENOENT);
    EXPECT_EQ(untouched.mountPoint, "x");

    // Mount point and source are the same in every case, so the type alone decides, even with a
    // source that looks remote.
    struct Kind { const char* type; bool network; };
    for (const Kind& k : {Kind{"nfs4", true}, Kind{"cifs", true}, Kind{"smbfs", true}, Kind{"afpfs", true},
                          Kind{"fuse.sshfs", true}, Kind{"tmpfs", false}, Kind{"overlay", false},
                          Kind{"ext4", false}, Kind{"proc", false}})
        EXPECT_EQ(isNetworkFileSystem(MountInfo{"/m", "server:/share", k.type}), k.network) << k.type;

    EXPECT_EQ(volumeName("/"), "/");
    EXPECT_EQ(volumeName("/media/USB STICK"), "USB STICK");
    EXPECT_EQ(volumeName("/mnt/data/"), "data");
}
