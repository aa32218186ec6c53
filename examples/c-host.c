/*
 * A host in C99, written from the installed header alone. It loads the
 * module, initialises it with the smallest command line, delivers three
 * messages on its main thread, prints what the module sends and what it
 * answers, and finalises it.
 *
 *     cc -std=c99 c-host.c $(pkg-config --cflags --libs k3containerUI) -o c-host
 *     ./c-host "$(pkg-config --variable=module k3containerUI)"
 *
 * The module's folders (preferences, the desktop-service folder) lie under the
 * platform's system root and home folder: K3_SYSTEM_ROOT and K3_HOME move them.
 */
#include <k3containerUI/k3containerUI.h>

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static bool releaseCopy(const void* reply) {
    if (!reply) return false;
    free((void*)reply);
    return true;
}

static const char* heapCopy(const char* text, FreeReplyFn* freeReply) {
    char* copy = malloc(strlen(text) + 1);
    if (!copy) return NULL;
    strcpy(copy, text);
    *freeReply = releaseCopy;
    return copy;
}

/*
 * Every record the module sends lands here, on whichever of its threads sent
 * it. This host stands in for the localisation applet; anything else gets
 * the empty text. An asynchronous record gets no reply.
 */
static const char* sendMessage(const struct MessageStruct* record, FreeReplyFn* freeReply) {
    *freeReply = NULL;
    printf("  module sends %s to %s %s\n", record->message, record->targetType, record->targetID);
    if (record->isAsync) return NULL;
    if (strcmp(record->message, "GetLocaleForApplet") == 0) return heapCopy("en_US", freeReply);
    if (strcmp(record->message, "LocalizeData") == 0)
        return heapCopy("<localizedData><data toLocalize=\"$$$/TSRC/Quit\">Quit</data></localizedData>", freeReply);
    return ""; /* a static text: no release */
}

static void logMessage(int level, const char* module, const char* category, const char* reserved1,
                       const char* reserved2, const char* format, ...) {
    va_list arguments;
    (void)reserved1;
    (void)reserved2;
    if (level < 40) return;
    fprintf(stderr, "%d %s %s: ", level, module, category);
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
}

/* An entry point by its name: dlsym's object pointer copied into a function pointer, as POSIX allows. */
static bool find(void* library, const char* name, void* entry, size_t size) {
    void* address = dlsym(library, name);
    if (!address || size != sizeof address) return false;
    memcpy(entry, &address, size);
    return true;
}

/* The module's entry points, found by name. */
struct Module {
    InitializeFn initialize;
    ProcessMessageFn processMessage;
    FinalizeFn finalize;
};

static bool deliver(const struct Module* module, const char* name, const char* payload) {
    struct MessageStruct record;
    FreeReplyFn release = NULL;
    const char* reply;
    memset(&record, 0, sizeof record);
    record.version = 1;
    record.targetType = "Applet";
    record.targetID = "K3Container_UINative";
    record.targetVersion = "1.0";
    record.targetInstanceID = "C-HOST-1";
    record.sourceID = "K3Container_BL";
    record.sourceVersion = "1.0";
    record.sourceInstanceID = "";
    record.message = name;
    record.xmlData = payload;
    record.enableLog = 1;
    record.requestID = "";
    printf("%s\n", name);
    reply = module->processMessage(&record, &release);
    printf("  reply: %s\n", reply ? reply : "(null)");
    if (release) release(reply);
    return reply != NULL;
}

int main(int argc, char** argv) {
    /* The module's identity on what it sends: the host routes answers back by it. */
    static const char* const commandLine =
        "<CommandLineArguments><appletID>K3Container_UINative</appletID><appletVersion>1.0</appletVersion>"
        "<appletInstanceID>C-HOST-1</appletInstanceID></CommandLineArguments>";
    struct InitializationStructure callbacks = {NULL, sendMessage, logMessage, NULL, NULL};
    struct Module module;
    void* library;
    bool ok;

    if (argc != 2) {
        fprintf(stderr, "usage: %s MODULE (pkg-config --variable=module k3containerUI)\n", argv[0]);
        return 2;
    }
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    if (!find(library, "initialize", &module.initialize, sizeof module.initialize) ||
        !find(library, "processMessage", &module.processMessage, sizeof module.processMessage) ||
        !find(library, "finalize", &module.finalize, sizeof module.finalize)) {
        fprintf(stderr, "%s lacks an entry point\n", argv[1]);
        return 2;
    }

    module.initialize(commandLine, &callbacks);
    ok = deliver(&module, "GetApplicationVersion", "");
    ok = deliver(&module, "GetOSLocale", "") && ok;
    ok = deliver(&module, "GetLocalizedString", "<localize><key>$$$/TSRC/Quit</key></localize>") && ok;
    module.finalize();
    /* Left loaded: the module's static destructors run at the process's exit. */
    return ok ? 0 : 1;
}
