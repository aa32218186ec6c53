// Files that the module replaces whole (written files, replacing copies, XML
// documents, the sidebar's bookmarks): each replacement keeps the target's
// permission bits, never writes through a symbolic link put where its
// temporary file goes, and leaves no temporary file behind.
#include "TestProcesses.h"
#include "platform/AtomicFile.h"
#include "platform/Favorites.h"
#include "platform/Settings.h"
#include "utils/FileOperations.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using testsupport::modeOf;
using testsupport::readFile;
using testsupport::TempFolder;

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct FileReplacementTest : ::testing::Test {
    TempFolder temp;
    std::string T = temp.path();
    std::string savedConfig;
    bool hadConfig = false;

    void SetUp() override {
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) {
            hadConfig = true;
            savedConfig = v;
        }
        ::setenv("XDG_CONFIG_HOME", (T + "/config").c_str(), 1);
    }
    void TearDown() override {
        if (hadConfig) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        k3platform::resetSettings();
    }
};

struct Replacer {
    const char* what;
    std::string file;  // below the temporary folder
    std::function<bool(const std::string& path)> replace;
    std::string expected;  // the target's whole content afterwards
};

} // namespace

TEST_F(FileReplacementTest, EveryReplacementKeepsTheTargetsModeAndLeavesNothingAside) {
    std::ofstream(T + "/source.txt") << "copied";
    ::chmod((T + "/source.txt").c_str(), 0755);
    const Replacer replacers[] = {
        {"written file", "w/file.txt",
         [](const std::string& p) { return BrennUtils::FileUtils::CreateFileWithContentAtPath(p, "written"); },
         "written"},
        {"replacing copy", "c/file.txt",
         [this](const std::string& p) {
             return BrennUtils::FileUtils::CopyFileFromSourceToDestination(T + "/source.txt", p, true);
         },
         "copied"},
        {"XML document", "x/file.xml",
         [](const std::string& p) {
             BrennUtils::XMLParser parser;
             return parser.initWithXMLString("<r>1</r>") && parser.writeXMLToFilePathInUTF8(p);
         },
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>1</r>\n"},
        {"bookmarks", "config/gtk-3.0/bookmarks",
         [](const std::string&) {
             auto favorites = k3platform::FavoritesList::currentUser();
             return favorites && favorites->insertLast("file:///srv/assets", "Assets");
         },
         "file:///old\nfile:///srv/assets Assets\n"},
    };
    for (const Replacer& r : replacers) {
        const std::string path = T + "/" + r.file;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << (r.file.find("bookmarks") != std::string::npos ? "file:///old\n" : "old");
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        EXPECT_TRUE(r.replace(path)) << r.what;
        EXPECT_EQ(readFile(path), r.expected) << r.what;
        EXPECT_EQ(modeOf(path), 0600u) << r.what;
        EXPECT_EQ(namesIn(fs::path(path).parent_path()), std::vector<std::string>{fs::path(path).filename().string()})
            << r.what;
    }
}

// The bookmarks' temporary file used to have a name anyone could foresee.
TEST_F(FileReplacementTest, BookmarksNeverWriteThroughALinkAtAForeseeableName) {
    const std::string bookmarks = T + "/config/gtk-3.0/bookmarks";
    fs::create_directories(T + "/config/gtk-3.0");
    std::ofstream(bookmarks) << "file:///old\n";
    std::ofstream(T + "/victim") << "precious";
    for (const std::string& name : std::vector<std::string>{".tmp." + std::to_string(::getpid()), ".tmp", ".new", "~"})
        fs::create_symlink(T + "/victim", bookmarks + name);

    auto favorites = k3platform::FavoritesList::currentUser();
    ASSERT_TRUE(favorites);
    EXPECT_TRUE(favorites->insertLast("file:///srv/assets"));
    EXPECT_EQ(readFile(T + "/victim"), "precious");
    EXPECT_EQ(readFile(bookmarks), "file:///old\nfile:///srv/assets\n");
    EXPECT_TRUE(fs::is_symlink(bookmarks + ".tmp." + std::to_string(::getpid())));
}

// A link swapped in for the temporary file while it is written is never
// renamed into place: the target and what the link points to stay as they were.
TEST_F(FileReplacementTest, ALinkSwappedInForTheTemporaryFileIsNotRenamedIntoPlace) {
    const std::string target = T + "/target";
    std::ofstream(target) << "old";
    std::ofstream(T + "/victim") << "precious";
    const bool replaced = k3platform::replaceFile(target, [&](int fd) {
        for (const std::string& name : namesIn(T)) {
            if (name.rfind("target.", 0) != 0) continue;
            fs::remove(T + "/" + name);
            fs::create_symlink(T + "/victim", T + "/" + name);
        }
        return k3platform::writeAllToFile(fd, "new", 3);
    });
    EXPECT_FALSE(replaced);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(readFile(T + "/victim"), "precious");
    EXPECT_EQ(namesIn(T), (std::vector<std::string>{"target", "victim"}));

    // A new file gets the usual mode of the process, a failing writer changes nothing.
    EXPECT_TRUE(k3platform::replaceFileWithContent(T + "/fresh", "x"));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(modeOf(T + "/fresh"), 0666u & ~mask);
    EXPECT_FALSE(k3platform::replaceFile(target, [](int) { return false; }));
    EXPECT_EQ(readFile(target), "old");
    EXPECT_FALSE(k3platform::replaceFileWithContent(T + "/target/under", "x"));
    EXPECT_EQ(namesIn(T), (std::vector<std::string>{"fresh", "target", "victim"}));
}

// A write whose process ended in the middle leaves its temporary file; the
// next write of the same target removes those, but neither the temporary of a
// write still under way nor other files beside the target.
TEST_F(FileReplacementTest, TheNextWriteRemovesTheTemporariesOfInterruptedWrites) {
    const std::string target = T + "/bookmarks";
    std::ofstream(target) << "old";
    std::ofstream(T + "/bookmarks.backup") << "mine";
    for (int i = 0; i < 3; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            k3platform::replaceFile(target, [](int fd) {
                k3platform::writeAllToFile(fd, "partial", 7);
                ::_exit(0);  // as a kill would end it
                return true;
            });
            ::_exit(1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each write removed what the one before it left.
    EXPECT_EQ(namesIn(T).size(), 3u) << "the target, the other file and the last write's temporary";

    // Another write is under way meanwhile, its temporary file open.
    std::promise<void> inside, goOn;
    std::thread writer([&] {
        const bool replaced = k3platform::replaceFile(target, [&](int fd) {
            inside.set_value();
            goOn.get_future().wait();
            return k3platform::writeAllToFile(fd, "last", 4);
        });
        EXPECT_TRUE(replaced);
    });
    inside.get_future().wait();
    EXPECT_TRUE(k3platform::replaceFileWithContent(target, "next"));
    EXPECT_EQ(readFile(target), "next");
    const auto names = namesIn(T);
    EXPECT_EQ(names.size(), 3u) << "the target, the other file and the open temporary";
    goOn.set_value();
    writer.join();
    EXPECT_EQ(readFile(target), "last");
    EXPECT_EQ(namesIn(T), (std::vector<std::string>{"bookmarks", "bookmarks.backup"}));
}
