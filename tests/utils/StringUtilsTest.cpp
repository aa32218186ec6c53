/*
 * Checks the string helpers, largely by running tables of inputs through them and comparing
 * results. Output variables often start with old text, which shows whether a helper replaces it,
 * appends to it or leaves it alone on failure; the helpers differ in this. Expected log lines are
 * caught by recording loggers, passed to the call or, in the GUID test, also set as the global one
 * and removed again. Two local functions turn hex text into bytes and compress data for the gunzip
 * test.
 */
#include "utils/StringUtils.h"

#include "utils/BrennLog.h"
#include "utils/RecordingLogger.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace StringUtils;

namespace {

using testsupport::RecordingLogger;

// Takes two digits at a time, so "1f8b" gives the bytes 0x1F and 0x8B. An odd last digit is
// dropped, and std::stoi throws on a pair that does not start with a number.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string gzip(const std::string& data) {
    z_stream s{};
    // The window bits are 15 plus 16; the 16 makes zlib write a gzip header and trailer instead of
    // its own.
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
    // the stream. The string is cut to total_out afterwards.
    std::string out(deflateBound(&s, data.size()) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

} // namespace

TEST(StringUtilsNumbers, WritesAndReadsDecimalText) {
    std::string out;
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    EXPECT_TRUE(IntToNativeString(-2147483647 - 1, out));
    EXPECT_EQ(out, "-2147483648");
    EXPECT_EQ(IntToNativeString(42), "42");
    // This is 2 to the power of 53 plus 1, which a double cannot hold. A conversion that went
    // through double would change the last digit.
    EXPECT_TRUE(LongToNativeString(9007199254740993LL, out));
    EXPECT_EQ(out, "9007199254740993");
    EXPECT_TRUE(DoubleToNativeString(1.5, out));
    EXPECT_EQ(out, "1.500000");

    // Leading spaces and a sign are accepted, and reading stops at the first character that is no
    // digit. Text without digits gives 0, and values out of range are clamped to the int limits:
    // 99999999999 becomes 2147483647.
    struct Case { const char* text; int value; };
    for (const Case& c : {Case{" 42abc", 42}, Case{"-7", -7}, Case{"+3", 3}, Case{"abc", 0},
                          Case{"", 0}, Case{"99999999999", 2147483647},
                          Case{"-99999999999", -2147483647 - 1}}) {
        EXPECT_EQ(NativeStringToInt(c.text), c.value) << c.text;
        EXPECT_EQ(UTF8ToInt(c.text), c.value) << c.text;
    }
    EXPECT_EQ(UTF8ToLong(" 9007199254740993x"), 9007199254740993LL);
    // NativeStringToLong also reads hex after 0x or 0X: 0x1F is 31. A bare prefix without digits
    // gives 0.
    EXPECT_EQ(NativeStringToLong("0x1F"), 31);
    EXPECT_EQ(NativeStringToLong("0Xff"), 255);
    EXPECT_EQ(NativeStringToLong("0x"), 0);
    EXPECT_EQ(NativeStringToLong("  -12z"), -12);
    EXPECT_EQ(NativeStringToLong(""), 0);
}

TEST(StringUtilsPointers, TextRoundTripAndMalformedText) {
    std::string out = "old";
    EXPECT_TRUE(PtrToNativeStr(nullptr, out));
    EXPECT_EQ(out, "0x0");
    EXPECT_TRUE(PtrToNativeStr(reinterpret_cast<void*>(4096), out));
    EXPECT_EQ(out, "0x1000");
    int local = 0;
    PtrToNativeStr(&local, out);
    // Hex digits are written in lower case; the search skips the "x" of the prefix, as it is not
    // in the set.
    EXPECT_EQ(out.find_first_of("ABCDEF"), std::string::npos);
    EXPECT_EQ(NativeStrToPtr(out), &local);

    // With a 0x prefix the text is read as hex in either case, without one as decimal. "12x0x5"
    // stops at the first x and gives 12, so a prefix in the middle has no effect.
    struct Case { const char* text; uintptr_t address; };
    for (const Case& c : {Case{"0X1000", 4096}, Case{"0xdeadBEEF", 0xdeadbeef}, Case{"123", 123},
                          Case{"", 0}, Case{"zz", 0}, Case{"0x", 0}, Case{"0xzz", 0},
                          Case{"12x0x5", 12}, Case{"0x0", 0}})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(NativeStrToPtr(c.text)), c.address) << c.text;
}

TEST(StringUtilsGuid, UpperCaseUuidsThatDiffer) {
    std::string a, b;
    ASSERT_TRUE(GUIDString(a));
    ASSERT_TRUE(GUIDString(b));
    // An ASSERT, because the loop below indexes up to position 23.
    ASSERT_EQ(a.size(), 36u);
    // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23.
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[i], '-') << i;
    EXPECT_EQ(a.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(StringUtilsReplace, NeverSearchesInsertedTextAndEnds) {
    // Inserted text is not searched again: replacing "a" by "aa" in "aaa" gives six letters and
    // ends. An empty search text leaves the string as it is. Each row goes through both the
    // in-place and the returning form.
    struct Case { const char* text; const char* search; const char* repl; const char* result; };
    for (const Case& c : {Case{"aaa", "a", "aa", "aaaaaa"}, Case{"aBLbBL", "BL", "UI", "aUIbUI"},
                          Case{"a\\b\\c", "\\", "/", "a/b/c"}, Case{"abc", "", "x", "abc"},
                          Case{"abc", "abc", "", ""}, Case{"xyz", "q", "r", "xyz"}}) {
        std::string text = c.text;
        Replace(text, c.search, c.repl);
        EXPECT_EQ(text, c.result) << c.text << " / " << c.search;
        EXPECT_EQ(StringFindAndReplace(std::string(c.text), std::string(c.search),
                                       std::string(c.repl)),
                  c.result);
    }
    EXPECT_EQ(StringFindAndReplace(std::wstring(L"wxw"), std::wstring(L"w"), std::wstring(L"ww")),
              L"wwxww");
}

TEST(StringUtilsSplit, SingleDelimiterKeepsEmptyPiecesAndClears) {
    // With one delimiter, n occurrences give n + 1 pieces, so ",," gives three empty ones. The
    // exception is empty text, which gives none.
    struct Case { const char* text; std::vector<std::string> pieces; };
    for (const Case& c : {Case{"", {}}, Case{"a", {"a"}}, Case{"a,", {"a", ""}},
                          Case{",a", {"", "a"}}, Case{",,", {"", "", ""}},
                          Case{"a,,b", {"a", "", "b"}}}) {
        // This overload clears the list first; the one taking several delimiters, tested next,
        // appends.
        std::vector<std::string> out = {"stale"};
        EXPECT_EQ(SplitStrings(out, c.text, ","), static_cast<int>(c.pieces.size())) << c.text;
        EXPECT_EQ(out, c.pieces) << c.text;
    }
    std::vector<std::string> out;
    EXPECT_EQ(SplitStrings(out, "1.2.3", std::string(".")), 3);
    // An empty delimiter does not split, so the text comes back as one piece.
    EXPECT_EQ(SplitStrings(out, "a=b", std::string("")), 1);
}

TEST(StringUtilsSplit, SeveralDelimitersAppendAndDropTrailingEmpty) {
    std::vector<std::string> out = {"keep"};
    // The result counts the pieces added, 2, not the list's size, which is 3 with the entry kept
    // from before. The empty piece after the last ";" is dropped.
    EXPECT_EQ(SplitStrings(out, "a;b;", std::vector<std::string>{";"}), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"keep", "a", "b"}));

    // Only the last piece is split further, so the delimiters' order matters.
    out.clear();
    EXPECT_EQ(SplitStrings(out, "a;b,c", std::vector<std::string>{";", ","}), 3);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "c"}));
    out.clear();
    // Splitting at "," first gives "a;b" and "c". The ";" is then looked for in "c" only, so "a;b"
    // stays whole. In the other order the last piece is "b,c", which the comma does split.
    EXPECT_EQ(SplitStrings(out, "a;b,c", std::vector<std::string>{",", ";"}), 2);
    EXPECT_EQ(out, (std::vector<std::string>{"a;b", "c"}));

    out.clear();
    // Empty text gives one empty piece here, where the overload with one delimiter gives none.
    EXPECT_EQ(SplitStrings(out, "", std::vector<std::string>{";"}), 1);
    EXPECT_EQ(out, (std::vector<std::string>{""}));

    out.clear();
    // An empty delimiter in the list is passed over and the next one still splits.
    EXPECT_EQ(SplitStrings(out, "a;b", std::vector<std::string>{"", ";"}), 2);
}

TEST(StringUtilsText, CombineTrimCaseAndWidth) {
    EXPECT_EQ(CombineStrings({}, ","), "");
    EXPECT_EQ(CombineStrings({"a"}, ","), "a");
    EXPECT_EQ(CombineStrings({"a", "", "b"}, ", "), "a, , b");

    EXPECT_EQ(Trim(" \t\r\n", " \t\r\n"), "");
    EXPECT_EQ(Trim("  x y  ", " "), "x y");
    EXPECT_EQ(Trim("\n v\t", " \t\r\n"), "v");

    // Only ASCII letters change case; the bytes of À and à stay as they are. The literal is split
    // in two because a hex escape would take the following B as another digit.
    EXPECT_EQ(ToLower("\xC3\x80" "B"), "\xC3\x80" "b");
    EXPECT_EQ(ToUpper("\xC3\xA0" "b"), "\xC3\xA0" "B");
    EXPECT_EQ(ToLower("MiXeD-1"), "mixed-1");

    // The limit lies between 255 and 256: a wide character of 0xFF still counts as single-byte.
    EXPECT_FALSE(IsMultiByte(L"plain \xFF"));
    EXPECT_TRUE(IsMultiByte(std::wstring(L"a") + wchar_t(256)));

    std::string list;
    // A quote inside the text is doubled, and a comma is put before every entry but the first. The
    // list is changed in place and also returned.
    EXPECT_EQ(AppendQuotedString(list, "it's"), "'it''s'");
    EXPECT_EQ(AppendQuotedString(list, "b"), "'it''s','b'");
}

TEST(StringUtilsText, ConversionsAndNormalisation) {
    std::string out = "untouched";
    // The two directions treat null differently: NativeToUTF8 fails and leaves the output alone,
    // UTF8ToNative succeeds and empties it.
    EXPECT_FALSE(NativeToUTF8(static_cast<const char*>(nullptr), out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(UTF8ToNative(static_cast<const char*>(nullptr), out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(NativeToUTF8("x\xC3\xA9", out));
    EXPECT_EQ(out, "x\xC3\xA9");
    EXPECT_EQ(UTF8ToNative(std::string("abc")), "abc");

    // "e" + combining acute composes to U+00E9.
    EXPECT_TRUE(UTF8ToNFCNative("e\xCC\x81", out));
    EXPECT_EQ(out, "\xC3\xA9");
    out = "untouched";
    // Malformed input is refused rather than repaired, and the output keeps its old text.
    EXPECT_FALSE(UTF8ToNFCNative("bad \xFF", out));
    EXPECT_FALSE(UTF8ToNFCNative(static_cast<const char*>(nullptr), out));
    EXPECT_EQ(out, "untouched");

    // In order: two overlong forms of "/", a surrogate, a value above U+10FFFF, a sequence cut
    // short and a lone continuation byte.
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xC3", "\x80"})
        EXPECT_FALSE(IsValidUTF8(bad)) << bad;
    EXPECT_TRUE(IsValidUTF8("\xF0\x9F\x98\x80 \xE2\x82\xAC"));
}

TEST(StringUtilsBase64, LenientDecoderTable) {
    // Line breaks are skipped, and a padded group may be followed by another. An incomplete last
    // group fails, but groups decoded before it have already been written: "QUJDQQ" reports false
    // and still leaves "ABC" in the output.
    struct Case { const char* text; bool ok; const char* bytes; };
    for (const Case& c : {Case{"QQ==", true, "A"}, Case{"QUI=", true, "AB"},
                          Case{"QUJD", true, "ABC"}, Case{"QUJD\nREVG", true, "ABCDEF"},
                          Case{"QQ==QUI=", true, "AAB"}, Case{"", true, ""},
                          Case{"QQ", false, ""}, Case{"Q===", false, ""}, Case{"=QQQ", false, ""},
                          Case{"QUJDQQ", false, "ABC"}, Case{"QU=D", false, ""}}) {
        std::string out;
        // Starts as the opposite of the expected value, so the check fails if the decoder does not
        // set it.
        bool ok = !c.ok;
        Base64Decode(c.text, c.text + std::strlen(c.text), std::back_inserter(out), ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(out, c.bytes) << c.text;
    }
    std::vector<unsigned char> bytes;
    bool ok = false;
    // The decoder is used with other iterators and an unsigned element type here. The bytes 0x00
    // and 0xFF must come through unchanged.
    const std::string text = "AP8=";
    Base64Decode(text.begin(), text.end(), std::back_inserter(bytes), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0x00, 0xFF}));
}

TEST(StringUtilsBase64, EncodeAndDecodeWrappers) {
    // Holds each byte value once, including NUL, so a wrapper that treated the data as a C string
    // would lose some of it.
    const std::string all = [] {
        std::string s;
        for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
        return s;
    }();
    // The encoder appends to its output, so the 7 characters of "prefix:" are skipped before
    // decoding.
    std::string encoded = "prefix:";
    ASSERT_TRUE(EncodeDataInBase64(reinterpret_cast<const unsigned char*>(all.data()),
                                   static_cast<int>(all.size()), encoded));
    ASSERT_EQ(encoded.rfind("prefix:", 0), 0u);
    std::string decoded;
    const std::string body = encoded.substr(7);
    ASSERT_TRUE(DecodeBase64Data(body.c_str(), static_cast<int>(body.size()), decoded));
    EXPECT_EQ(decoded, all);

    // This overload allocates the array with new[] and hands it to the caller, who frees it with
    // delete[].
    unsigned char* array = nullptr;
    int count = -1;
    ASSERT_TRUE(DecodeBase64Data("QUI=", 4, &array, count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(array), 2), "AB");
    delete[] array;

    RecordingLogger log;
    std::string out = "same";
    EXPECT_FALSE(EncodeDataInBase64(nullptr, 3, out, &log));
    EXPECT_FALSE(EncodeDataInBase64(reinterpret_cast<const unsigned char*>("x"), 0, out, &log));
    EXPECT_FALSE(DecodeBase64Data(nullptr, 4, out, &log));
    EXPECT_FALSE(DecodeBase64Data("QQ", 2, out, &log));
    // On failure pointer and count stay as they were, so there is nothing to free and the 7 has to
    // survive.
    array = nullptr;
    count = 7;
    EXPECT_FALSE(DecodeBase64Data("QQQ", 3, &array, count, &log));
    EXPECT_EQ(out, "same");
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 7);
    // One line for each of the five refused calls, in call order.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "40 StringUtils: Invalid arguments to utilEncodeDataInBase64.",
                             "40 StringUtils: Invalid arguments to utilEncodeDataInBase64.",
                             "40 StringUtils: Invalid arguments to utilDecodeBase64Data.",
                             "40 StringUtils: Failed to decode from base 64.",
                             "40 StringUtils: Failed to decode from base 64."}));
}

TEST(StringUtilsBase64, GuidToUrlSafeBase64) {
    // The 16 bytes are taken in the order they are written and make 24 characters of base64, of
    // which the two padding signs are dropped, leaving 22. In the second row the bytes FB FF 00
    // would be "+/8A"; the URL form writes "-_8A".
    struct Case { const char* guid; const char* text; };
    for (const Case& c : {Case{"{00112233-4455-6677-8899-AABBCCDDEEFF}", "ABEiM0RVZneImaq7zN3u_w"},
                          Case{"{FBFF0000-0000-0000-0000-000000000000}", "-_8AAAAAAAAAAAAAAAAAAA"}}) {
        std::string text = c.guid;
        EXPECT_TRUE(GUIDToBase64(text));
        EXPECT_EQ(text, c.text);
    }
    std::string fresh;
    GUIDString(fresh);
    ASSERT_TRUE(GUIDToBase64(fresh));
    EXPECT_EQ(fresh.size(), 22u);
    EXPECT_EQ(fresh.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);

    // "{}" holds no bytes, so the encoder refuses it. The encoder's message goes to the global
    // logger, while GUIDToBase64 reports to the one it was given. The hook is removed before it
    // goes out of scope.
    RecordingLogger hook, own;
    BrennUtils::SetLogger(nullptr, &hook);
    std::string empty = "{}";
    EXPECT_FALSE(GUIDToBase64(empty, &own));
    BrennUtils::SetLogger(nullptr, nullptr);
    EXPECT_EQ(empty, "{}");
    EXPECT_EQ(hook.lines,
              std::vector<std::string>{"40 StringUtils: Invalid arguments to utilEncodeDataInBase64."});
    EXPECT_EQ(own.lines, std::vector<std::string>{"40 StringUtils: Failed to convert GUID to Base64"});
}

TEST(StringUtilsUrl, EncodeDecodeTable) {
    // Text is encoded byte by byte as UTF-8, so é becomes two escapes. Decoding the result must
    // give the start text again.
    struct Case { const char* plain; const char* encoded; };
    for (const Case& c : {Case{"a b&c", "a%20b%26c"}, Case{"\xC3\xA9", "%C3%A9"},
                          Case{"-_.!~*'()", "-_.!~*'()"}, Case{"100%/?#", "100%25%2F%3F%23"},
                          Case{"", ""}}) {
        std::string text = c.plain;
        EXPECT_TRUE(GetURLEncodedString(text)) << c.plain;
        EXPECT_EQ(text, c.encoded);
        EXPECT_TRUE(GetURLDecodedString(text)) << c.encoded;
        EXPECT_EQ(text, c.plain);
    }
    // Both directions work in place and refuse text that is not valid UTF-8, on input or after
    // decoding. The string then keeps its old value.
    std::string bad = "x\xFF";
    EXPECT_FALSE(GetURLEncodedString(bad));
    EXPECT_EQ(bad, "x\xFF");
    std::string badResult = "a%FFb";
    EXPECT_FALSE(GetURLDecodedString(badResult));
    EXPECT_EQ(badResult, "a%FFb");
    // Broken escapes are kept as they are, and "+" does not turn into a space.
    std::string loose = "50%+%4g%4";
    EXPECT_TRUE(GetURLDecodedString(loose));
    EXPECT_EQ(loose, "50%+%4g%4");
}

TEST(StringUtilsUrl, QueryParameters) {
    std::map<std::string, std::string> params = {{"old", "1"}};
    // Entries already in the map stay, and a repeated name takes its last value, so a is 3. A
    // value ends at a second "=", empty pieces are skipped, and "#frag" is not cut off.
    EXPECT_TRUE(GetURLQueryParamsList("page?a=1&b=2&a=3&c=x=y&&flag#frag", params));
    EXPECT_EQ(params, (std::map<std::string, std::string>{
                          {"old", "1"}, {"a", "3"}, {"b", "2"}, {"c", "x"}, {"flag#frag", ""}}));
    std::map<std::string, std::string> none;
    EXPECT_TRUE(GetURLQueryParamsList("page", none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(GetURLQueryParamsList("", none));
}

TEST(StringUtilsVersions, CompareAndParse) {
    // Parts are compared as numbers, so 10 is above 9, and 0x10, being 16, is above 15. If one
    // version runs out of parts first, it is the lower one: "1.2" comes before "1.2.0".
    struct Case { const char* a; const char* b; int result; };
    for (const Case& c : {Case{"1.10", "1.9", 1}, Case{"1.2", "1.2.0", -1}, Case{"1.2.3", "1.2.3", 0},
                          Case{"2", "10", -1}, Case{"0x10.1", "15.1", 1}, Case{"", "0", -1}})
        EXPECT_EQ(CompareNumericalVersionStrings(c.a, c.b), c.result) << c.a << " vs " << c.b;
    EXPECT_EQ(GetVersionAsArray("10.15.7"), (std::vector<long long>{10, 15, 7}));

    PackageVersion v;
    // "3.5" has no third or fourth part, so patch and build must keep these values. Callers have
    // to set defaults first.
    v.patch = 9;
    v.build = 8;
    EXPECT_TRUE(GetPackageVersionFromPackageVersionString("3.5", v));
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 5);
    EXPECT_EQ(v.patch, 9);
    EXPECT_EQ(v.build, 8);
    PackageVersion w = v;
    EXPECT_EQ(ComparePackageVersion(v, w), 0);
    w.build = 9;
    EXPECT_EQ(ComparePackageVersion(v, w), -1);
    // The earlier part decides: minor 5 against -1 makes v the higher one although its build, 8,
    // is below 9.
    w.minor = -1;
    EXPECT_EQ(ComparePackageVersion(v, w), 1);
}

TEST(StringUtilsOther, StringCopyTable) {
    RecordingLogger log;
    char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
    // Five bytes hold four characters and the NUL. The cut text is written all the same; false
    // only reports that something was lost.
    EXPECT_FALSE(StringCopy(buffer, 5, "0123456789", 10, &log));
    EXPECT_STREQ(buffer, "0123");
    EXPECT_TRUE(StringCopy(buffer, 5, "ab", 2, &log));
    EXPECT_STREQ(buffer, "ab");
    // A claimed length past the NUL never reads beyond it.
    EXPECT_TRUE(StringCopy(buffer, 5, "cd", 100, &log));
    EXPECT_STREQ(buffer, "cd");
    // Refused arguments must not touch the buffer, which still holds "cd" after these three calls.
    EXPECT_FALSE(StringCopy(nullptr, 5, "ab", 2, &log));
    EXPECT_FALSE(StringCopy(buffer, 0, "ab", 2, &log));
    EXPECT_FALSE(StringCopy(buffer, 5, "ab", -1, &log));
    EXPECT_STREQ(buffer, "cd");
    // Four lines for the four failed calls; the copies that succeeded logged nothing. A negative
    // length is reported like a zero one.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "40 StringUtils: Failed to Copy SrcStr to DestStr, error: destination buffer is small",
                  "40 StringUtils: srcPtr or dstPtr is NULL",
                  "40 StringUtils: destination or source length is zero",
                  "40 StringUtils: destination or source length is zero"}));
}

TEST(StringUtilsOther, ErrorTextAndFormat) {
    EXPECT_EQ(GetLastErrorString(ENOENT), "Error 2 No such file or directory");
    // With -1 the helper reads errno itself, so it is set right before the call.
    errno = EACCES;
    EXPECT_EQ(GetLastErrorString(-1), "Error 13 Permission denied");
    EXPECT_EQ(StdStringFromStringWithFormat("%s-%d", "a", 5), "a-5");
    const std::string big(5000, 'q');
    // Formatted text is cut at 4095 characters without an error.
    EXPECT_EQ(StdStringFromStringWithFormat("%s", big.c_str()), big.substr(0, 4095));
}

TEST(StringUtilsGunzip, OnlyCompleteValidStreamsSucceed) {
    const std::string hello = fromHex("1f8b0800000000000203cb48cdc9c9070086a6103605000000");
    std::string out = "stale";
    EXPECT_TRUE(GunzipString(hello, out));
    EXPECT_EQ(out, "hello");

    // Large output from a small input needs many rounds of buffer growth.
    std::string big;
    // A repeating run of seven letters compresses very well, so the input is tiny next to its
    // 200000 bytes of output.
    for (int i = 0; i < 200000; ++i) big += static_cast<char>('a' + i % 7);
    EXPECT_TRUE(GunzipString(gzip(big), out));
    EXPECT_EQ(out, big);

    std::string corrupt = hello;
    // The gzip header takes 10 bytes, so byte 12 lies in the compressed data.
    corrupt[12] ^= 0x55;
    std::string badCrc = hello;
    // The trailer is 4 bytes of CRC followed by 4 bytes of length. The sixth byte from the end is
    // therefore part of the CRC, and the data before it is still sound.
    badCrc[hello.size() - 6] ^= 0x01;
    struct Case { const char* name; std::string data; };
    for (const Case& c : {Case{"truncated trailer", hello.substr(0, hello.size() - 8)},
                          Case{"truncated body", gzip(big).substr(0, 100)},
                          Case{"one byte", std::string(1, '\x1f')}, Case{"no gzip header", "hello world"},
                          Case{"corrupt", corrupt}, Case{"bad crc", badCrc}}) {
        // A failed call empties the output, so partly unpacked data does not reach the caller.
        out = "stale";
        EXPECT_FALSE(GunzipString(c.data, out)) << c.name;
        EXPECT_EQ(out, "") << c.name;
    }
    out = "stale";
    // Empty input counts as success with empty output, unlike the single byte in the table.
    EXPECT_TRUE(GunzipString("", out));
    EXPECT_EQ(out, "");
}

TEST(StringUtilsRegex, MatchAndReplaceSurviveBadPatterns) {
    // The pattern may match anywhere in the text unless it is anchored. A malformed pattern gives
    // false instead of throwing, and bytes that are not valid UTF-8 do not stop the search.
    struct Case { const char* pattern; const char* text; bool sensitive; bool match; };
    for (const Case& c : {Case{"agent", "Sample Agent", true, false},
                          Case{"agent", "Sample Agent", false, true},
                          Case{"^Orbel Desktop Service$", "Orbel Desktop Service", true, true},
                          Case{"\\d+", "v12", true, true}, Case{"[", "[", true, false},
                          Case{"(a", "a", false, false}, Case{"x", "bad \xFF utf8 x", true, true}})
        EXPECT_EQ(MatchRegularExpression(c.pattern, c.text, c.sensitive), c.match) << c.pattern;

    EXPECT_EQ(ReplaceRegularExpression("(\\w+)@(\\w+)", "me@host you@there", "$2:$1", true),
              "host:me there:you");
    // "$&" stands for the whole match, so each letter keeps its own case although the pattern
    // ignores it.
    EXPECT_EQ(ReplaceRegularExpression("A", "aAa", "[$&]", false), "[a][A][a]");
    // A malformed pattern yields an empty string, not the text unchanged, so a caller that still
    // needs the text must keep its own copy.
    EXPECT_EQ(ReplaceRegularExpression("[", "keep me", "x", true), "");
    // Catastrophic backtracking: the library's limit throws, the helper answers false.
    const std::string hard = std::string(64, 'a') + "!";
    EXPECT_FALSE(MatchRegularExpression("(a*)*$x", hard, true));
}
