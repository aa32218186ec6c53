/*
 * Moves the application between background and foreground process types; with a target, each
 * foreground step queues the next and returns, so the caller resumes before the switch is
 * complete.
 */
#include "kit/KORAppModeChange.h"

#include "platform/Timer.h"

using namespace k3platform;

void KORAppModeChange::makeAgentMode(Application& app) {
    app.transformProcessType(kProcessTransformToBackground);
    app.transformProcessType(kProcessTransformToUIElement);
}

void KORAppModeChange::makeForegroundMode(Application& app, Object* target) {
    app.hide();
    if (!target) {
        // The application stays hidden on this path, since only step 3 unhides it.
        app.transformProcessType(kProcessTransformToForeground);
        return;
    }
    // The reference to app must stay valid through both delays, 200 ms in total; target may die
    // sooner, as step 3 looks it up first.
    performAfterDelay(Milliseconds(kStepDelayMs), [&app, target] { makeForegroundModeStep2(app, target); });
}

void KORAppModeChange::makeForegroundModeStep2(Application& app, Object* target) {
    app.transformProcessType(kProcessTransformToForeground);
    performAfterDelay(Milliseconds(kStepDelayMs), [&app, target] { makeForegroundModeStep3(app, target); });
}

void KORAppModeChange::makeForegroundModeStep3(Application& app, Object* target) {
    app.unhide();
    app.activate(true);
    // The target is only called while it is still alive.
    if (auto* callback = dynamic_cast<KORForegroundTarget*>(liveObject(target))) callback->foregroundCallback();
}
