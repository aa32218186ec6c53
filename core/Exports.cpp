// The module's only exported symbols: six C entry points and four globals.
// Each entry point hands over to the boundary code in the module's library.
#include "core/FontManager.h"
#include "core/HostBoundary.h"
#include "core/Log.h"
#include "dialogs/K3UnifiedAlertController.h"

extern "C" {

K3_EXPORT LogMessageFn kLogMessageFnPtr = nullptr;
K3_EXPORT const char* kModuleName = "k3containerUI";
K3_EXPORT FontManager* fontManager = nullptr;
K3_EXPORT bool showingModelAlert = false;

K3_EXPORT int initialize(const char* commandLineXml, InitializationStructure* callbacks) {
    return HostBoundary::initialize(commandLineXml, callbacks);
}

K3_EXPORT const char* processMessage(const MessageStruct* message, FreeReplyFn* releasePlace) {
    return HostBoundary::processMessage(message, releasePlace);
}

K3_EXPORT int finalize() { return HostBoundary::finalize(); }

K3_EXPORT int applyResourcesToProcess() { return HostBoundary::applyResourcesToProcess(); }

K3_EXPORT int removeResourcesFromProcess() { return HostBoundary::removeResourcesFromProcess(); }

K3_EXPORT int processCommandLine(int argc, char** argv) {
    return HostBoundary::processCommandLine(argc, argv);
}

}
