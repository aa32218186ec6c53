// Storage for the exported globals when the module's code is linked without
// its entry-point file (the tests). The loadable module defines them in
// Exports.cpp, and those definitions win.
#include "core/FontManager.h"
#include "core/Log.h"
#include "dialogs/K3UnifiedAlertController.h"

extern "C" {
__attribute__((weak)) K3_EXPORT LogMessageFn kLogMessageFnPtr = nullptr;
__attribute__((weak)) K3_EXPORT const char* kModuleName = "k3containerUI";
__attribute__((weak)) K3_EXPORT FontManager* fontManager = nullptr;
__attribute__((weak)) K3_EXPORT bool showingModelAlert = false;
}
