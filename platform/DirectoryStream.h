// A folder read with the C library, closed however the reading ends: an
// allocation that fails part-way must not leave its descriptor open.
#pragma once

#include <dirent.h>

#include <memory>

namespace k3platform {

struct DirectoryCloser {
    void operator()(DIR* stream) const noexcept { ::closedir(stream); }
};

using DirectoryStream = std::unique_ptr<DIR, DirectoryCloser>;

inline DirectoryStream openDirectory(const char* path) { return DirectoryStream(::opendir(path)); }

} // namespace k3platform
