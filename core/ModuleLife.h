// One life of the module in the host's process, from initialize to the end of
// finalize, and what may run inside it: the calls of processMessage under way
// on any thread, how deep the calling thread is inside the module's code, and
// the module's own threads.
//
// finalize ends the life at once when it is called from outside the module.
// Called from inside (from a host callback made inside a call, a handler or a
// module thread), it closes the gate and the host's callbacks there and then,
// and the life ends when the outermost call returns: the thread that brings the
// calls under way to none, or a module thread at its end, ends it. A life whose
// thread is still inside a call of the host when its bound passes is given up,
// not freed, and deleted at a later initialize or finalize once that thread has
// ended.
#pragma once

class ApplicationContext;

namespace ModuleLife {

// The calling thread runs the module's code for the scope: a call of
// processMessage, a handler that the main loop runs on behalf of another
// thread's call, a module thread's procedure.
class Inside {
public:
    Inside();
    ~Inside();
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
};

// Whether the calling thread is inside the module's code.
bool insideCall();

// One call into the module from outside (processMessage, a web page's
// message): inside, and counted among the calls under way. The call that ends
// last performs a finalize that waits for it. The main loop's entries into the
// module's code (platform/ModuleEntry.h) count the same way.
class Call {
public:
    Call();
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
};

// Whether calls reach the context: only while a life is open and no finalize
// has begun.
bool admitsCalls();

// initialize's start: false when it must do nothing, because a finalize made
// inside a call still waits for that call. Deletes the lives given up earlier
// whose threads have ended.
bool lifeMayBegin();
// initialize's end: the context's threads may call the host from now on.
void lifeBegan(ApplicationContext* context);
// initialize failed: what it built goes, and the module is as it was before.
void lifeFailedToBegin();

int finalize();

// A thread of the context has ended its procedure (on that thread).
void moduleThreadEnded(ApplicationContext* context);

} // namespace ModuleLife
