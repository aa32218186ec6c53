/*
 * Runs modal sessions as nested loops on the call stack. Each run keeps its ModalSession as a
 * local and puts a pointer to it on a shared stack, through which stop, stopSession, current and
 * sessionFor reach it. Stopping only sets a flag and a code; the loop in run sees the flag on its
 * next turn and returns the code. The loop serves queued work first and turns to the responder
 * when there is none. The shared state has no lock.
 */
#include "platform/ModalSession.h"

#include "platform/PlatformLog.h"
#include "platform/RunLoop.h"

#include <algorithm>
#include <thread>

namespace k3platform {
namespace {
struct State {
    std::vector<ModalSession*> stack;
    std::shared_ptr<ModalResponder> responder;
    ModalSessions::FailureHandler failure;
    uint64_t nextId = 1;
};
State& state() {
    static State s;
    return s;
}
} // namespace

int ModalSessions::run(ModalKind kind, Object* subject, Window* window, std::string description, int defaultCode) {
    auto& s = state();
    RunLoop& loop = RunLoop::main();
    // While the loop is unbound, no thread is refused.
    if (loop.isBound() && !loop.isLoopThread()) {
        // Sessions serve the main thread's queue; from any other thread they would run its work there.
        reportFailure(description + " was run off the main thread");
        return kModalResponseAbort;
    }
    ModalSession session;
    session.id = s.nextId++;
    session.kind = kind;
    session.subject = subject;
    session.window = window;
    session.description = std::move(description);
    session.defaultCode = defaultCode;
    s.stack.push_back(&session);
    // Off the stack however the session ends, an exception from its work included.
    struct Pop {
        std::vector<ModalSession*>& stack;
        ModalSession* session;
        ~Pop() { stack.erase(std::remove(stack.begin(), stack.end(), session), stack.end()); }
    } pop{s.stack, &session};

    while (!session.stopped) {
        // The responder is asked only after a pass that ran nothing, so a step sees the effects of
        // work that the step before it queued.
        if (loop.runPending() > 0) continue;
        if (session.stopped) break;
        // This copy of the shared pointer keeps the responder alive during respond, even if the
        // step installs another one.
        const auto responder = s.responder;
        if (!responder) {
            platformLog(session.description + " answered with its default response " +
                        std::to_string(session.defaultCode) + " (no responder)");
            session.stopped = true;
            session.code = session.defaultCode;
            break;
        }
        const auto reply = responder->respond(session);
        if (reply == ModalResponder::Reply::Acted) continue;
        if (reply == ModalResponder::Reply::Wait) {
            // Interactive input is pending: give other threads' posts a moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (session.stopped) break;  // the last step ended it
        reportFailure(session.description + " was still open when its script ran out");
        session.stopped = true;
        session.code = kModalResponseAbort;
    }
    return session.code;
}

bool ModalSessions::stop(int code) {
    auto& s = state();
    // Passes over sessions that are stopped but whose run has not returned yet, so their code
    // stays as set. With B nested in A, a first stop ends B and a second one before B unwinds ends
    // A.
    for (auto it = s.stack.rbegin(); it != s.stack.rend(); ++it) {
        if (!(*it)->stopped) {
            (*it)->stopped = true;
            (*it)->code = code;
            return true;
        }
    }
    return false;
}

// An outer session can be stopped this way too, but its run returns only after the runs nested in
// it have returned. The first code given to a session stands.
bool ModalSessions::stopSession(uint64_t id, int code) {
    for (ModalSession* session : state().stack) {
        if (session->id == id && !session->stopped) {
            session->stopped = true;
            session->code = code;
            return true;
        }
    }
    return false;
}

ModalSession* ModalSessions::current() {
    auto& s = state();
    for (auto it = s.stack.rbegin(); it != s.stack.rend(); ++it) {
        if (!(*it)->stopped) return *it;
    }
    return nullptr;
}

// The vector is a copy, but its pointers refer to locals of run and are valid only until that run
// returns.
std::vector<ModalSession*> ModalSessions::stack() { return state().stack; }
size_t ModalSessions::depth() { return state().stack.size(); }

ModalSession* ModalSessions::sessionFor(const Object* subject) {
    auto& s = state();
    for (auto it = s.stack.rbegin(); it != s.stack.rend(); ++it) {
        if ((*it)->subject == subject && !(*it)->stopped) return *it;
    }
    return nullptr;
}

void ModalSessions::setResponder(std::shared_ptr<ModalResponder> responder) { state().responder = std::move(responder); }
std::shared_ptr<ModalResponder> ModalSessions::responder() { return state().responder; }
void ModalSessions::setFailureHandler(FailureHandler handler) { state().failure = std::move(handler); }
void ModalSessions::reportFailure(const std::string& description) {
    platformLog(description);
    if (state().failure) state().failure(description);
}
// Ids start at 1 and go up by one, so after three sessions nextId is 4 and this gives 3. A run
// refused for its thread takes no id.
uint64_t ModalSessions::sessionsStarted() { return state().nextId - 1; }
uint64_t ModalSessions::nextSessionId() { return state().nextId; }

} // namespace k3platform
