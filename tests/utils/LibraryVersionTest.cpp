/*
 * Builds small Mach-O libraries byte by byte, writes them to temporary files and reads the version
 * from the property list embedded in them. One builder makes a thin 32-bit file, the other a
 * universal file with a single 64-bit slice, and both take options that spoil one detail at a
 * time. The tests compare the result, the version and the log lines, then cut the files at every
 * length and overwrite single header fields. Those fields are addressed by fixed offsets, so a
 * change to a builder's layout must be carried over to them.
 */
#include "utils/FileOperations.h"
#include "utils/StringUtils.h"

#include "RecordingLogger.h"
#include "TestProcesses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace BrennUtils::FileUtils;
using testsupport::RecordingLogger;
using testsupport::TempFolder;

namespace {

// Four different numbers, so parts that are mixed up show in the comparison.
const std::string kPlist =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>1.2.3.4</string>"
    "</dict></plist>";

// Builds Mach-O bytes: host byte order for the Mach-O fields, big-endian for the
// universal header.
struct Bytes {
    std::string data;
    void u32(uint32_t v) { data.append(reinterpret_cast<const char*>(&v), 4); }
    void u64(uint64_t v) { data.append(reinterpret_cast<const char*>(&v), 8); }
    // Shifts out the highest byte first, whatever the host's order: 0xcafebabe is stored as ca fe
    // ba be.
    void be32(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) data += char((v >> shift) & 0xff);
    }
    // Segment and section names are fixed fields of 16 bytes: "__TEXT" gets ten zero bytes, and a
    // longer name would be cut.
    void name(const std::string& n) {
        std::string field = n;
        field.resize(16, '\0');
        data += field;
    }
    // This would also cut data that is already longer, so the target must not lie before the
    // current end.
    void pad(size_t to) { data.resize(to, '\0'); }
    // Overwrites in host order without growing the data, so the four bytes at the offset must
    // already exist.
    void put32(size_t at, uint32_t v) { std::memcpy(&data[at], &v, 4); }
};

// The defaults give a library whose version can be found; a test changes one field to take that
// away.
struct Options {
    std::string segment = "__TEXT";
    std::string section = "__info_plist";
    std::string plist = kPlist;
};

// A thin 32-bit library: header (28), one LC_SEGMENT with one section, the plist.
std::string thinLibrary(const Options& o = {}) {
    Bytes b;
    // 56 bytes of segment command and 68 of its one section make 124, so the plist starts at 28 +
    // 124 = 152.
    const uint32_t commandSize = 56 + 68;
    const uint32_t plistAt = 28 + commandSize;
    b.u32(0xfeedface);
    b.u32(7);
    b.u32(3);
    b.u32(6);
    b.u32(1);  // ncmds
    b.u32(commandSize);
    b.u32(0);
    b.u32(0x1);
    b.u32(commandSize);
    b.name(o.segment);
    for (int i = 0; i < 4; ++i) b.u32(0);  // vmaddr, vmsize, fileoff, filesize
    b.u32(5);
    b.u32(5);
    b.u32(1);  // nsects
    b.u32(0);
    b.name(o.section);
    b.name(o.segment);
    b.u32(0);                         // addr
    b.u32(uint32_t(o.plist.size()));  // size
    b.u32(plistAt);                   // offset
    // Fills the section up to its 68 bytes: 32 for the two names, 12 for address, size and offset,
    // and 24 here.
    for (int i = 0; i < 6; ++i) b.u32(0);
    b.data += o.plist;
    return b.data;
}

// A universal file whose first slice (at 64) is a 64-bit library.
std::string universalLibrary(const Options& o = {}, uint32_t sliceMagic = 0xfeedfacf) {
    Bytes b;
    const uint32_t sliceAt = 64;
    // The 64-bit forms are larger: 72 + 80 = 152, so without the extra command the plist would
    // start at 32 + 152 = 184 in the slice.
    const uint32_t commandSize = 72 + 80;
    const uint32_t plistOffset = 32 + commandSize;  // from the start of the slice
    b.be32(0xcafebabe);
    b.be32(1);
    b.be32(0x01000007);
    b.be32(3);
    b.be32(sliceAt);
    b.be32(0);  // size, filled below
    b.be32(12);
    // The universal header and its one entry take 28 bytes; zeros fill the gap up to the slice.
    b.pad(sliceAt);
    b.u32(sliceMagic);
    b.u32(0x01000007);
    b.u32(3);
    b.u32(6);
    b.u32(2);  // ncmds: an unrelated command first
    b.u32(16 + commandSize);
    b.u32(0);
    b.u32(0);
    b.u32(0x2);  // LC_SYMTAB-like, stepped over
    b.u32(16);
    b.u32(0);
    b.u32(0);
    b.u32(0x19);
    b.u32(commandSize);
    b.name(o.segment);
    for (int i = 0; i < 4; ++i) b.u64(0);
    b.u32(5);
    b.u32(5);
    b.u32(1);
    b.u32(0);
    b.name(o.section);
    b.name(o.segment);
    b.u64(0);                         // addr
    b.u64(o.plist.size());            // size
    // The unrelated command moves the plist by 16 bytes, to 200 in the slice and so to 264 in the
    // file.
    b.u32(plistOffset + 16);          // offset, from the slice's start
    for (int i = 0; i < 7; ++i) b.u32(0);
    b.data += o.plist;
    return b.data;
}

struct LibraryVersionTest : ::testing::Test {
    TempFolder temp;
    RecordingLogger logger;
    // Gives every written file its own name; counter - 1 is the number of the latest one.
    int counter = 0;
    std::string write(const std::string& bytes) {
        const std::string path = temp / ("lib" + std::to_string(counter++) + ".dylib");
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(LibraryVersionTest, ValidThinAndUniversalLibraries) {
    StringUtils::PackageVersion v;
    const std::string thin = write(thinLibrary());
    EXPECT_TRUE(GetDynamicLibraryVersion(thin, v, &logger));
    EXPECT_EQ(std::vector<int64_t>({v.major, v.minor, v.patch, v.build}), std::vector<int64_t>({1, 2, 3, 4}));
    // Comparing the whole list also proves that a thin file logs nothing else.
    EXPECT_EQ(logger.lines, std::vector<std::string>{"30 FileUtils: Version for the dylib " + thin +
                                                     " successfully obtained"});

    // The logger keeps collecting over calls, so the lines of the thin file must go first.
    logger.lines.clear();
    StringUtils::PackageVersion u;
    const std::string fat = write(universalLibrary());
    EXPECT_TRUE(GetDynamicLibraryVersion(fat, u, &logger));
    EXPECT_EQ(u.build, 4);
    // The general reader recognises the universal header and hands the file on. The lines then
    // follow the walk: command 0x2 is stepped over, and 0x19 holds the segment.
    EXPECT_EQ(logger.lines, (std::vector<std::string>{
                                "30 FileUtils: Dynamic library is universal so calling the "
                                "GetUniversalDynamicLibraryVersion method",
                                "30 FileUtils: Type of load command 0x2",
                                "30 FileUtils: Type of load command 0x19",
                                "30 FileUtils: Segment loaded: __TEXT and it contains sections: 1",
                                "30 FileUtils: Version for the dylib " + fat + " successfully obtained"}));
}

TEST_F(LibraryVersionTest, FilesWithoutAVersion) {
    Options noSection;
    noSection.section = "__cstring";
    Options otherSegment;
    otherSegment.segment = "__DATA";
    Options noKey;
    noKey.plist = "<plist version=\"1.0\"><dict><key>CFBundleName</key><string>x</string></dict></plist>";
    Options notAPlist;
    notAPlist.plist = "garbage!";
    // Without its first 64 bytes the universal file is a bare 64-bit library, which the general
    // reader does not accept.
    std::string thin64 = universalLibrary().substr(64);

    struct Row {
        std::string what, bytes;
        bool universalReader;
        std::string extraLine;
    } rows[] = {
        {"thin 64-bit", thin64, false, ""},
        {"no section", thinLibrary(noSection), false, ""},
        {"other segment", thinLibrary(otherSegment), false, ""},
        {"no CFBundleVersion", thinLibrary(noKey), false, ""},
        {"not a plist", thinLibrary(notAPlist), false, ""},
        {"32-bit slice", universalLibrary({}, 0xfeedface), true, "50 FileUtils: magic value of dylib not matched feedface"},
        {"universal no section", universalLibrary(noSection), true, ""},
    };
    for (const auto& row : rows) {
        logger.lines.clear();
        const std::string path = write(row.bytes);
        StringUtils::PackageVersion v;
        // A marker: a failed call must leave the caller's version alone.
        v.major = 9;
        bool ok = row.universalReader ? GetUniversalDynamicLibraryVersion(path, v, &logger)
                                      : GetDynamicLibraryVersion(path, v, &logger);
        EXPECT_FALSE(ok) << row.what;
        EXPECT_EQ(v.major, 9) << row.what;
        // Fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(logger.lines.empty()) << row.what;
        EXPECT_EQ(logger.lines.back(), "50 FileUtils: Error Failed to get the dylib " + path + "  version") << row.what;
        if (!row.extraLine.empty()) {
            EXPECT_TRUE(logger.has(row.extraLine)) << row.what;
        }
    }

    logger.lines.clear();
    StringUtils::PackageVersion v;
    EXPECT_FALSE(GetDynamicLibraryVersion(temp / "missing.dylib", v, &logger));
    // An empty file can be opened but not mapped, since a mapping of length zero fails, so it gets
    // a different message from the missing file.
    EXPECT_FALSE(GetUniversalDynamicLibraryVersion(write(""), v, &logger));
    // The / binds tighter than the +, so each path is complete before the text is joined to it.
    EXPECT_EQ(logger.lines, (std::vector<std::string>{
                                "50 FileUtils: Error Failed open the dylib " + temp / "missing.dylib" +
                                    " while getting its version",
                                "50 FileUtils: Error Failed map the dylib " + temp / "lib" +
                                    std::to_string(counter - 1) + ".dylib while getting its version"}));
}

// The plist comes last in both files, so even the longest cut lacks its final byte and the
// section's size reaches beyond the end.
TEST_F(LibraryVersionTest, TruncatedFilesGiveNoVersionAtEveryLength) {
    for (const std::string& whole : {thinLibrary(), universalLibrary()}) {
        for (size_t length = 0; length < whole.size(); ++length) {
            const std::string path = write(whole.substr(0, length));
            StringUtils::PackageVersion v;
            EXPECT_FALSE(GetDynamicLibraryVersion(path, v)) << "cut at " << length;
            // Each length writes a new file, so they are removed at once instead of piling up.
            std::remove(path.c_str());
        }
    }
}

TEST_F(LibraryVersionTest, HostileFieldsStayInsideTheFile) {
    struct Row {
        std::string what;
        std::string bytes;
        bool found = false;
    };
    std::vector<Row> rows;
    Options noSection;
    noSection.section = "__other";
    // Starts from a fresh valid library and changes one field. Without the section the walk cannot
    // end early by finding the version.
    auto thinWith = [&noSection](size_t at, uint32_t value, bool withSection = true) {
        Bytes b{withSection ? thinLibrary() : thinLibrary(noSection)};
        b.put32(at, value);
        return b.data;
    };
    // Fields of the universal header need bigEndian; fields inside the slice are in host order.
    auto fatWith = [&noSection](size_t at, uint32_t value, bool bigEndian, bool withSection = true) {
        Bytes b{withSection ? universalLibrary() : universalLibrary(noSection)};
        if (bigEndian) {
            for (int i = 0; i < 4; ++i) b.data[at + i] = char((value >> (24 - 8 * i)) & 0xff);
        } else {
            b.put32(at, value);
        }
        return b.data;
    };
    // A count beyond the commands: found when the section comes first, else the
    // walk ends at the end of the file.
    rows.push_back({"ncmds huge", thinWith(16, 0xffffffff), true});
    rows.push_back({"ncmds huge, no section", thinWith(16, 0xffffffff, false)});
    rows.push_back({"cmdsize huge", thinWith(28 + 4, 0xfffffff0)});
    // A size of zero would never move the walk on, so it must end there instead of looping.
    rows.push_back({"cmdsize zero", thinWith(28 + 4, 0)});
    // Less than the 8 bytes that the command's type and size take up themselves.
    rows.push_back({"cmdsize below header", thinWith(28 + 4, 4)});
    rows.push_back({"nsects huge", thinWith(28 + 48, 0x7fffffff)});
    rows.push_back({"section size huge", thinWith(28 + 56 + 36, 0xffffffff)});
    // Offset plus plist size wraps round in 32 bits, so a sum kept that narrow would seem to lie
    // inside the file.
    rows.push_back({"section offset beyond", thinWith(28 + 56 + 40, 0xfffffff0)});
    rows.push_back({"no architectures", fatWith(4, 0, true)});
    rows.push_back({"slice beyond the end", fatWith(16, 0x7ffffff0, true)});
    rows.push_back({"slice ncmds huge", fatWith(64 + 16, 0xffffffff, false), true});
    rows.push_back({"slice ncmds huge, no section", fatWith(64 + 16, 0xffffffff, false, false)});
    // 64 for the slice, 32 for its header and 16 for the first command lead to the segment
    // command; its size field is 4 bytes in.
    rows.push_back({"slice cmdsize huge", fatWith(64 + 32 + 16 + 4, 0xffffff00, false)});
    rows.push_back({"slice section offset beyond", fatWith(64 + 32 + 16 + 72 + 48, 0xfffffff0, false)});
    for (const auto& row : rows) {
        const std::string path = write(row.bytes);
        StringUtils::PackageVersion v;
        // Only the two rows with a huge count and the section in place expect a version.
        EXPECT_EQ(GetDynamicLibraryVersion(path, v), row.found) << row.what;
    }
}

} // namespace
