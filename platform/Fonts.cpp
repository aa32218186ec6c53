/*
 * Adds and removes font files in fontconfig's application set and keeps no list of its own: the
 * registered files are read back from fontconfig on each call. The three public functions hold one
 * mutex from that read to their return, so no two of them interleave between looking and changing.
 */
#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace k3platform::fonts {

namespace {
std::mutex g_lock;

// The caller holds g_lock. A font collection yields several patterns with one file name; the
// std::set folds them into one sorted entry.
std::set<std::string> registeredLocked() {
    std::set<std::string> files;
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file) {
            files.insert(reinterpret_cast<const char*>(file));
        }
    }
    return files;
}
} // namespace

bool registerForProcess(const std::vector<std::string>& files) {
    std::lock_guard lock(g_lock);
    std::set<std::string> present = registeredLocked();
    bool ok = true;
    for (const auto& file : files) {
        if (present.count(file)) {
            continue;
        }
        if (FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()))) {
            // Noted at once, so a path listed twice in files is added once.
            present.insert(file);
        } else {
            // A failure does not stop the loop: later files are still tried and earlier ones stay
            // registered.
            ok = false;
        }
    }
    return ok;
}

void unregisterForProcess(const std::vector<std::string>& files) {
    std::lock_guard lock(g_lock);
    std::set<std::string> present = registeredLocked();
    bool any = std::any_of(files.begin(), files.end(),
                           [&](const std::string& file) { return present.count(file) > 0; });
    if (!any) {
        return;
    }
    // fontconfig removes application fonts only all at once: clear, then add
    // back the ones that stay.
    FcConfigAppFontClear(nullptr);
    // present was read before the clear and is now the record of what to restore.
    for (const auto& file : present) {
        if (std::find(files.begin(), files.end(), file) == files.end()) {
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
        }
    }
}

std::vector<std::string> processFontFiles() {
    std::lock_guard lock(g_lock);
    std::set<std::string> present = registeredLocked();
    return {present.begin(), present.end()};
}

} // namespace k3platform::fonts
