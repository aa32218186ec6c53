/*
 * Decides which font names exist and estimates text size without reading glyph metrics. A name is
 * known if it is built in, was added at run time, or belongs to a font registered with fontconfig
 * for this process; Font::named relies on that check. Measuring counts code points and lines and
 * multiplies them by the font's advance and line height.
 */
#include "platform/Font.h"

#include "platform/Geometry.h"
#include "platform/Utf8.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace k3platform {
namespace {
std::mutex g_mutex;
std::set<std::string>& added() {
    static std::set<std::string> s;
    return s;
}

// Families (and full names) of the fonts registered for this process only.
bool isApplicationFont(const std::string& name) {
    FcConfig* config = FcConfigGetCurrent();
    if (!config) return false;
    FcFontSet* set = FcConfigGetFonts(config, FcSetApplication);
    if (!set) return false;
    for (int i = 0; i < set->nfont; ++i) {
        for (const char* object : {FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME}) {
            FcChar8* value = nullptr;
            // A pattern may hold several values of one property, such as a family name per
            // language; n steps through them until fontconfig reports no match. The strings belong
            // to the pattern and must not be freed.
            for (int n = 0; FcPatternGetString(set->fonts[i], object, n, &value) == FcResultMatch; ++n) {
                if (name == reinterpret_cast<const char*>(value)) return true;
            }
        }
    }
    return false;
}
} // namespace

std::vector<std::string> FontCatalog::builtIn() {
    return {Font::kSystemFontName, ".SystemFont-Bold", "Helvetica", "Helvetica-Bold", "Helvetica Neue",
            "Lucida Grande", "LucidaGrande", "Menlo", "Times", "Courier"};
}

bool FontCatalog::has(const std::string& name) {
    if (name.empty()) return false;
    const auto builtins = builtIn();
    if (std::find(builtins.begin(), builtins.end(), name) != builtins.end()) return true;
    {
        std::lock_guard lock(g_mutex);
        if (added().count(name)) return true;
    }
    return isApplicationFont(name);
}

void FontCatalog::add(const std::string& name) {
    std::lock_guard lock(g_mutex);
    added().insert(name);
}

void FontCatalog::remove(const std::string& name) {
    std::lock_guard lock(g_mutex);
    added().erase(name);
}

// Forgets only the names from add; built-in and fontconfig names stay known.
void FontCatalog::reset() {
    std::lock_guard lock(g_mutex);
    added().clear();
}

std::optional<Font> Font::named(const std::string& name, double size) {
    if (!FontCatalog::has(name)) return std::nullopt;
    return Font{name, size};
}

std::string Font::toString() const { return name + " " + formatNumber(pointSize); }

size_t codePointCount(const std::string& utf8) {
    size_t n = 0;
    for (size_t at = 0; at < utf8.size(); at += utf8CharacterLength(utf8, at)) ++n;
    return n;
}

TextSize measureText(const std::string& utf8, const Font& font) {
    TextSize size;
    // Starts at one because there is one more line than newlines: "ab\nabc" is 2 lines high and 3
    // advances wide, and an empty text is one line high with no width.
    size_t lines = 1;
    size_t widest = 0;
    size_t current = 0;
    for (size_t at = 0; at < utf8.size(); at += utf8CharacterLength(utf8, at)) {
        if (utf8[at] == '\n') {
            widest = std::max(widest, current);
            current = 0;
            ++lines;
        } else {
            ++current;
        }
    }
    // The last line has no newline to trigger the comparison, so it is compared here.
    widest = std::max(widest, current);
    size.width = static_cast<double>(widest) * font.advance();
    size.height = static_cast<double>(lines) * font.lineHeight();
    return size;
}

} // namespace k3platform
