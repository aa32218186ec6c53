// The screens. Tests set their frames; by default there is one 1440 × 900
// screen whose visible frame leaves out the 22-point menu bar at the top.
// Changing the screens posts the application's screen-parameter notification.
#pragma once

#include "platform/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace k3platform {

struct Screen {
    Rect frame;
    Rect visibleFrame;
    double backingScaleFactor = 2.0;
    std::string name;

    static constexpr double kMenuBarThickness = 22.0;

    // All screens, the main (menu-bar) screen first.
    static std::vector<Screen> screens();
    static std::optional<Screen> mainScreen();
    // Replaces the screens and posts the screen-parameter change (the application is its sender).
    static void setScreens(std::vector<Screen> screens);
    // A screen of that frame with the menu bar taken off its visible frame.
    static Screen withFrame(Rect frame, std::string name = "screen", double scale = 2.0);
    // The screen that holds most of the rectangle; none when it lies on no screen.
    static std::optional<Screen> screenFor(const Rect& rect);
    // Back to the one default screen, without notification (tests).
    static void reset();
};

} // namespace k3platform
