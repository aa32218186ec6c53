/*
 * Runs the file helpers against real files in a temporary folder and compares results, file
 * contents and exact log lines. Helpers that start a system tool are pointed at a small script
 * through the platform settings, and the arguments the script received are read back. Hidden flags
 * and opened folders are looked up in the platform layer. Those settings and records are shared by
 * the whole process, so the fixture resets them after each test. Many cases check a failure as
 * well as a success, including what the call leaves untouched.
 */
#include "utils/FileOperations.h"

#include "RecordingLogger.h"
#include "TestProcesses.h"
#include "platform/FileFlags.h"
#include "platform/Settings.h"
#include "platform/Workspace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace BrennUtils::FileUtils;
using testsupport::RecordingLogger;
using testsupport::modeOf;
using testsupport::readFile;
using testsupport::TempFolder;

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
    // Creates missing parents, so a test can name a deep path directly.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary: it is closed at the end of this statement, so the bytes are in
    // the file before the helper under test reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Members are initialised in the order declared, so temp has to stay above T, which takes its
// path.
struct FileOperationsTest : ::testing::Test {
    TempFolder temp;
    RecordingLogger logger;
    std::string T = temp.path();

    // These three hold state outside the fixture; without the resets a fake tool path or an opened
    // folder would leak into the next test.
    void TearDown() override {
        k3platform::resetSettings();
        k3platform::Workspace::reset();
        k3platform::FileFlags::reset();
    }
    // The script's text is the body given here; its exit status plays the part of the real tool's
    // result.
    std::string fakeTool(const std::string& name, const std::string& body) {
        return testsupport::writeFakeTool(temp, name, body);
    }
    // The arguments recorded by the fake tool of that name, each followed by a newline.
    std::string toolArguments(const std::string& name) { return testsupport::fakeToolArguments(temp, name); }
};

TEST_F(FileOperationsTest, ListingFolders) {
    // The names probe the extension match: ".txt" is a hidden file without an extension, and
    // "a.TXT" differs from "txt" in case. Neither may match.
    writeFile(T + "/a.txt", "a");
    writeFile(T + "/.txt", "");
    writeFile(T + "/a.TXT", "");
    writeFile(T + "/sub/b.txt", "b");
    // The extension works with or without its dot. Without a filter, the flat listing leaves the
    // folder "sub" out, while the recursive one lists it along with its contents.
    struct Row {
        bool withExtension;
        std::string extension;
        bool recursive;
        std::vector<std::string> expected;
    } rows[] = {
        {true, "txt", false, {T + "/a.txt"}},
        {true, ".txt", true, {T + "/a.txt", T + "/sub/b.txt"}},
        {false, "", false, {T + "/.txt", T + "/a.TXT", T + "/a.txt"}},
        {false, "", true, {T + "/.txt", T + "/a.TXT", T + "/a.txt", T + "/sub", T + "/sub/b.txt"}},
    };
    for (const auto& row : rows) {
        // A prior entry shows whether the helper appends or clears.
        std::vector<std::string> paths{"seed"};
        bool ok = row.withExtension ? GetFilePathsWithExtensionAtPath(T, row.extension, paths, row.recursive)
                                    : GetFilePathsAtPath(T, paths, row.recursive);
        EXPECT_TRUE(ok);
        ASSERT_FALSE(paths.empty());
        EXPECT_EQ(paths.front(), "seed") << "the list is appended to";
        paths.erase(paths.begin());
        // Folders are read in no fixed order, so the rest is sorted by byte value: "." comes
        // before letters and "T" before "t".
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, row.expected) << row.extension << " recursive " << row.recursive;
    }
    std::vector<std::string> paths{"seed"};
    // A missing folder counts as an empty one: success, with nothing added.
    EXPECT_TRUE(GetFilePathsAtPath(T + "/missing", paths, true));
    EXPECT_EQ(paths, std::vector<std::string>{"seed"});
}

TEST_F(FileOperationsTest, DeletingFilesAndFolders) {
    writeFile(T + "/sub/b.txt", "b");
    writeFile(T + "/plain.txt", "p");
    std::vector<std::string> unused;
    // Without the recursive flag a folder with contents is refused and stays whole, and here the
    // refusal logs nothing.
    EXPECT_FALSE(DeleteDirectoryAtPath(T + "/sub", unused, false, false, &logger, true));
    EXPECT_TRUE(logger.lines.empty());
    EXPECT_TRUE(std::filesystem::exists(T + "/sub/b.txt"));

    EXPECT_TRUE(DeleteDirectoryAtPath(T + "/sub", unused, true, false, &logger, true));
    EXPECT_EQ(logger.lines, std::vector<std::string>{"30 FileUtils: Successfully deleted directory from path: " + T +
                                                     "/sub. Recursive: 1"});
    EXPECT_FALSE(std::filesystem::exists(T + "/sub"));
    EXPECT_TRUE(DeleteDirectoryAtPath(T + "/plain.txt", unused, false)) << "a plain file is removed";
    EXPECT_FALSE(std::filesystem::exists(T + "/plain.txt"));
    EXPECT_FALSE(DeleteDirectoryAtPath("", unused, true));

    logger.lines.clear();
    // Unlike DeleteFileAtPath below, deleting a folder that is not there is a failure.
    EXPECT_FALSE(DeleteDirectoryAtPath(T + "/gone", unused, true, false, &logger));
    ASSERT_EQ(logger.lines.size(), 1u);
    // Only the start is compared, as the rest is the error's own text. rfind with position 0 is a
    // starts-with test.
    EXPECT_EQ(logger.lines[0].rfind("40 FileUtils: Failed to remove file. Error: ", 0), 0u) << logger.lines[0];

    // A link is removed, never followed.
    writeFile(T + "/kept/inside.txt", "k");
    std::filesystem::create_directory_symlink(T + "/kept", T + "/link");
    EXPECT_FALSE(DeleteDirectoryAtPath(T + "/link", unused, false)) << "the link's folder is not empty";
    EXPECT_TRUE(DeleteDirectoryAtPath(T + "/link", unused, true));
    // symlink_status looks at the link itself; a plain exists would follow it and could not tell a
    // removed link from a dangling one.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(T + "/link")));
    EXPECT_TRUE(std::filesystem::exists(T + "/kept/inside.txt"));

    // Nothing to delete counts as deleted.
    EXPECT_TRUE(DeleteFileAtPath(T + "/nothing"));
    writeFile(T + "/f", "x");
    EXPECT_TRUE(DeleteFileAtPath(T + "/f"));
    EXPECT_FALSE(std::filesystem::exists(T + "/f"));
    writeFile(T + "/full/x", "x");
    EXPECT_FALSE(DeleteFileAtPath(T + "/full")) << "only empty folders";
}

TEST_F(FileOperationsTest, CopyingFilesAndFolders) {
    writeFile(T + "/a.txt", "new");
    // Neither "n" nor "n/d" exists yet, so the copy has to create both.
    const std::string destination = T + "/n/d/c.txt";
    EXPECT_TRUE(CopyFileFromSourceToDestination(T + "/a.txt", destination, false, false, false, &logger));
    EXPECT_EQ(readFile(destination), "new") << "missing parents are created";

    writeFile(destination, "old");
    // The first flag allows overwriting. When it is false an existing destination is an error, and
    // the old content stays.
    EXPECT_FALSE(CopyFileFromSourceToDestination(T + "/a.txt", destination, false, false, false, &logger));
    EXPECT_EQ(logger.lines, std::vector<std::string>{"50 FileUtils: Error Failed to copy src file '" + T +
                                                     "/a.txt' to dst file '" + destination + "'."});
    EXPECT_EQ(readFile(destination), "old");
    EXPECT_TRUE(CopyFileFromSourceToDestination(T + "/a.txt", destination, true, false, false, &logger));
    EXPECT_EQ(readFile(destination), "new");

    // A failed overwrite leaves the old file as it was.
    EXPECT_FALSE(CopyFileFromSourceToDestination(T + "/a.txt/x", destination, true, false, false, &logger));
    EXPECT_EQ(readFile(destination), "new");

    writeFile(T + "/tree/one/two.txt", "2");
    EXPECT_TRUE(CopyFileFromSourceToDestination(T + "/tree", T + "/copy", false, false, false));
    EXPECT_EQ(readFile(T + "/copy/one/two.txt"), "2");
    // Even with overwriting allowed, a folder copy needs a destination that does not exist;
    // merging is the copy tool's task in the next test.
    EXPECT_FALSE(CopyFileFromSourceToDestination(T + "/tree", T + "/copy", true, false, false))
        << "a folder is not copied onto an existing folder";

    // A folder with contents cannot be cleared away for a file, so the overwrite stops at that
    // step and logs its own message instead of the copy error.
    writeFile(T + "/busy/inner", "i");
    logger.lines.clear();
    EXPECT_FALSE(CopyFileFromSourceToDestination(T + "/a.txt", T + "/busy", true, false, false, &logger));
    EXPECT_EQ(logger.lines, std::vector<std::string>{"50 FileUtils: Unable to delete destination file '" + T +
                                                     "/busy'."});
}

TEST_F(FileOperationsTest, CopyToolMergesFolders) {
    writeFile(T + "/src/x", "x");
    // A tool that cannot be started makes the copy fail.
    k3platform::settings().copyToolPath = T + "/absent-tool";
    EXPECT_FALSE(utilCopySrcFolderToDstFolder(T + "/src", T + "/dst"));

    // This script succeeds without copying anything, so the results show what the helper decides
    // by itself. A missing source fails although the tool would have reported success.
    k3platform::settings().copyToolPath = fakeTool("ditto", "exit 0");
    EXPECT_FALSE(utilCopySrcFolderToDstFolder(T + "/missing", T + "/dst"));
    EXPECT_TRUE(utilCopySrcFolderToDstFolder(T + "/src", T + "/dst"));
    // Source comes before destination, and the option before both.
    EXPECT_EQ(toolArguments("ditto"), "--noqtn\n" + T + "/src\n" + T + "/dst\n");

    // Any non-zero exit status of the tool, here 3, has to come back as false.
    k3platform::settings().copyToolPath = fakeTool("failing", "exit 3");
    EXPECT_FALSE(utilCopySrcFolderToDstFolder(T + "/src", T + "/dst"));
}

TEST_F(FileOperationsTest, ReadingTextAndBytes) {
    // Files starting with a UTF-16 byte order mark are converted to UTF-8, and others are returned
    // byte for byte. In the big-endian row the pair D83D DE00 is one character, U+1F600, which
    // becomes the four bytes F0 9F 98 80. Rows with zero bytes give their length, since a plain
    // literal would end at the first zero.
    struct Row {
        std::string bytes;
        bool ok;
        std::string text;
    } rows[] = {
        {"plain \xC3\xA9", true, "plain \xC3\xA9"},
        {std::string("\xFF\xFE\x68\x00\xE9\x00", 6), true, "h\xC3\xA9"},
        {std::string("\xFE\xFF\x00\x68\xD8\x3D\xDE\x00", 8), true, "h\xF0\x9F\x98\x80"},
        {std::string("\xFF\xFE\x68", 3), false, ""},            // odd length
        {std::string("\xFF\xFE\x00\xDC", 4), false, ""},        // lone low surrogate
        {"", true, ""},
    };
    int i = 0;
    for (const auto& row : rows) {
        // The counter moves on here, so failure messages number the rows from 1.
        const std::string path = T + "/text" + std::to_string(i++);
        writeFile(path, row.bytes);
        std::string text = "untouched";
        EXPECT_EQ(LoadContentOfFileAtPath(path, text), row.ok) << i;
        // Malformed input must not leave half-converted text: the output changes only on success.
        EXPECT_EQ(text, row.ok ? row.text : "untouched") << i;
    }
    std::string text;
    // A folder cannot be read as text, even though the path exists.
    EXPECT_FALSE(LoadContentOfFileAtPath(T, text));
    EXPECT_FALSE(LoadContentOfFileAtPath(T + "/missing", text));

    writeFile(T + "/bytes", "abcdef");
    writeFile(T + "/empty", "");
    std::vector<char> bytes{'z'};
    // The number is an upper limit: 3 gives "abc", and 100 gives all six bytes without an error.
    // The old content is replaced, not appended to.
    EXPECT_TRUE(LoadContentOfFileAtPath(T + "/bytes", 3, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
    EXPECT_TRUE(LoadContentOfFileAtPath(T + "/bytes", 100, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");
    EXPECT_TRUE(LoadContentOfFileAtPath(T + "/empty", 100, bytes));
    EXPECT_TRUE(bytes.empty());
    bytes = {'z'};
    // The byte version differs from the text version here: on failure the output is empty, not
    // untouched.
    EXPECT_FALSE(LoadContentOfFileAtPath(T + "/missing", 100, bytes));
    EXPECT_TRUE(bytes.empty()) << "emptied first";
}

TEST_F(FileOperationsTest, CreatingFoldersWithTheAncestorsAttributes) {
    // Read before anything is created, because the log must name the owner and group of the
    // nearest existing ancestor, which is T.
    struct stat parent{};
    ASSERT_EQ(::stat(T.c_str(), &parent), 0);
    // Both "p" and "p/q" are missing, so the helper has to walk up two levels to find T.
    EXPECT_TRUE(CreateDirectoryAtPathEx(T + "/p/q", &logger, true));
    EXPECT_EQ(logger.lines, (std::vector<std::string>{
                                "30 FileUtils:  shouldSetPermission is true, parent folder found  =  " + T + " ",
                                "30 FileUtils: shouldSetPermission is true,owner =" + std::to_string(parent.st_uid) +
                                    ",group =" + std::to_string(parent.st_gid)}));
    // The mode applies to each folder created on the way, not just to the last.
    EXPECT_EQ(modeOf(T + "/p"), 0775u);
    EXPECT_EQ(modeOf(T + "/p/q"), 0775u);
    EXPECT_TRUE(CreateDirectoryAtPath(T + "/p/q")) << "an existing folder counts as created";

    writeFile(T + "/a.txt", "a");
    logger.lines.clear();
    // The parent is a plain file, so the folder cannot be made. With the flag off, the lines about
    // the ancestor are absent and only the error is logged.
    EXPECT_FALSE(CreateDirectoryAtPathEx(T + "/a.txt/x", &logger, false));
    EXPECT_EQ(logger.lines, std::vector<std::string>{"50 FileUtils: Failed to create directory at path ex " + T +
                                                     "/a.txt/x "});
    EXPECT_FALSE(CreateDirectoryAtPathEx(T + "/a.txt", nullptr, false)) << "a file is in the way";
}

TEST_F(FileOperationsTest, WritingRenamingModesAndFlags) {
    // The length of 7 keeps the zero byte and what follows it; the write must go by size and not
    // stop at the zero.
    EXPECT_TRUE(CreateFileWithContentAtPath(T + "/w.txt", std::string("one\0two", 7)));
    EXPECT_EQ(readFile(T + "/w.txt"), std::string("one\0two", 7));
    EXPECT_TRUE(CreateFileWithContentAtPath(T + "/w.txt", "replaced"));
    EXPECT_EQ(readFile(T + "/w.txt"), "replaced");
    EXPECT_FALSE(CreateFileWithContentAtPath("", "x"));
    EXPECT_FALSE(CreateFileWithContentAtPath(T + "/w.txt/under", "x"));
    std::vector<std::string> all;
    // Listing the whole folder would reveal a temporary file left by the writes, whether they
    // succeeded or failed.
    GetFilePathsAtPath(T, all, true);
    EXPECT_EQ(all, std::vector<std::string>{T + "/w.txt"}) << "nothing left aside";

    EXPECT_TRUE(RenamePathToPath(T + "/w.txt", T + "/r.txt"));
    // The first rename has moved the source away, so the same call now fails with error 2, which
    // the log gives as number and text.
    EXPECT_FALSE(RenamePathToPath(T + "/w.txt", T + "/r.txt", false, &logger));
    EXPECT_EQ(logger.lines, std::vector<std::string>{"50 FileUtils: Failed to rename Error code (2:No such file or "
                                                     "directory) the directory from " + T + "/w.txt to " + T +
                                                     "/r.txt."});

    // The leading zero makes this octal: read and write for the owner, read for the group.
    EXPECT_TRUE(SetMode(T + "/r.txt", 0640));
    EXPECT_EQ(modeOf(T + "/r.txt"), 0640u);
    EXPECT_FALSE(SetMode(T + "/missing", 0640));
    EXPECT_TRUE(FlushFileBuffers(T + "/r.txt"));

    std::filesystem::create_directories(T + "/shown");
    unsigned flags = 0;
    EXPECT_TRUE(HideDirectoryAtPath(T + "/shown"));
    ASSERT_TRUE(k3platform::FileFlags::get(T + "/shown", flags));
    // Compared as a whole, so no other flag may have been set along with the hidden one.
    EXPECT_EQ(flags, k3platform::kHiddenFlag);
    // The path is given with a trailing slash but read back without it; both have to reach the
    // same folder's flags.
    EXPECT_TRUE(UnHideDirectoryAtPath(T + "/shown/"));
    k3platform::FileFlags::get(T + "/shown", flags);
    EXPECT_EQ(flags, 0u);

    logger.lines.clear();
    // A plain file is refused just like a missing folder, and hiding logs the same line as
    // opening.
    EXPECT_FALSE(HideDirectoryAtPath(T + "/r.txt", &logger));
    EXPECT_FALSE(OpenDirectoryAtPath(T + "/none", &logger));
    EXPECT_EQ(logger.lines, (std::vector<std::string>{
                                "40 FileUtils: Directory to open not present at location '" + T + "/r.txt'",
                                "40 FileUtils: Directory to open not present at location '" + T + "/none'"}));
    EXPECT_TRUE(OpenDirectoryAtPath(T + "/shown"));
    // Only the successful call may have reached the workspace, and the path arrives as a file URL.
    EXPECT_EQ(k3platform::Workspace::openedURLs(), std::vector<std::string>{"file://" + T + "/shown"});
}

TEST_F(FileOperationsTest, DiskImagesThroughTheTool) {
    const std::string image = T + "/Package.dmg";
    // The list of mounted images holds decoys: an entry that is no dictionary, a different image,
    // and an entity without a mount point. The wanted path is spelled with "/./", so it matches
    // only after both paths are brought to the same form.
    const std::string info = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>images</key><array>
<string>not a dictionary</string>
<dict><key>image-path</key><string>/other.dmg</string>
 <key>system-entities</key><array><dict><key>mount-point</key><string>/Volumes/Other</string></dict></array></dict>
<dict><key>image-path</key><string>)" + T + R"(/./Package.dmg</string>
 <key>system-entities</key><array><dict><key>content-hint</key><string>x</string></dict>
 <dict><key>mount-point</key><string>/Volumes/Package 1</string></dict></array></dict>
</array></dict></plist>)";
    // The rows cover four outcomes: the attach works; it fails but the list shows the image as
    // mounted; it fails and so does the list command; it fails and the list is unreadable. The
    // second still succeeds, with mountedNow false because this call mounted nothing. The last
    // logs only the first note, not the one about the missing location.
    struct Row {
        std::string body;
        bool ok;
        std::string mountedAt;
        bool mountedNow;
        std::vector<std::string> lines;
    } rows[] = {
        {"exit 0", true, "/mnt/here", true, {}},
        {"[ \"$1\" = info ] && cat <<'EOF'\n" + info + "\nEOF\n[ \"$1\" = info ] && exit 0\nexit 1", true,
         "/Volumes/Package 1", false,
         {"50 FileUtils: NOTE Failed to mount the package dmg. checking if already mounted..."}},
        {"exit 1", false, "", false,
         {"50 FileUtils: NOTE Failed to mount the package dmg. checking if already mounted...",
          "50 FileUtils: Error Failed to find the already mounted location ...."}},
        {"[ \"$1\" = info ] && echo 'not a plist' && exit 0\nexit 1", false, "", false,
         {"50 FileUtils: NOTE Failed to mount the package dmg. checking if already mounted..."}},
    };
    int i = 0;
    for (const auto& row : rows) {
        // A separate name for each row keeps the recorded arguments apart.
        const std::string name = "hdiutil" + std::to_string(i++);
        k3platform::settings().diskImageToolPath = fakeTool(name, row.body);
        logger.lines.clear();
        // The stale value shows that a failed mount clears the output: the failing rows expect "".
        std::string mountPoint = "/mnt/here", mountedAt = "stale";
        bool mountedNow = false;
        EXPECT_EQ(MountDmgAtPath(image, mountPoint, mountedAt, false, mountedNow, &logger), row.ok) << i;
        EXPECT_EQ(mountedAt, row.mountedAt) << i;
        EXPECT_EQ(mountedNow, row.mountedNow) << i;
        EXPECT_EQ(logger.lines, row.lines) << i;
        // Only the beginning is compared, since a failed attach is followed by a second run of the
        // tool.
        EXPECT_EQ(toolArguments(name).rfind("attach\n" + image +
                                                "\n-noverify\n-noautoopen\n-nobrowse\n-noautofsck\n-readonly\n"
                                                "-quiet\n-mountpoint\n/mnt/here\n",
                                            0),
                  0u)
            << i;
    }

    k3platform::settings().diskImageToolPath = fakeTool("detach-ok", "exit 0");
    EXPECT_TRUE(UnmountDmgAtPath("/Volumes/Package 1"));
    // The mount point contains a space and must still arrive as one argument.
    EXPECT_EQ(toolArguments("detach-ok"), "detach\n/Volumes/Package 1\n-quiet\n");
    k3platform::settings().diskImageToolPath = fakeTool("detach-bad", "exit 1");
    logger.lines.clear();
    EXPECT_FALSE(UnmountDmgAtPath("/Volumes/Package 1", &logger));
    EXPECT_EQ(logger.lines, std::vector<std::string>{"50 FileUtils: Error Failed to unmount"});
    // A missing tool counts as a failed unmount, just like a bad exit status.
    k3platform::settings().diskImageToolPath = T + "/no-tool";
    EXPECT_FALSE(UnmountDmgAtPath("/Volumes/Package 1"));
}

TEST_F(FileOperationsTest, ApplicationVersionFromInfoPlist) {
    writeFile(T + "/Good.app/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key>"
              "<string>2.4.1</string></dict></plist>");
    // Has a CFBundleVersion but not the short version string; the helper must not fall back to it.
    writeFile(T + "/NoKey.app/Contents/Info.plist",
              "<plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>9</string></dict></plist>");
    writeFile(T + "/Broken.app/Contents/Info.plist", "<plist><dict><key>");
    std::string version = "untouched";
    // The trailing slash on the bundle path must not disturb the lookup of Contents/Info.plist.
    EXPECT_TRUE(getApplicationVersion(T + "/Good.app/", version));
    EXPECT_EQ(version, "2.4.1");
    version = "untouched";
    // A missing key, broken XML and a missing bundle end alike: false, with the caller's string
    // unchanged.
    for (const char* app : {"/NoKey.app", "/Broken.app", "/Missing.app"}) {
        EXPECT_FALSE(getApplicationVersion(T + app, version)) << app;
        EXPECT_EQ(version, "untouched");
    }
}

} // namespace
