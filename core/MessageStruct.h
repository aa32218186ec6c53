// The C structures and function types shared with the host process.
// The layout is fixed (x86-64, natural alignment): the host is built apart.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct MessageStruct {
    int32_t version;
    const char* targetType;
    const char* targetID;
    const char* targetVersion;
    const char* targetInstanceID;
    const char* sourceID;
    const char* sourceVersion;
    const char* sourceInstanceID;
    const char* message;
    const char* xmlData;
    uint8_t isAsync;
    uint8_t enableLog;
    uint8_t mainThread;
    const char* requestID;  // read only from version 2 on
    uint8_t isMsgExternal;
};

// Frees a reply that crossed the boundary; false when given null.
typedef bool (*FreeReplyFn)(const void* reply);

// The host's send function: returns the reply (null for none) and may store the
// release function for it in *freeReply.
typedef const char* (*SendMessageFn)(const MessageStruct* message, FreeReplyFn* freeReply);

// The host's printf-style log function:
// (level, module, category, "", "", format, arguments...).
typedef void (*LogMessageFn)(int level, const char* module, const char* category,
                             const char* reserved1, const char* reserved2, const char* format, ...);

// The host's callback table: word 1 send, word 2 log; 0 unread, 3 and 4 kept.
struct InitializationStructure {
    void* word0;
    SendMessageFn sendMessage;
    LogMessageFn logMessage;
    void* hostSlot3;
    void* hostSlot4;
};

// The module's exports, as the host resolves them.
typedef int (*InitializeFn)(const char* commandLineXml, InitializationStructure* callbacks);
typedef const char* (*ProcessMessageFn)(const MessageStruct* message, FreeReplyFn* freeReply);
typedef int (*FinalizeFn)();
typedef int (*ResourcesFn)();
typedef int (*ProcessCommandLineFn)(int argc, char** argv);
}

static_assert(sizeof(MessageStruct) == 104, "wire layout");
static_assert(offsetof(MessageStruct, targetType) == 8, "wire layout");
static_assert(offsetof(MessageStruct, xmlData) == 72, "wire layout");
static_assert(offsetof(MessageStruct, isAsync) == 80, "wire layout");
static_assert(offsetof(MessageStruct, mainThread) == 82, "wire layout");
static_assert(offsetof(MessageStruct, requestID) == 88, "wire layout");
static_assert(offsetof(MessageStruct, isMsgExternal) == 96, "wire layout");
static_assert(offsetof(InitializationStructure, logMessage) == 16, "callback table");
