/*
 * Turns an alert record into one native modal alert and keeps the exported flag in step with the
 * alerts that are up. While showModelAlert waits in runModal, hideModalAlert can end the session
 * through the shared application.
 */
#include "dialogs/K3UnifiedAlertController.h"

#include "dialogs/AlertWithListData.h"
#include "platform/Alert.h"
#include "platform/Application.h"

namespace {
// Alerts up now; the exported flag is true while any is.
int gAlertsUp = 0;

// Counts up on construction and down on destruction, so an exception also restores the flag. With
// one alert nested in another the count runs 1, 2, 1, 0, and the flag falls only at 0.
struct AlertUp {
    AlertUp() { ::showingModelAlert = ++gAlertsUp > 0; }
    ~AlertUp() { ::showingModelAlert = --gAlertsUp > 0; }
};
} // namespace

int K3UnifiedAlertController::showModelAlert(const AlertWithListData* alert) {
    if (!alert) return 0;
    AlertUp up;
    std::string informative = alert->subHeading;
    for (const auto& row : alert->messages) informative += "\n" + row.heading;

    k3platform::Alert native;
    native.addButtonWithTitle(alert->okText);
    // Added after the OK button, because the order of adding decides the code that runModal
    // returns.
    if (!alert->cancelText.empty()) native.addButtonWithTitle(alert->cancelText);
    native.setMessageText(alert->heading.empty() ? " " : alert->heading);
    native.setInformativeText(informative);
    native.setAlertStyle(alert->iconType == AlertWithListData::AlertWithListIconType::App
                             ? k3platform::AlertStyle::Warning
                             : k3platform::AlertStyle::Critical);
    return native.runModal();
}

void K3UnifiedAlertController::hideModalAlert() { k3platform::Application::shared().stopModalWithCode(0); }

bool K3UnifiedAlertController::showingModelAlert() { return ::showingModelAlert; }

bool K3UnifiedAlertController::showDockBadge(bool show, const std::string& label) {
    k3platform::DockTile& tile = k3platform::Application::shared().dockTile();
    tile.setBadgeLabel(show ? label : std::string());
    tile.display();
    return true;
}
