// Modal sessions: an alert, a modal window or an open panel runs a nested
// session that keeps serving RunLoop::main() (work posted meanwhile, messages
// the host delivers, runs inside it, and may open further sessions). Sessions
// nest; stopping ends the innermost one with a code.
//
// When the queue is idle, the session asks the responder for the next user
// action. Tests install a script (ModalScript.h); the host's interactive mode a
// responder that reads standard input. With no responder at all a session ends
// at once with its default code (an alert: its first button) and logs that it
// did. A responder that has nothing left fails the session instead of hanging:
// the failure handler is told (tests turn that into a failure) and the
// session ends with kModalResponseAbort. A scripted step that finds nothing to
// act on (a button that is not there) is reported to the same handler.
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace k3platform {

class Window;

// Response codes, numbered as the platform numbers them.
inline constexpr int kModalResponseCancel = 0;
inline constexpr int kModalResponseOK = 1;
inline constexpr int kModalResponseStop = -1000;
inline constexpr int kModalResponseAbort = -1001;
inline constexpr int kModalResponseContinue = -1002;
inline constexpr int kAlertFirstButtonReturn = 1000;
inline constexpr int kAlertSecondButtonReturn = 1001;
inline constexpr int kAlertThirdButtonReturn = 1002;

enum class ModalKind { Alert, Window, Panel };

struct ModalSession {
    uint64_t id = 0;
    ModalKind kind = ModalKind::Window;
    Object* subject = nullptr;  // the Alert, the Window or the OpenPanel
    Window* window = nullptr;   // the window on screen for it
    std::string description;    // "alert \"Quit?\"", for logs and the dump
    int defaultCode = kModalResponseAbort;
    bool stopped = false;
    int code = 0;
};

class ModalResponder {
public:
    enum class Reply {
        Acted,      // did something (pressed, typed, delivered); the session goes on serving
        Wait,       // nothing yet (interactive input pending); ask again shortly
        Exhausted,  // has nothing more to say
    };
    virtual ~ModalResponder() = default;
    virtual Reply respond(ModalSession& session) = 0;
};

class ModalSessions {
public:
    // Runs a session until it is stopped; returns its code. Main thread only: called on
    // another thread while the main loop is bound, it fails at once with kModalResponseAbort.
    static int run(ModalKind kind, Object* subject, Window* window, std::string description, int defaultCode);
    // Ends the innermost session; false when none runs.
    static bool stop(int code);
    // Ends that session (when it still runs).
    static bool stopSession(uint64_t id, int code);
    // The innermost session, or null.
    static ModalSession* current();
    static std::vector<ModalSession*> stack();  // outermost first
    static size_t depth();
    // The innermost running session whose subject is that object.
    static ModalSession* sessionFor(const Object* subject);

    static void setResponder(std::shared_ptr<ModalResponder> responder);
    static std::shared_ptr<ModalResponder> responder();
    using FailureHandler = std::function<void(const std::string& description)>;
    static void setFailureHandler(FailureHandler handler);
    static void reportFailure(const std::string& description);
    // Sessions run since the start (tests check what was shown).
    static uint64_t sessionsStarted();
    // The id that the next run() gives its session.
    static uint64_t nextSessionId();
};

} // namespace k3platform
