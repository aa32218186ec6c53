// Replacing a file whole, so that a crash or a failed write leaves either the
// old file or the new one: the content goes to a temporary file that mkstemp
// makes in the target's folder (never a name a planted symbolic link could
// stand at), which is synced, renamed over the target, and the folder synced.
// The target keeps its permission bits (and, where the process may, its owner);
// a new file gets 0666 less the process's umask. A write holds a lock on its
// temporary file while it runs; the next write of the same target removes the
// temporary files that writes cut short (their process ended) left behind.
#pragma once

#include <functional>
#include <string>

namespace k3platform {

// Writes the new content to the open temporary file; false abandons the replacement.
using FileContentWriter = std::function<bool(int fd)>;

// False, with the target untouched and no temporary left, when any step fails.
bool replaceFile(const std::string& path, const FileContentWriter& writeContent);
bool replaceFileWithContent(const std::string& path, const std::string& content);

// Writes all of the bytes to fd, retrying interrupted and short writes.
bool writeAllToFile(int fd, const char* data, size_t size);

} // namespace k3platform
