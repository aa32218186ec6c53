/*
 * k3containerUI: what a host process needs to load and drive the module.
 *
 * The module is a shared library inside a bundle
 * (k3containerUI.bundle/Contents/MacOS/k3containerUI.so). A host opens it with
 * dlopen, resolves the six entry points named below with dlsym, calls
 * initialize once with its callback table, and from then on talks to the module
 * only through messages: the host calls processMessage, the module calls the
 * host's sendMessage. Everything is plain C; the layout is fixed for x86-64
 * with natural alignment, so host and module may be built apart.
 */
#ifndef K3CONTAINERUI_K3CONTAINERUI_H
#define K3CONTAINERUI_K3CONTAINERUI_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * One message, in either direction. Every text is a NUL-terminated UTF-8
 * string owned by the sender and valid only for the duration of the call that
 * carries it; the receiver copies what it keeps. Every text but requestID
 * (where null reads as empty) must be set: processMessage answers a record
 * with another null text "InvalidArguments", and the module never sends one.
 */
struct MessageStruct {
    int32_t version;              /* 1, or 2 when requestID is set */
    const char* targetType;       /* "Applet", "CmdCtr", "Core", ... */
    const char* targetID;         /* the receiving applet's ID */
    const char* targetVersion;
    const char* targetInstanceID;
    const char* sourceID;         /* the sending applet's ID; the module checks it for
                                     messages that hand out or change credentials */
    const char* sourceVersion;
    const char* sourceInstanceID;
    const char* message;          /* the message name, e.g. "GetOSLocale" */
    const char* xmlData;          /* the payload: an XML document, or empty */
    uint8_t isAsync;              /* 1: the sender does not wait for an answer */
    uint8_t enableLog;            /* 0: the record may carry a secret; never log
                                     its payload or its reply */
    uint8_t mainThread;           /* 1: deliver on the receiver's main thread */
    const char* requestID;        /* read only from version 2 on */
    uint8_t isMsgExternal;
};

/*
 * Releases a reply that crossed the boundary. Returns false when given null.
 * Whoever answers a call stores the release function for its reply in the
 * caller's FreeReplyFn slot (or null when the reply needs no release); the
 * caller calls it once, with the reply, when done reading.
 */
typedef bool (*FreeReplyFn)(const void* reply);

/*
 * The host's send function, called by the module on any of its threads
 * (and re-entrantly from inside processMessage), never once finalize has
 * returned. Returns the reply text, or null for none, and may store its
 * release function in *freeReply.
 */
typedef const char* (*SendMessageFn)(const struct MessageStruct* message, FreeReplyFn* freeReply);

/*
 * The host's printf-style log function, called on any thread, never once
 * finalize has returned: (level, module, category, "", "", format,
 * arguments...). Levels: 10 trace, 20 debug, 30 info, 40 warning, 50 error.
 * Outside text in the arguments has its control characters escaped, and no
 * secret is ever passed.
 */
typedef void (*LogMessageFn)(int level, const char* module, const char* category, const char* reserved1,
                             const char* reserved2, const char* format, ...);

/*
 * The host's callback table, handed to initialize. The module reads word 1
 * (send) and word 2 (log) and keeps the pointers until finalize returns;
 * words 0, 3 and 4 are the host's own.
 */
struct InitializationStructure {
    void* word0;
    SendMessageFn sendMessage;
    LogMessageFn logMessage;
    void* hostSlot3;
    void* hostSlot4;
};

/*
 * The six entry points, by the names dlsym finds them under.
 *
 * "initialize": called once, on the host's main thread, before anything else.
 *   commandLineXml is the <CommandLineArguments> document (appletID,
 *   appletVersion, appletInstanceID, appletDIR, isHighDPI, ...). Returns 0,
 *   also when the document is unusable (the module then keeps its defaults)
 *   and when the module fails inside it (logged at level 50; the module then
 *   stays as it was before initialize). After finalize, a later initialize
 *   starts a fresh life; one made while a finalize called from inside a call
 *   has not taken effect yet does nothing.
 *
 * "processMessage": called by the host on any thread, also on several at once.
 *   A message that drives windows, alerts or menus is handled on the host's
 *   main thread whoever delivers it: a call from another thread waits until
 *   the main thread has handled it, a modal session (an alert, a prompt, an
 *   open panel) until it is answered. The host keeps serving its main loop
 *   meanwhile, as it does while finalize runs on another thread, and never
 *   makes its main thread wait for a processMessage call under way on another
 *   thread (not inside its send function, not by joining a thread that is
 *   delivering to the module, not behind a lock such a thread holds): that
 *   call may be waiting for the main loop. The other messages (the desktop
 *   service's start and ping broadcasts, the text, property, locale, version,
 *   profile and proxy queries, the sign-in, token and sign-out notices) are
 *   handled on the delivering thread and wait for the main loop only for the
 *   window-system step they hand it. Where the module's main thread waits for
 *   another thread's work, it serves the main loop meanwhile.
 *   Returns the reply text (never null). When releasePlace is not null the
 *   module stores the release function for the reply there (null for a reply
 *   that needs none); when it is null, the reply stays valid until the calling
 *   thread's next call. An invalid record is answered "InvalidArguments", a
 *   payload over 16 MiB too; a name the module does not handle is answered
 *   "MethodNotFoundError"; a failure inside the module is answered "<error/>";
 *   before initialize and once finalize has begun, every call is answered "".
 *
 * "finalize": called once, when the host is done, on any thread, also from
 *   inside a call of the module (from the host's send or log function, also
 *   while the module's code runs for its main-loop work, for what a person did
 *   on screen, or for a web page's message). Every
 *   processMessage that starts after it is answered "". It stops the module's
 *   threads, waiting up to 5 s for each, lets the calls under way on other
 *   threads finish and frees everything; windows, menus and views are freed on
 *   the main thread, which the host keeps serving meanwhile. A thread of the
 *   module still inside a call of the host when its 5 s have passed is not
 *   waited for: what it uses is left alive (a level-40 line says so), it calls
 *   the host no more than to release that call's reply and then ends, and a
 *   later initialize or finalize frees what was left once it has ended.
 *   Called from inside a call, finalize does not wait for the calls under way:
 *   it takes effect when the outermost call returns (the processMessage under
 *   way, the main-loop work, the person's action or the page's message, or the
 *   module's thread that called the host, at its end). After
 *   either, the module's code stays loaded for the rest of the process
 *   (dlclose does not unmap it). Once finalize has returned the module calls
 *   neither the host's send nor its log function, on any thread: a call that
 *   another thread began is over by then (finalize waits up to 5 s for it).
 *   Without an initialize before it, and a second time, it does nothing.
 *   Returns 0.
 *
 * "applyResourcesToProcess" / "removeResourcesFromProcess": register and
 *   remove the bundle's fonts for the process, on the main thread. Return 0.
 *
 * "processCommandLine": hands the module the process's own arguments. Returns 0.
 */
typedef int (*InitializeFn)(const char* commandLineXml, struct InitializationStructure* callbacks);
typedef const char* (*ProcessMessageFn)(const struct MessageStruct* message, FreeReplyFn* releasePlace);
typedef int (*FinalizeFn)(void);
typedef int (*ResourcesFn)(void);
typedef int (*ProcessCommandLineFn)(int argc, char** argv);

/*
 * The least a host does.
 *
 * Command line: the module's identity, which it puts on every record it sends
 *   (answers find it by it):
 *     <CommandLineArguments><appletID>K3Container_UINative</appletID>
 *     <appletVersion>1.0</appletVersion><appletInstanceID>ID</appletInstanceID>
 *     </CommandLineArguments>
 *   Everything else is optional: appletDIR (the bundle folder), isHighDPI, and
 *   the start-up choices (onOSstartup, closeWindow, showwindow, userGuid), which
 *   are read from the payload of "PreTSRCStartedUp", the same document.
 *
 * Main loop: the window system's (the application's; in this tree the
 *   platform stand-in's, which k3host serves). A host that delivers every
 *   message on its main thread needs none for answers: each is handled there
 *   and answered before processMessage returns, and only the module's timed
 *   and posted work waits for the loop. A host that delivers on other threads
 *   must serve it (see processMessage), or the window-system messages it
 *   delivers there never come back.
 *
 * Send function: returns the receiver's reply, or null for none (a record with
 *   isAsync 1, which the host queues or takes at once, or no receiver); the
 *   module reads null as the empty text. It copies the reply before its own
 *   call goes on, then calls the function the host stored in *freeReply, once;
 *   a text that needs no release (a static one) leaves *freeReply null. A
 *   reply over 16 MiB counts as none: it is released unread (level-40 line).
 */

#define K3CONTAINERUI_LIBRARY_IN_BUNDLE "Contents/MacOS/k3containerUI.so"

#ifdef __cplusplus
}
#endif

#endif /* K3CONTAINERUI_K3CONTAINERUI_H */
