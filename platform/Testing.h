// Puts the window-system stand-in back to its start state between tests: no
// windows on screen, no status items, default screen, inactive foreground
// application, no monitors, no responder, no test fonts or images.
#pragma once

namespace k3platform {

void resetWindowSystem();

} // namespace k3platform
