// String helpers of the utility library: numbers and addresses as text, GUIDs,
// splitting and joining, Base64, URL escaping, versions, regular expressions and
// gzip. Stateless free functions over UTF-8 standard strings; failures are
// results (false, empty text, untouched output), never exceptions.
//
// The trailing `logger` is an optional BrennUtils::IUtilsLogger* that receives
// this call's messages before the library's log hook.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace StringUtils {

// --- numbers and addresses ----------------------------------------------------
bool IntToNativeString(int value, std::string& out, void* logger = nullptr);
std::string IntToNativeString(int value);
bool LongToNativeString(long long value, std::string& out);
std::string IntToUTF8(int value);
std::string LongToUTF8(long long value);
bool DoubleToNativeString(double value, std::string& out);

// Reads as atoi does (white space, sign, digits); 0 without digits. Values out of
// range are clamped to the result type.
int NativeStringToInt(const std::string& text, void* logger = nullptr);
int UTF8ToInt(const std::string& text, void* logger = nullptr);
long long UTF8ToLong(const std::string& text, void* logger = nullptr);
// "0x"/"0X" prefix: hexadecimal; otherwise decimal as atoll reads it.
long long NativeStringToLong(const std::string& text, void* logger = nullptr);

// "0x" and lower-case hexadecimal without leading zeros; null gives "0x0".
bool PtrToNativeStr(const void* address, std::string& out, void* logger = nullptr);
// The inverse of PtrToNativeStr; decimal text is accepted too. Only for text the
// module wrote itself: never for addresses taken from a payload.
void* NativeStrToPtr(const std::string& text, void* logger = nullptr);

// A new random UUID, 36 upper-case characters.
bool GUIDString(std::string& out);

// --- text conversions -----------------------------------------------------------
bool NativeToUTF8(const char* text, std::string& out, void* logger = nullptr);  // false for null
bool UTF8ToNative(const char* text, std::string& out, void* logger = nullptr);  // null gives ""
bool NativeToUTF8(const std::string& text, std::string& out, void* logger = nullptr);
bool UTF8ToNative(const std::string& text, std::string& out, void* logger = nullptr);
std::string NativeToUTF8(const std::string& text, void* logger = nullptr);
std::string UTF8ToNative(const std::string& text, void* logger = nullptr);
// Unicode normalisation form C; false (out untouched) for null or invalid UTF-8.
bool UTF8ToNFCNative(const char* text, std::string& out, void* logger = nullptr);
bool UTF8ToNFCNative(const std::string& text, std::string& out, void* logger = nullptr);
bool IsValidUTF8(const std::string& text);
// Length of the well-formed UTF-8 sequence that starts at pos, with its code
// point; 0 (codePoint untouched) for a byte that starts none, or pos at the end.
size_t UTF8SequenceAt(const std::string& text, size_t pos, uint32_t& codePoint);

// --- search, replace, split, lists ------------------------------------------------
// Replaces every occurrence left to right; inserted text is never searched again.
// An empty search text changes nothing.
void Replace(std::string& text, const std::string& search, const std::string& replacement);

template <class CharT>
std::basic_string<CharT> StringFindAndReplace(std::basic_string<CharT> text,
                                              const std::basic_string<CharT>& search,
                                              const std::basic_string<CharT>& replacement) {
    if (search.empty()) return text;
    for (typename std::basic_string<CharT>::size_type pos = 0;
         (pos = text.find(search, pos)) != std::basic_string<CharT>::npos;
         pos += replacement.size())
        text.replace(pos, search.size(), replacement);
    return text;
}

// Clears `out`; empty pieces are kept; an empty text gives none. Returns the count.
int SplitStrings(std::vector<std::string>& out, const std::string& text,
                 const std::string& delimiter);
// Appends to `out` without clearing; a trailing delimiter gives no empty piece.
// Returns the number of pieces appended.
int SplitStrings(std::vector<std::string>& out, const std::string& text,
                 const std::vector<std::string>& delimiters);
std::string CombineStrings(const std::vector<std::string>& list, const std::string& separator);
std::string Trim(const std::string& text, const std::string& set);
// Appends ",'value'" (no comma for an empty list) with every "'" doubled.
std::string& AppendQuotedString(std::string& list, const std::string& value);

// ASCII only: the bytes of other UTF-8 characters stay.
std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);
bool IsMultiByte(const std::wstring& text);

// --- Base64 and GUIDs --------------------------------------------------------------
bool EncodeDataInBase64(const unsigned char* bytes, int length, std::string& out,
                        void* logger = nullptr);  // appends
bool DecodeBase64Data(const char* text, int length, std::string& out, void* logger = nullptr);
// On success *bytes (when given and count > 0) is a new[] array the caller delete[]s.
bool DecodeBase64Data(const char* text, int length, unsigned char** bytes, int& count,
                      void* logger = nullptr);
// The GUID's bytes in URL-safe Base64 without padding: 22 characters for a GUID.
bool GUIDToBase64(std::string& text, void* logger = nullptr);

// --- URLs ------------------------------------------------------------------------------
// Percent-encodes every byte but letters, digits and -_.!~*'(); false for invalid UTF-8.
bool GetURLEncodedString(std::string& text);
// Replaces "%XX" escapes; a "%" without two hex digits stays as it is. False, text
// untouched, when the text or the result is not valid UTF-8.
bool GetURLDecodedString(std::string& text);
// Adds the query's parameters to `params` (not cleared). False for an empty URL.
bool GetURLQueryParamsList(const std::string& url, std::map<std::string, std::string>& params);

// --- versions --------------------------------------------------------------------------
struct PackageVersion {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;
    int64_t build = 0;
};
bool GetPackageVersionFromPackageVersionString(const std::string& text, PackageVersion& version);
int ComparePackageVersion(const PackageVersion& a, const PackageVersion& b);
// -1, 0 or 1; when one version is the start of the other, the longer is higher.
int CompareNumericalVersionStrings(const std::string& a, const std::string& b);

// --- other -----------------------------------------------------------------------------
// Copies at most size - 1 bytes and terminates; true when the whole source fitted.
bool StringCopy(char* destination, int size, const char* source, int sourceLength,
                void* logger = nullptr);
// "Error <code> <message>"; -1 means the current errno.
std::string GetLastErrorString(int code);
// At most 4095 bytes of the formatted text.
std::string StdStringFromStringWithFormat(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
// True only for a complete, valid gzip stream; `out` is empty on failure.
bool GunzipString(const std::string& compressed, std::string& out);

// Perl syntax; a bad pattern or a search beyond the library's limits gives false.
bool MatchRegularExpression(const std::string& pattern, const std::string& text,
                            bool caseSensitive);
// Every match replaced with the Perl-style format; "" when the pattern fails.
std::string ReplaceRegularExpression(const std::string& pattern, const std::string& text,
                                     const std::string& format, bool caseSensitive);

} // namespace StringUtils

// --- Base64 over iterator ranges (free functions) ----------------------------------

namespace StringUtilsDetail {
inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 6-bit value of a counted character; characters outside the alphabet count as 0.
constexpr unsigned base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}
// The decoder skips everything below "0" or above "z" except "+" and "/".
constexpr bool base64Counted(unsigned char c) {
    return (c >= '0' && c <= 'z') || c == '+' || c == '/';
}
} // namespace StringUtilsDetail

// Appends the RFC 4648 encoding with "=" padding, no line breaks.
template <class InIt, class OutIt>
OutIt Base64Encode(InIt first, InIt last, OutIt out) {
    using StringUtilsDetail::kBase64Alphabet;
    unsigned char group[3];
    int n = 0;
    auto flush = [&](int count) {
        unsigned v = (unsigned(group[0]) << 16) | (count > 1 ? unsigned(group[1]) << 8 : 0u) |
                     (count > 2 ? unsigned(group[2]) : 0u);
        *out++ = kBase64Alphabet[(v >> 18) & 63];
        *out++ = kBase64Alphabet[(v >> 12) & 63];
        *out++ = count > 1 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        *out++ = count > 2 ? kBase64Alphabet[v & 63] : '=';
    };
    for (; first != last; ++first) {
        group[n++] = static_cast<unsigned char>(*first);
        if (n == 3) {
            flush(3);
            n = 0;
        }
    }
    if (n > 0) flush(n);
    return out;
}

// Lenient decoder: skips bytes outside "0".."z" (but "+" and "/"), counts the
// remaining non-alphabet bytes ("=" too) as 0. ok := false for a last group of
// one to three characters and for misplaced padding; bytes decoded before stay.
template <class InIt, class OutIt>
OutIt Base64Decode(InIt first, InIt last, OutIt out, bool& ok) {
    using namespace StringUtilsDetail;
    ok = true;
    unsigned char group[4];
    int n = 0;
    for (; first != last; ++first) {
        unsigned char c = static_cast<unsigned char>(*first);
        if (!base64Counted(c)) continue;
        group[n++] = c;
        if (n < 4) continue;
        n = 0;
        if (group[0] == '=' || group[1] == '=') {
            ok = false;
            return out;
        }
        unsigned v = (base64Value(group[0]) << 18) | (base64Value(group[1]) << 12) |
                     (base64Value(group[2]) << 6) | base64Value(group[3]);
        if (group[2] == '=') {
            if (group[3] != '=') {
                ok = false;
                return out;
            }
            *out++ = static_cast<char>((v >> 16) & 0xFF);
        } else if (group[3] == '=') {
            *out++ = static_cast<char>((v >> 16) & 0xFF);
            *out++ = static_cast<char>((v >> 8) & 0xFF);
        } else {
            *out++ = static_cast<char>((v >> 16) & 0xFF);
            *out++ = static_cast<char>((v >> 8) & 0xFF);
            *out++ = static_cast<char>(v & 0xFF);
        }
    }
    if (n != 0) ok = false;
    return out;
}

std::vector<long long> GetVersionAsArray(const std::string& text);
