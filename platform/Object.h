// Base of every window-system object of the stand-in (windows, views, menus,
// alerts...). Each live object is entered in one process-wide registry, so a
// native pointer that crossed a boundary as text ("0x…") can be turned back
// into the object only while it is alive: an unknown or stale pointer maps to
// null and is never dereferenced.
#pragma once

#include "platform/MainThreadCheck.h"

#include <string>
#include <version>
#if __cpp_lib_source_location
#include <source_location>
#endif

namespace k3platform {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The class name a person would see in the screen dump ("NSWindow", "KORColoredView").
    virtual std::string className() const { return "NSObject"; }
    // This object's address as pointer text.
    std::string pointerText() const;

protected:
    // Window-system objects call this in every operation (see MainThreadCheck.h).
#if __cpp_lib_source_location
    void touch(std::source_location where = std::source_location::current()) const {
        if (mainThreadCheckEnabled() && offTheMainThread()) checkMainThread(className(), this, where.function_name());
    }
#else
    // clang 14 (the fuzz targets' compiler) lacks what libstdc++'s
    // <source_location> needs; the unqualified name has to do there.
    void touch(const char* function = __builtin_FUNCTION()) const {
        if (mainThreadCheckEnabled() && offTheMainThread()) checkMainThread(className(), this, function);
    }
#endif
};

// "0x" and lower-case hexadecimal digits; "0x0" for null.
std::string pointerToText(const void* pointer);
// Parses pointer text ("0x…"/"0X…" hexadecimal, decimal otherwise); null for anything else.
const void* pointerFromText(const std::string& text);

// The live object at that address, or null when none is registered there.
Object* liveObject(const void* pointer);
Object* liveObjectForText(const std::string& text);
bool isLive(const void* pointer);

template <class T>
T* liveObjectAs(const std::string& text) {
    return dynamic_cast<T*>(liveObjectForText(text));
}
template <class T>
T* liveObjectAs(const void* pointer) {
    return dynamic_cast<T*>(liveObject(pointer));
}

// Number of live objects (tests check that nothing leaks).
size_t liveObjectCount();

} // namespace k3platform
