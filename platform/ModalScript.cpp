/*
 * Queues user actions as closures and plays them back, one for each request from an idle modal
 * session. A builder call appends an entry through add and returns the script, so calls chain, and
 * nothing is acted on until respond takes the entry at the front. The closure's bool says whether
 * it found a target; false is recorded as a miss and reported, while the session carries on.
 * ScopedModalResponder swaps the process-wide responder and restores the old one, so nested scopes
 * must end in reverse order.
 */
#include "platform/ModalScript.h"

#include "platform/Alert.h"
#include "platform/UserActions.h"
#include "platform/Window.h"

namespace k3platform {
namespace {
// Goes depth first, a view before its subviews, so a button's index follows the view tree. A
// hidden view drops its whole subtree: with buttons A, hidden B and C side by side, index 1 is C.
void collectButtons(View* v, std::vector<Button*>& out) {
    if (!v || v->isHidden()) return;
    if (auto* b = dynamic_cast<Button*>(v)) out.push_back(b);
    for (const auto& child : v->subviews()) collectButtons(child.get(), out);
}
} // namespace

ModalScript& ModalScript::add(std::string description, std::function<bool(ModalSession&)> run) {
    m_steps.push_back({std::move(description), std::move(run)});
    return *this;
}

ModalScript& ModalScript::pressButton(size_t index) {
    return add("pressButton " + std::to_string(index), [index](ModalSession& s) {
        if (s.kind == ModalKind::Alert) return UserActions::pressAlertButton(index);
        std::vector<Button*> buttons;
        // An earlier step may have destroyed the window, so the registry is asked before it is
        // dereferenced. Otherwise the list stays empty and the step counts as a miss.
        if (s.window && isLive(s.window)) collectButtons(s.window->contentView().get(), buttons);
        return index < buttons.size() && buttons[index]->performClick();
    });
}

ModalScript& ModalScript::pressButtonTitled(const std::string& title) {
    return add("pressButton \"" + title + "\"", [title](ModalSession&) { return UserActions::pressButtonTitled(title); });
}

ModalScript& ModalScript::typeText(size_t fieldIndex, const std::string& text) {
    // The text itself stays out of the log: it may be a password.
    return add("typeText into field " + std::to_string(fieldIndex),
               [fieldIndex, text](ModalSession&) { return UserActions::typeIntoField(fieldIndex, text); });
}

ModalScript& ModalScript::pickFolder(const std::string& path) {
    return add("pickFolder " + path, [path](ModalSession&) { return UserActions::pickFolder(path); });
}

ModalScript& ModalScript::cancelPanel() {
    return add("cancelPanel", [](ModalSession&) { return UserActions::cancelPanel(); });
}

ModalScript& ModalScript::closeWindow() {
    return add("closeWindow", [](ModalSession& s) {
        if (!s.window || !isLive(s.window)) return false;
        return UserActions::closeWindow(*s.window);
    });
}

ModalScript& ModalScript::stop(int code) {
    return add("stop " + std::to_string(code), [code](ModalSession&) { return ModalSessions::stop(code); });
}

ModalScript& ModalScript::then(std::function<void()> work, std::string description) {
    return add(std::move(description), [work = std::move(work)](ModalSession&) {
        work();
        return true;
    });
}

ModalScript& ModalScript::step(Step s, std::string description) {
    return add(std::move(description), [s = std::move(s)](ModalSession& session) {
        s(session);
        return true;
    });
}

ModalResponder::Reply ModalScript::respond(ModalSession& session) {
    if (m_steps.empty()) return Reply::Exhausted;
    // Taken off the queue before it runs, because the step may open a nested session that asks
    // this same script and must get the following step.
    Entry entry = std::move(m_steps.front());
    m_steps.pop_front();
    const std::string line = entry.description + " in " + session.description;
    m_log.push_back(line);
    if (!entry.run(session)) {
        m_misses.push_back(line);
        ModalSessions::reportFailure("script step found nothing to act on: " + line);
    }
    return Reply::Acted;
}

ScopedModalResponder::ScopedModalResponder(std::shared_ptr<ModalResponder> responder)
    : m_previous(ModalSessions::responder()) {
    ModalSessions::setResponder(std::move(responder));
}

ScopedModalResponder::~ScopedModalResponder() { ModalSessions::setResponder(std::move(m_previous)); }

} // namespace k3platform
