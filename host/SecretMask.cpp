/*
 * Masks secrets by scanning the text rather than parsing it, so broken or cut-off markup still
 * yields output. maskSecrets runs maskElements twice, first over plain tags and then, on that
 * result, over escaped ones; the plain pass hands the inside of a tag to maskAttributes. The
 * functions share no state and return new strings.
 */
#include "host/SecretMask.h"

#include <algorithm>
#include <cctype>

namespace k3host {
namespace {

constexpr std::string_view kMask = "***";

// Works byte by byte and keeps the length, so an offset that maskElements finds in the lowered
// copy fits the original text too.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isSecretName(std::string_view name) {
    const std::string n = lower(name);
    return n.find("token") != std::string::npos || n.find("password") != std::string::npos;
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
}

// Masks the quoted values of secret attributes inside one start tag.
std::string maskAttributes(std::string_view tag) {
    std::string out;
    size_t i = 0;
    while (i < tag.size()) {
        if (!isNameChar(tag[i])) {
            out += tag[i++];
            continue;
        }
        const size_t nameStart = i;
        while (i < tag.size() && isNameChar(tag[i])) ++i;
        const std::string_view name = tag.substr(nameStart, i - nameStart);
        out += name;
        size_t j = i;
        while (j < tag.size() && std::isspace(static_cast<unsigned char>(tag[j]))) ++j;
        // Without "=" or an opening quote there is no value to mask; i still stands behind the
        // name, so the next rounds copy the rest.
        if (j >= tag.size() || tag[j] != '=') continue;
        ++j;
        while (j < tag.size() && std::isspace(static_cast<unsigned char>(tag[j]))) ++j;
        if (j >= tag.size() || (tag[j] != '"' && tag[j] != '\'')) continue;
        const char quote = tag[j];
        size_t close = tag.find(quote, j + 1);
        // With no closing quote the value runs to the end of the tag, and no quote is added to the
        // output.
        if (close == std::string_view::npos) close = tag.size();
        out += tag.substr(i, j + 1 - i);
        const std::string_view value = tag.substr(j + 1, close - j - 1);
        out += isSecretName(name) && !value.empty() ? kMask : value;
        if (close < tag.size()) out += quote;
        i = close + 1;
    }
    return out;
}

// One pass over the text with the markup's delimiters: "<" and ">", or their
// escaped forms.
std::string maskElements(std::string_view text, std::string_view open, std::string_view close) {
    const std::string lowered = lower(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t lt = text.find(open, pos);
        if (lt == std::string_view::npos) break;
        size_t nameEnd = lt + open.size();
        while (nameEnd < text.size() && isNameChar(text[nameEnd])) ++nameEnd;
        const std::string_view name = text.substr(lt + open.size(), nameEnd - lt - open.size());
        const size_t gt = name.empty() ? std::string_view::npos : text.find(close, nameEnd);
        // No name (an end tag, say) or no closing delimiter: copy up to nameEnd and scan on from
        // there. nameEnd lies past the opening delimiter, so the loop moves on.
        if (gt == std::string_view::npos) {
            out += text.substr(pos, nameEnd - pos);
            pos = nameEnd;
            continue;
        }
        out += text.substr(pos, nameEnd - pos);
        const std::string_view attributes = text.substr(nameEnd, gt - nameEnd);
        out += open.size() == 1 ? maskAttributes(attributes) : std::string(attributes);
        out += close;
        pos = gt + close.size();
        // A self-closing tag has no value. Otherwise "<accessToken>abc</accessToken>" becomes
        // "<accessToken>***</accessToken>": the scan resumes at the end tag, which is copied as it
        // stands. An empty value gets no mask.
        if (!isSecretName(name) || (!attributes.empty() && attributes.back() == '/')) continue;
        // The value runs to the element's end tag; cut short, to the next tag.
        size_t valueEnd = lowered.find(std::string(open) + "/" + lower(name), pos);
        if (valueEnd == std::string::npos) valueEnd = std::min(text.find(open, pos), text.size());
        if (valueEnd > pos) out += kMask;
        pos = valueEnd;
    }
    if (pos < text.size()) out += text.substr(pos);
    return out;
}

} // namespace

std::string maskSecrets(std::string_view text) {
    // A secret element or attribute name puts one of the words into the text, so a text without
    // them skips both passes.
    if (!isSecretName(text)) return std::string(text);
    return maskElements(maskElements(text, "<", ">"), "&lt;", "&gt;");
}

} // namespace k3host
