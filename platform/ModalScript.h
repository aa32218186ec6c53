// A scripted responder for modal sessions (tests). Each time a session is idle
// it takes the next step and runs it; the steps are the user's actions (press a
// button, type into a field, pick a folder, close), stopping with a code, or any
// work (deliver a message through the host, advance the clock). A session that
// is still open when the script has run out fails (see ModalSession.h).
#pragma once

#include "platform/ModalSession.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace k3platform {

class ModalScript : public ModalResponder {
public:
    using Step = std::function<void(ModalSession&)>;

    ModalScript& pressButton(size_t index);            // the innermost alert's button, or the i-th button of a window
    ModalScript& pressButtonTitled(const std::string& title);
    ModalScript& typeText(size_t fieldIndex, const std::string& text);
    ModalScript& pickFolder(const std::string& path);
    ModalScript& cancelPanel();
    ModalScript& closeWindow();                        // the session's window, as by its close button
    ModalScript& stop(int code);                       // ends the innermost session with the code
    ModalScript& then(std::function<void()> work, std::string description = "work");
    ModalScript& step(Step s, std::string description);

    Reply respond(ModalSession& session) override;
    size_t remaining() const { return m_steps.size(); }
    // What ran, in order ("pressButton 1 in alert \"Quit?\"").
    const std::vector<std::string>& log() const { return m_log; }
    // Steps that found nothing to act on (a button index past the end, no open panel).
    const std::vector<std::string>& misses() const { return m_misses; }

private:
    struct Entry {
        std::string description;
        std::function<bool(ModalSession&)> run;  // false: found nothing to act on
    };
    ModalScript& add(std::string description, std::function<bool(ModalSession&)> run);
    std::deque<Entry> m_steps;
    std::vector<std::string> m_log;
    std::vector<std::string> m_misses;
};

// Installs a responder for a scope and puts the previous one back afterwards.
class ScopedModalResponder {
public:
    explicit ScopedModalResponder(std::shared_ptr<ModalResponder> responder);
    ~ScopedModalResponder();
    ScopedModalResponder(const ScopedModalResponder&) = delete;
    ScopedModalResponder& operator=(const ScopedModalResponder&) = delete;

private:
    std::shared_ptr<ModalResponder> m_previous;
};

} // namespace k3platform
