#include "utils/StringUtils.h"

#include "platform/Utf8.h"
#include "utils/BrennLog.h"

#include <boost/regex.hpp>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <uuid/uuid.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace StringUtils {
namespace {
const char kComponent[] = "StringUtils";

BrennUtils::IUtilsLogger* asLogger(void* logger) {
    return static_cast<BrennUtils::IUtilsLogger*>(logger);
}

long long readDecimal(const std::string& text) {
    // strtoll rather than atoll: atoll is undefined on overflow, strtoll clamps.
    return std::strtoll(text.c_str(), nullptr, 10);
}

int clampToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool startsWithHexPrefix(const std::string& text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Hex digits right after "0x", up to the first other character; none gives 0.
unsigned long long readHexAfterPrefix(const std::string& text) {
    const char* digits = text.c_str() + 2;
    if (!std::isxdigit(static_cast<unsigned char>(*digits))) return 0;
    return std::strtoull(digits, nullptr, 16);
}

boost::regex compile(const std::string& pattern, bool caseSensitive) {
    return boost::regex(pattern, caseSensitive ? boost::regex_constants::perl
                                               : boost::regex_constants::perl |
                                                     boost::regex_constants::icase);
}
} // namespace

// --- numbers and addresses ----------------------------------------------------

bool IntToNativeString(int value, std::string& out, void*) {
    out = std::to_string(value);
    return true;
}

std::string IntToNativeString(int value) { return std::to_string(value); }

bool LongToNativeString(long long value, std::string& out) {
    out = std::to_string(value);
    return true;
}

std::string IntToUTF8(int value) { return std::to_string(value); }
std::string LongToUTF8(long long value) { return std::to_string(value); }

bool DoubleToNativeString(double value, std::string& out) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    out = buffer;
    return true;
}

int NativeStringToInt(const std::string& text, void*) { return clampToInt(readDecimal(text)); }
int UTF8ToInt(const std::string& text, void* logger) { return NativeStringToInt(text, logger); }
long long UTF8ToLong(const std::string& text, void*) { return readDecimal(text); }

long long NativeStringToLong(const std::string& text, void*) {
    if (text.empty()) return 0;
    if (startsWithHexPrefix(text)) return static_cast<long long>(readHexAfterPrefix(text));
    return readDecimal(text);
}

bool PtrToNativeStr(const void* address, std::string& out, void*) {
    // Written by hand: glibc's "%p" gives "(nil)" for null.
    char buffer[2 + 2 * sizeof(uintptr_t) + 1];
    std::snprintf(buffer, sizeof buffer, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(address));
    out = buffer;
    return true;
}

void* NativeStrToPtr(const std::string& text, void*) {
    unsigned long long value = startsWithHexPrefix(text)
                                   ? readHexAfterPrefix(text)
                                   : static_cast<unsigned long long>(readDecimal(text));
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

bool GUIDString(std::string& out) {
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    out = text;
    return true;
}

// --- text conversions -----------------------------------------------------------

bool NativeToUTF8(const char* text, std::string& out, void*) {
    if (!text) return false;
    out = text;
    return true;
}

bool UTF8ToNative(const char* text, std::string& out, void*) {
    out = text ? text : "";
    return true;
}

bool NativeToUTF8(const std::string& text, std::string& out, void*) {
    out = text;
    return true;
}

bool UTF8ToNative(const std::string& text, std::string& out, void*) {
    out = text;
    return true;
}

std::string NativeToUTF8(const std::string& text, void*) { return text; }
std::string UTF8ToNative(const std::string& text, void*) { return text; }

size_t UTF8SequenceAt(const std::string& text, size_t pos, uint32_t& codePoint) {
    return k3platform::utf8SequenceAt(text, pos, codePoint);
}

bool IsValidUTF8(const std::string& text) {
    uint32_t cp = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t length = UTF8SequenceAt(text, pos, cp);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

bool UTF8ToNFCNative(const std::string& text, std::string& out, void*) {
    if (!IsValidUTF8(text)) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return false;
    icu::UnicodeString normal = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return false;
    std::string result;
    normal.toUTF8String(result);
    out = result;
    return true;
}

bool UTF8ToNFCNative(const char* text, std::string& out, void* logger) {
    if (!text) return false;
    return UTF8ToNFCNative(std::string(text), out, logger);
}

// --- search, replace, split, lists ------------------------------------------------

void Replace(std::string& text, const std::string& search, const std::string& replacement) {
    text = StringFindAndReplace(std::move(text), search, replacement);
}

int SplitStrings(std::vector<std::string>& out, const std::string& text,
                 const std::string& delimiter) {
    out.clear();
    if (text.empty()) return 0;
    if (delimiter.empty()) {
        out.push_back(text);
        return 1;
    }
    std::string::size_type start = 0, at;
    while ((at = text.find(delimiter, start)) != std::string::npos) {
        out.push_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    out.push_back(text.substr(start));
    return static_cast<int>(out.size());
}

int SplitStrings(std::vector<std::string>& out, const std::string& text,
                 const std::vector<std::string>& delimiters) {
    const auto before = out.size();
    out.push_back(text);
    bool appended = true;
    while (appended) {
        appended = false;
        const std::string copy = out.back();
        for (const std::string& delimiter : delimiters) {
            if (delimiter.empty()) continue;
            auto at = copy.find(delimiter);
            if (at == std::string::npos) continue;
            out.back() = copy.substr(0, at);
            std::string rest = copy.substr(at + delimiter.size());
            if (!rest.empty()) {
                out.push_back(std::move(rest));
                appended = true;
                break;
            }
        }
    }
    return static_cast<int>(out.size() - before);
}

std::string CombineStrings(const std::vector<std::string>& list, const std::string& separator) {
    std::string result;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) result += separator;
        result += list[i];
    }
    return result;
}

std::string Trim(const std::string& text, const std::string& set) {
    auto first = text.find_first_not_of(set);
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

std::string& AppendQuotedString(std::string& list, const std::string& value) {
    if (!list.empty()) list += ",";
    list += "'";
    list += StringFindAndReplace(value, std::string("'"), std::string("''"));
    list += "'";
    return list;
}

std::string ToLower(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string ToUpper(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

bool IsMultiByte(const std::wstring& text) {
    for (wchar_t c : text)
        if (static_cast<uint32_t>(c) >= 256) return true;
    return false;
}

// --- Base64 and GUIDs --------------------------------------------------------------

bool EncodeDataInBase64(const unsigned char* bytes, int length, std::string& out, void* logger) {
    if (!bytes || length <= 0) {
        BrennUtils::brennLog(asLogger(logger), 40, kComponent,
                             "Invalid arguments to utilEncodeDataInBase64.");
        return false;
    }
    Base64Encode(bytes, bytes + length, std::back_inserter(out));
    return true;
}

namespace {
// Decodes up to the NUL into `decoded`; false after the right log line.
bool decodeChecked(const char* text, int length, std::string& decoded, void* logger) {
    if (!text || length <= 0) {
        BrennUtils::brennLog(asLogger(logger), 40, kComponent,
                             "Invalid arguments to utilDecodeBase64Data.");
        return false;
    }
    bool ok = false;
    Base64Decode(text, text + std::strlen(text), std::back_inserter(decoded), ok);
    if (!ok) {
        BrennUtils::brennLog(asLogger(logger), 40, kComponent, "Failed to decode from base 64.");
        return false;
    }
    return true;
}
} // namespace

bool DecodeBase64Data(const char* text, int length, std::string& out, void* logger) {
    std::string decoded;
    if (!decodeChecked(text, length, decoded, logger)) return false;
    out = std::move(decoded);
    return true;
}

bool DecodeBase64Data(const char* text, int length, unsigned char** bytes, int& count,
                      void* logger) {
    std::string decoded;
    if (!decodeChecked(text, length, decoded, logger)) return false;
    if (decoded.size() > static_cast<std::size_t>(INT_MAX)) return false;
    count = static_cast<int>(decoded.size());
    if (bytes && count > 0) {
        *bytes = new unsigned char[count];
        std::memcpy(*bytes, decoded.data(), decoded.size());
    }
    return true;
}

bool GUIDToBase64(std::string& text, void* logger) {
    std::string hex;
    for (char c : text)
        if (c != '{' && c != '}' && c != '-') hex += c;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        std::string pair = hex.substr(i, 2);
        bytes += static_cast<char>(std::strtol(pair.c_str(), nullptr, 16) & 0xFF);
    }
    if (bytes.empty()) {
        // The first line goes to the library's hook, as the encoder itself logs it.
        BrennUtils::brennLog(nullptr, 40, kComponent,
                             "Invalid arguments to utilEncodeDataInBase64.");
        BrennUtils::brennLog(asLogger(logger), 40, kComponent, "Failed to convert GUID to Base64");
        return false;
    }
    std::string encoded;
    Base64Encode(bytes.begin(), bytes.end(), std::back_inserter(encoded));
    Replace(encoded, "/", "_");
    Replace(encoded, "+", "-");
    encoded.erase(encoded.size() - 2);
    text = encoded;
    return true;
}

// --- URLs ------------------------------------------------------------------------------

bool GetURLEncodedString(std::string& text) {
    if (!IsValidUTF8(text)) return false;
    static const char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            result += static_cast<char>(c);
        } else if (std::strchr("-_.!~*'()", c) && c != 0) {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 15];
        }
    }
    text = result;
    return true;
}

bool GetURLDecodedString(std::string& text) {
    if (text.empty()) return true;
    if (!IsValidUTF8(text)) return false;
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            result += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    if (!IsValidUTF8(result)) return false;
    text = result;
    return true;
}

bool GetURLQueryParamsList(const std::string& url, std::map<std::string, std::string>& params) {
    if (url.empty()) return false;
    auto mark = url.find('?');
    if (mark == std::string::npos) return true;
    std::vector<std::string> pieces;
    SplitStrings(pieces, url.substr(mark + 1), "&");
    for (const std::string& piece : pieces) {
        std::vector<std::string> parts;
        SplitStrings(parts, piece, "=");
        // An empty piece ("&&", a trailing "&") names nothing; a name without "="
        // gets an empty value.
        if (parts.empty() || parts[0].empty()) continue;
        params[parts[0]] = parts.size() > 1 ? parts[1] : std::string();
    }
    return true;
}

// --- versions --------------------------------------------------------------------------

bool GetPackageVersionFromPackageVersionString(const std::string& text, PackageVersion& version) {
    std::vector<std::string> pieces;
    SplitStrings(pieces, text, ".");
    int64_t* fields[] = {&version.major, &version.minor, &version.patch, &version.build};
    for (std::size_t i = 0; i < pieces.size() && i < 4; ++i)
        *fields[i] = NativeStringToInt(pieces[i]);
    return true;
}

int ComparePackageVersion(const PackageVersion& a, const PackageVersion& b) {
    const int64_t left[] = {a.major, a.minor, a.patch, a.build};
    const int64_t right[] = {b.major, b.minor, b.patch, b.build};
    for (int i = 0; i < 4; ++i) {
        if (left[i] < right[i]) return -1;
        if (left[i] > right[i]) return 1;
    }
    return 0;
}

int CompareNumericalVersionStrings(const std::string& a, const std::string& b) {
    const auto left = GetVersionAsArray(a);
    const auto right = GetVersionAsArray(b);
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        if (left[i] < right[i]) return -1;
        if (left[i] > right[i]) return 1;
    }
    if (left.size() < right.size()) return -1;
    if (left.size() > right.size()) return 1;
    return 0;
}

// --- other -----------------------------------------------------------------------------

bool StringCopy(char* destination, int size, const char* source, int sourceLength, void* logger) {
    if (!destination || !source) {
        BrennUtils::brennLog(asLogger(logger), 40, kComponent, "srcPtr or dstPtr is NULL");
        return false;
    }
    if (size <= 0 || sourceLength <= 0) {
        BrennUtils::brennLog(asLogger(logger), 40, kComponent,
                             "destination or source length is zero");
        return false;
    }
    // Never read past the source's NUL, whatever length the caller claims.
    const std::size_t available = strnlen(source, static_cast<std::size_t>(sourceLength));
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    const std::size_t copied = available < room ? available : room;
    std::memcpy(destination, source, copied);
    destination[copied] = '\0';
    if (available > room) {
        BrennUtils::brennLog(asLogger(logger), 40, kComponent,
                             "Failed to Copy SrcStr to DestStr, error: destination buffer is small");
        return false;
    }
    return true;
}

std::string GetLastErrorString(int code) {
    if (code == -1) code = errno;
    char buffer[256];
    // GNU strerror_r: thread-safe, returns the message (maybe not in buffer).
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return "Error " + std::to_string(code) + " " + message;
}

std::string StdStringFromStringWithFormat(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return {};
    return buffer;
}

bool GunzipString(const std::string& compressed, std::string& out) {
    out.clear();
    if (compressed.empty()) return true;
    z_stream stream{};
    // 31 = 15 window bits + 16: the gzip wrapper only.
    if (inflateInit2(&stream, 31) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string result;
    const std::size_t chunk = compressed.size() < 16384 ? 16384 : compressed.size();
    int status = Z_OK;
    while (status == Z_OK) {
        const std::size_t used = result.size();
        result.resize(used + chunk);
        stream.next_out = reinterpret_cast<Bytef*>(&result[used]);
        stream.avail_out = static_cast<uInt>(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        result.resize(used + (chunk - stream.avail_out));
        // No progress possible with input left over: the stream is cut short.
        if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 &&
                                      stream.avail_out != 0))
            break;
    }
    const bool ended = inflateEnd(&stream) == Z_OK;
    // Only a stream that reached its end (trailer checked) counts as decompressed.
    if (status != Z_STREAM_END || !ended) return false;
    out = std::move(result);
    return true;
}

bool MatchRegularExpression(const std::string& pattern, const std::string& text,
                            bool caseSensitive) {
    try {
        return boost::regex_search(text, compile(pattern, caseSensitive));
    } catch (...) {
        return false;
    }
}

std::string ReplaceRegularExpression(const std::string& pattern, const std::string& text,
                                     const std::string& format, bool caseSensitive) {
    try {
        return boost::regex_replace(text, compile(pattern, caseSensitive), format,
                                    boost::format_perl);
    } catch (...) {
        return {};
    }
}

} // namespace StringUtils

std::vector<long long> GetVersionAsArray(const std::string& text) {
    std::vector<std::string> pieces;
    StringUtils::SplitStrings(pieces, text, ".");
    std::vector<long long> numbers;
    numbers.reserve(pieces.size());
    for (const std::string& piece : pieces) numbers.push_back(StringUtils::NativeStringToLong(piece));
    return numbers;
}
