// The host's core: the applet registration, relationship and hidden-panel data
// and the answer to "LoadApplet" come from fixture files that a test or a person
// can replace, <data folder>/Core/<message name>.xml, read again for every
// request. Without a file the built-in fixture answers: a container
// "K3Container" with the home, apps, files and fonts panels, none hidden.
#pragma once

#include "host/StandIn.h"

#include <string>

namespace k3host {

class CoreStandIn : public StandIn {
public:
    // The messages answered from fixture files.
    static constexpr const char* kFixtureMessages[] = {
        "GetAppletRegistrationInfo", "GetAppletRelationshipInfo", "GetHiddenPanelListInfo",
        "LoadApplet"};

    explicit CoreStandIn(std::string dataFolder);

    std::string fixtureFolder() const { return m_dataFolder + "/Core"; }
    std::string fixtureFile(const std::string& message) const;
    // Writes the fixture file of a message; false when it cannot be written.
    bool setFixture(const std::string& message, const std::string& text) const;
    // Removes it again, so the built-in fixture answers.
    void removeFixture(const std::string& message) const;
    static std::string builtInFixture(const std::string& message);

private:
    Reply fromFixture(const std::string& message) const;

    std::string m_dataFolder;
};

} // namespace k3host
