// The workspace: opening URLs and documents with their default handlers. Every
// open is recorded; only when the platform settings say so (openUrlsForReal) is
// it handed to xdg-open, as one argument, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace k3platform {

class Workspace {
public:
    // Opens a URL with the default handler; the answer is the handler's (true
    // when only recorded).
    static bool openURL(const std::string& url);
    // Shows a folder or opens a document (recorded as its "file://" URL).
    static bool openFile(const std::string& path);
    // "file://" followed by the percent-encoded absolute path.
    static std::string fileURL(const std::string& path);

    // The inverse of fileURL: the decoded path of a "file://" URL; empty for
    // any other URL or a malformed escape.
    static std::string pathFromFileURL(const std::string& url);

    // A custom icon for a file or folder, recorded (the file managers here have
    // no such attribute); false when the file does not exist.
    static bool setIconForFile(const std::string& imagePath, const std::string& path);
    // The image recorded for that path; empty when none.
    static std::string iconForFile(const std::string& path);

    static std::vector<std::string> openedURLs();
    // Forgets the opened URLs and the recorded icons.
    static void reset();
};

} // namespace k3platform
