/*
 * Records the address of each Object in a locked set from construction to destruction, so that an
 * address can be checked without being dereferenced. Pointer text is parsed to a number first and
 * then looked up in that set.
 */
#include "platform/Object.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace k3platform {
namespace {
struct Registry {
    std::mutex mutex;
    std::unordered_set<const void*> live;
};
Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: objects may outlive static destruction order
    return *r;
}
} // namespace

Object::Object() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.live.insert(this);
}

// The base destructor runs after those of derived classes, so an object still counts as live while
// they run.
Object::~Object() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.live.erase(this);
}

std::string Object::pointerText() const { return pointerToText(this); }

std::string pointerToText(const void* pointer) {
    // Room for the prefix, two digits for each byte and the terminator: 2 + 16 + 1 = 19 with
    // 8-byte pointers.
    char buf[2 + 2 * sizeof(uintptr_t) + 1];
    std::snprintf(buf, sizeof buf, "0x%jx", static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(pointer)));
    return buf;
}

const void* pointerFromText(const std::string& text) {
    if (text.empty()) return nullptr;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(begin, &end, hex ? 16 : 10);
    // strtoull accepts a sign and would turn "-1" into a huge value, so signs are refused here.
    // Text with a tail such as "12ab" fails too, as does a number out of range.
    if (errno != 0 || end == begin || *end != '\0' || *begin == '-' || *begin == '+') return nullptr;
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
}

Object* liveObject(const void* pointer) {
    if (!pointer) return nullptr;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.live.count(pointer)) return nullptr;
    // The cast from void is valid because the constructor registered the address of the Object
    // part itself.
    return static_cast<Object*>(const_cast<void*>(pointer));
}

Object* liveObjectForText(const std::string& text) { return liveObject(pointerFromText(text)); }

bool isLive(const void* pointer) { return liveObject(pointer) != nullptr; }

size_t liveObjectCount() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.live.size();
}

} // namespace k3platform
