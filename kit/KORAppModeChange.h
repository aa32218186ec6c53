// Switches the process between an agent (no Dock icon, no menu bar of its own)
// and a foreground application. The foreground switch runs in steps 0.1 s apart
// on the main run loop (so on the platform clock): hide; become a foreground
// application; unhide, activate and call the target's foregroundCallback.
#pragma once

#include "platform/Application.h"
#include "platform/Object.h"

// What a target of makeForegroundMode may implement; a target that does not is simply not called.
class KORForegroundTarget {
public:
    virtual ~KORForegroundTarget() = default;
    virtual void foregroundCallback() = 0;
};

class KORAppModeChange {
public:
    static constexpr int kStepDelayMs = 100;

    static void makeAgentMode(k3platform::Application& app);
    // Without a target: hide and become a foreground application at once, nothing more.
    static void makeForegroundMode(k3platform::Application& app, k3platform::Object* target);
    static void makeForegroundModeStep2(k3platform::Application& app, k3platform::Object* target);
    static void makeForegroundModeStep3(k3platform::Application& app, k3platform::Object* target);
};
