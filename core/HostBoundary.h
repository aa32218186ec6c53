// What the six exported entry points do; Exports.cpp hands each call over here
// so that tests can drive the boundary without loading the module.
#pragma once

#include "core/MessageStruct.h"

namespace HostBoundary {

int initialize(const char* commandLineXml, InitializationStructure* callbacks);
// Never throws: a failure while handling is logged and answered "<error/>".
const char* processMessage(const MessageStruct* message, FreeReplyFn* releasePlace);
// Ends the module's life (core/ModuleLife.h): the threads, the calls of
// processMessage already under way, then the context.
int finalize();
int applyResourcesToProcess();
int removeResourcesFromProcess();
int processCommandLine(int argc, char** argv);

} // namespace HostBoundary
