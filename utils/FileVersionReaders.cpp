/*
 * Reads a version out of a Mach-O dynamic library or an application bundle. For a library it maps
 * the file, walks the load commands to the "__info_plist" section of the "__TEXT" segment and
 * takes CFBundleVersion from the property list embedded there. GetDynamicLibraryVersion walks a
 * thin 32-bit image itself and hands a universal file to GetUniversalDynamicLibraryVersion, which
 * looks at the first architecture and accepts a 64-bit image there. Both go through
 * walkLoadCommands, with a Layout giving the field positions. getApplicationVersion shares none of
 * this: it parses the bundle's Info.plist.
 */
#include "utils/FileOperations.h"

#include "platform/PropertyList.h"
#include "utils/BrennLog.h"
#include "utils/FilePathText.h"
#include "utils/StringUtils.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace BrennUtils {
namespace FileUtils {
namespace {

constexpr const char* kComponent = "FileUtils";
constexpr uint32_t kFatMagic = 0xcafebabe;
// The universal header is big-endian on disk while the magic is read in host order, so a
// little-endian host sees the bytes ca fe ba be as this value.
constexpr uint32_t kFatMagicSwapped = 0xbebafeca;
constexpr uint32_t kMachMagic32 = 0xfeedface;
constexpr uint32_t kMachMagic64 = 0xfeedfacf;

// The file mapped read-only; released and closed on destruction.
class MappedFile {
public:
    // To be called once per object, since a second call would overwrite the descriptor and
    // mapping. The failure paths need no clean-up of their own: a descriptor already opened stays
    // in m_fd for the destructor.
    bool open(const std::string& path, IUtilsLogger* logger) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            brennLog(logger, kLogError, kComponent, "Error Failed open the dylib %s while getting its version",
                     path.c_str());
            return false;
        }
        struct stat st{};
        if (::fstat(m_fd, &st) != 0) {
            brennLog(logger, kLogError, kComponent, "Error Failed to fstat file '%s' while getting its version",
                     path.c_str());
            return false;
        }
        // mmap refuses a length of zero, so an empty file is sent down the same failure path
        // without the call.
        void* data = st.st_size > 0 ? ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, m_fd, 0)
                                    : MAP_FAILED;
        if (data == MAP_FAILED) {
            brennLog(logger, kLogError, kComponent, "Error Failed map the dylib %s while getting its version",
                     path.c_str());
            return false;
        }
        m_data = static_cast<const unsigned char*>(data);
        m_size = size_t(st.st_size);
        return true;
    }
    ~MappedFile() {
        // m_data is set only after a successful mapping, so MAP_FAILED never reaches munmap.
        if (m_data) ::munmap(const_cast<unsigned char*>(m_data), m_size);
        if (m_fd >= 0) ::close(m_fd);
    }

    size_t size() const { return m_size; }
    // Subtracts instead of adding offset and length, because a sum of values taken from the file
    // could wrap. With 100 bytes mapped, offset 96 and length 4 fit; length 8 does not, as only 4
    // bytes remain.
    bool fits(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }
    // Reads in host byte order (the Mach-O headers) or big-endian (the universal header).
    bool u32(uint64_t offset, uint32_t& out, bool bigEndian = false) const {
        if (!fits(offset, 4)) return false;
        if (bigEndian) {
            const unsigned char* p = m_data + offset;
            out = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        } else {
            // Copied rather than read through a pointer, since the offset need not be aligned for
            // the type.
            std::memcpy(&out, m_data + offset, 4);
        }
        return true;
    }
    bool u64(uint64_t offset, uint64_t& out) const {
        if (!fits(offset, 8)) return false;
        std::memcpy(&out, m_data + offset, 8);
        return true;
    }
    // A fixed 16-byte name field, which need not be NUL-terminated.
    std::string name16(uint64_t offset) const {
        if (!fits(offset, 16)) return {};
        const char* p = reinterpret_cast<const char*>(m_data + offset);
        return std::string(p, strnlen(p, 16));
    }
    // Does no range check: the caller must have passed the whole range through fits first.
    const char* at(uint64_t offset) const { return reinterpret_cast<const char*>(m_data + offset); }

private:
    int m_fd = -1;
    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
};

// Field positions for the 32-bit and 64-bit forms, so that one loop can walk both. The positions
// inside a section record are not listed here; `wide` selects them in walkLoadCommands.
struct Layout {
    uint32_t segmentCommand;      // LC_SEGMENT or LC_SEGMENT_64
    uint64_t segmentHeaderSize;   // 56 or 72
    uint64_t nsectsOffset;        // within the segment command
    uint64_t sectionSize;         // 68 or 80
    bool wide;                    // 64-bit section size field
    bool logCommands;
};

// In both forms the section count lies 8 bytes before the end of the segment header (48 of 56, 64
// of 72), with a 4-byte flags field after it.
constexpr Layout kThin{0x1, 56, 48, 68, false, false};
constexpr Layout kUniversal{0x19, 72, 64, 80, true, true};

// True means that CFBundleVersion exists and is a string; it does not tell whether the text was a
// well-formed version.
bool versionFromPlist(const char* bytes, uint64_t length, StringUtils::PackageVersion& version) {
    k3platform::PropertyList plist;
    if (!plist.parse(bytes, size_t(length))) return false;
    k3platform::PlistNode entry = plist.root().entry("CFBundleVersion");
    if (!entry.isString()) return false;
    StringUtils::GetPackageVersionFromPackageVersionString(entry.text(), version);
    return true;
}

// Walks the load commands from commandsAt; section offsets count from sliceAt.
bool walkLoadCommands(const MappedFile& file, uint64_t sliceAt, uint64_t commandsAt, uint32_t count,
                      const Layout& layout, IUtilsLogger* logger, StringUtils::PackageVersion& version) {
    uint64_t at = commandsAt;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t command = 0, commandSize = 0;
        // The count comes from the file and may be too large; the walk then ends here, at the
        // first command header that lies outside the mapping.
        if (!file.u32(at, command) || !file.u32(at + 4, commandSize)) break;
        if (layout.logCommands) brennLog(logger, kLogInfo, kComponent, "Type of load command 0x%x", command);
        // The minimum size keeps the subtraction from commandSize below from wrapping, and the
        // fits test puts the whole command inside the mapping. A segment that fails either test is
        // not read but is still stepped over.
        if (command == layout.segmentCommand && commandSize != 0 && commandSize >= layout.segmentHeaderSize &&
            file.fits(at, commandSize)) {
            const std::string segment = file.name16(at + 8);
            uint32_t sections = 0;
            // Cannot fail here: the count lies within the segment header, which the condition
            // above has shown to be mapped.
            file.u32(at + layout.nsectsOffset, sections);
            if (layout.logCommands)
                brennLog(logger, kLogInfo, kComponent, "Segment loaded: %s and it contains sections: %d",
                         segment.c_str(), int(sections));
            // Multiplied in 64 bits, because a 32-bit product could wrap to something small:
            // 0x10000000 sections of 80 bytes would come out as 0 and pass the next test.
            const uint64_t tableSize = uint64_t(sections) * layout.sectionSize;
            // The section table must fit in what the command holds after its header. A 64-bit
            // command of 232 bytes leaves 232 - 72 = 160, enough for two records of 80 but not for
            // three.
            if (segment == "__TEXT" && sections > 0 && tableSize <= commandSize - layout.segmentHeaderSize) {
                for (uint32_t s = 0; s < sections; ++s) {
                    const uint64_t record = at + layout.segmentHeaderSize + uint64_t(s) * layout.sectionSize;
                    if (file.name16(record) != "__info_plist") continue;
                    uint64_t size = 0;
                    uint32_t narrow = 0, offset = 0;
                    // A record starts with two 16-byte names, followed by address, size and file
                    // offset. With 8-byte address and size the last two are at 40 and 48; with
                    // 4-byte ones they are at 36 and 40.
                    if (layout.wide) {
                        file.u64(record + 40, size);
                        file.u32(record + 48, offset);
                    } else {
                        file.u32(record + 36, narrow);
                        file.u32(record + 40, offset);
                        size = narrow;
                    }
                    const uint64_t start = sliceAt + offset;
                    // The first section of this name decides: if its range or its property list is
                    // unusable, the walk fails without trying later sections or segments.
                    if (!file.fits(start, size)) return false;
                    return versionFromPlist(file.at(start), size, version);
                }
            }
        }
        // A command shorter than its own header cannot be stepped over.
        if (commandSize < 8) break;
        at += commandSize;
    }
    return false;
}

bool finish(bool found, const std::string& path, IUtilsLogger* logger) {
    if (!found) {
        brennLog(logger, kLogError, kComponent, "Error Failed to get the dylib %s  version", path.c_str());
        return false;
    }
    brennLog(logger, kLogInfo, kComponent, "Version for the dylib %s successfully obtained", path.c_str());
    return true;
}

} // namespace

bool GetDynamicLibraryVersion(const std::string& path, StringUtils::PackageVersion& version, void* logger) {
    IUtilsLogger* own = static_cast<IUtilsLogger*>(logger);
    bool universal = false;
    bool found = false;
    {
        // The inner scope unmaps and closes the file before the universal reader opens and maps it
        // again.
        MappedFile file;
        if (!file.open(path, own)) return false;
        uint32_t magic = 0;
        // A file shorter than 4 bytes leaves magic at 0, which matches no known form and ends as
        // not found.
        file.u32(0, magic);
        universal = magic == kFatMagic || magic == kFatMagicSwapped;
        uint32_t count = 0;
        // The 32-bit Mach-O header is 28 bytes long, with the number of load commands at offset 16
        // and the first command directly behind it.
        if (!universal && magic == kMachMagic32 && file.u32(16, count) && count != 0 && file.fits(0, 28))
            found = walkLoadCommands(file, 0, 28, count, kThin, own, version);
    }
    if (universal) {
        brennLog(own, kLogInfo, kComponent,
                 "Dynamic library is universal so calling the GetUniversalDynamicLibraryVersion method");
        return GetUniversalDynamicLibraryVersion(path, version, logger);
    }
    return finish(found, path, own);
}

bool GetUniversalDynamicLibraryVersion(const std::string& path, StringUtils::PackageVersion& version,
                                       void* logger) {
    IUtilsLogger* own = static_cast<IUtilsLogger*>(logger);
    MappedFile file;
    if (!file.open(path, own)) return false;
    bool found = false;
    uint32_t architectures = 0, sliceAt = 0;
    // The first architecture record follows the 8-byte header; its fields are big-endian.
    if (file.u32(4, architectures, true) && architectures != 0 && file.u32(16, sliceAt, true)) {
        uint32_t magic = 0, count = 0;
        // When the slice offset points outside the file, neither branch runs and only finish logs
        // the failure.
        if (file.u32(sliceAt, magic) && magic != kMachMagic64) {
            brennLog(own, kLogError, kComponent, "magic value of dylib not matched %x", magic);
        } else if (magic == kMachMagic64 && file.fits(sliceAt, 32) && file.u32(uint64_t(sliceAt) + 16, count) &&
                   count != 0) {
            // The 64-bit header has 4 bytes more than the 32-bit one, so commands start 32 bytes
            // into the slice, while the count stays at offset 16.
            found = walkLoadCommands(file, sliceAt, uint64_t(sliceAt) + 32, count, kUniversal, own, version);
        }
    }
    return finish(found, path, own);
}

// appPath is taken by value because the path of Info.plist is built in it. `version` is written
// only on success.
bool getApplicationVersion(std::string appPath, std::string& version) {
    if (!AppendPathText(appPath, "/Contents/Info.plist")) return false;
    k3platform::PropertyList plist;
    if (!plist.parseFile(appPath)) return false;
    k3platform::PlistNode entry = plist.root().entry("CFBundleShortVersionString");
    if (!entry.isString()) return false;
    version = entry.text();
    return true;
}

} // namespace FileUtils
} // namespace BrennUtils
