/*
 * Answers each message in kFixtureMessages from a file in the fixture folder, or with built-in
 * text when that file cannot be opened. The file is read anew for each message, so setFixture and
 * removeFixture take effect on the next one. The built-in texts describe one container and its
 * panels, and both lists draw on kPanels so that they agree.
 */
#include "host/CoreStandIn.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace k3host {
namespace {

// One relationship element: a panel of `parent` at `order`, or the standalone root.
std::string relationship(const std::string& name, const std::string& type, const std::string& parent,
                         const std::string& order) {
    // Values go in unescaped, so callers must pass text free of markup characters.
    std::string xml = "<applet_relationship_element><name>" + name + "</name><type>" + type +
                      "</type><version>1.0</version>";
    if (parent.empty()) {
        xml += "<relationship>Standalone</relationship>";
    } else {
        xml += "<relationship>PanelOf</relationship><relative_name>" + parent +
               "</relative_name><relative_type>Container</relative_type>"
               "<relative_version>1.0</relative_version>";
    }
    return xml + "<relative_order>" + order + "</relative_order></applet_relationship_element>";
}

std::string registration(const std::string& name, const std::string& type, const std::string& path) {
    return "<applet_registration_element><name>" + name + "</name><type>" + type +
           "</type><module_path>" + path + "</module_path></applet_registration_element>";
}

// Position sets the relative order: HomePanel gets 1 and FontsPanel 4, after the container's 0.
const char* const kPanels[] = {"HomePanel", "AppsPanel", "FilesPanel", "FontsPanel"};

} // namespace

CoreStandIn::CoreStandIn(std::string dataFolder) : StandIn("Core", "", ""), m_dataFolder(std::move(dataFolder)) {
    for (const char* message : kFixtureMessages) {
        const std::string name = message;
        // The handler holds a copy of name but a bare this, so it may run only while this object
        // is alive.
        on(name, [this, name](const HostMessage&) { return fromFixture(name); });
    }
}

std::string CoreStandIn::fixtureFile(const std::string& message) const {
    return fixtureFolder() + "/" + message + ".xml";
}

bool CoreStandIn::setFixture(const std::string& message, const std::string& text) const {
    std::error_code ec;
    // The error code keeps a failure here from throwing; it shows up below as a file that will not
    // open, and so as false.
    fs::create_directories(fixtureFolder(), ec);
    std::ofstream out(fixtureFile(message), std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the test makes buffered write errors count in the result too.
    return static_cast<bool>(out.flush());
}

void CoreStandIn::removeFixture(const std::string& message) const {
    std::error_code ec;
    // Removing a file that does not exist is harmless, and the built-in text answers afterwards.
    fs::remove(fixtureFile(message), ec);
}

Reply CoreStandIn::fromFixture(const std::string& message) const {
    std::ifstream in(fixtureFile(message), std::ios::binary);
    // An empty file still counts as a fixture and gives an empty reply, not the built-in one.
    if (!in) return builtInFixture(message);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string CoreStandIn::builtInFixture(const std::string& message) {
    if (message == "GetHiddenPanelListInfo") return "<hiddenPanels/>";
    if (message == "LoadApplet") return "true";
    if (message == "GetAppletRelationshipInfo") {
        std::string xml = "<applet_relationship_info>" + relationship("K3Container", "Container", "", "0");
        int order = 1;
        for (const char* panel : kPanels) xml += relationship(panel, "Panel", "K3Container", std::to_string(order++));
        return xml + "</applet_relationship_info>";
    }
    if (message == "GetAppletRegistrationInfo") {
        std::string xml = "<applet_registration_info>" +
                          registration("K3Container", "Container", "K3Container/K3Container.bundle") +
                          registration("K3Container", "UICore", "K3Container/UI/index.html");
        for (const char* panel : kPanels) {
            // Each panel is registered twice under one name, told apart by type: HomePanel gives
            // UI at HomePanel/UI/index.html and BL at HomePanel/BL/HomePanel.bundle.
            const std::string name = panel;
            xml += registration(name, "UI", name + "/UI/index.html");
            xml += registration(name, "BL", name + "/BL/" + name + ".bundle");
        }
        return xml + "</applet_registration_info>";
    }
    // A message without a built-in text gets an empty reply, not an error.
    return std::string();
}

} // namespace k3host
