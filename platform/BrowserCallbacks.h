// Functions that a web-view framework calls back with the messages of a browser
// page. A module hands the framework such a function as pointer text; the
// framework turns the text back into a function only through this registry, so
// an address that nobody registered (or that was withdrawn) is never called.
#pragma once

#include <string>

namespace k3platform {

// A browser page's message: its name and its data, both NUL-terminated.
using BrowserMessageCallback = int (*)(const char* name, const char* data);

// Registering the same function twice keeps one entry; null is ignored.
void registerBrowserCallback(BrowserMessageCallback callback);
void unregisterBrowserCallback(BrowserMessageCallback callback);
// The registered function whose address the text names ("0x…"), or null.
BrowserMessageCallback browserCallbackForText(const std::string& pointerText);

} // namespace k3platform
