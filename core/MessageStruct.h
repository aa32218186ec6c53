// The C structures and function types shared with the host process (the
// installed host header), with their fixed layout checked.
#pragma once

#include "k3containerUI/k3containerUI.h"

#include <cstddef>

static_assert(sizeof(MessageStruct) == 104, "wire layout");
static_assert(offsetof(MessageStruct, targetType) == 8, "wire layout");
static_assert(offsetof(MessageStruct, xmlData) == 72, "wire layout");
static_assert(offsetof(MessageStruct, isAsync) == 80, "wire layout");
static_assert(offsetof(MessageStruct, mainThread) == 82, "wire layout");
static_assert(offsetof(MessageStruct, requestID) == 88, "wire layout");
static_assert(offsetof(MessageStruct, isMsgExternal) == 96, "wire layout");
static_assert(offsetof(InitializationStructure, logMessage) == 16, "callback table");
