// Whether the module's code may call the host's functions (its send and log
// functions) on the calling thread now. A thread of the module works for the
// life of the module that started it, from initialize to finalize; once that
// life has ended the thread calls the host no more, even while a later life
// is open. The host's own threads are bound to no life: for them the host's
// function pointers decide, which finalize clears. Each call is counted while
// it runs, so that the end of a life can wait for the calls that other
// threads began before it.
#pragma once

#include "platform/Clock.h"

namespace BrennUtils::HostCallGate {

// The life whose threads may call the host (an opaque token), or none.
void open(const void* life);
void close();
// True on a thread bound to no life, and on one bound to the open life.
bool allowed();

// Binds the calling thread to a life for its scope (a module thread for its
// whole procedure, the clean-up of a life on another thread).
class Binding {
public:
    explicit Binding(const void* life);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

private:
    const void* m_previous;
};

// One call of a host function, for its scope: made only when allowed(), and
// counted from before the function pointer is read until the call is over.
class Call {
public:
    Call();
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    explicit operator bool() const { return m_made; }

private:
    bool m_made;
};

// Waits until no other thread is inside a call, or bound passes on the
// platform clock (on the main loop's thread serving the loop meanwhile);
// true when none is. Clear the host's function pointers first.
bool waitForOtherCalls(k3platform::Duration bound);

} // namespace BrennUtils::HostCallGate
