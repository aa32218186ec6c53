#include "preferences/NetworkPreferences.h"

#include "utils/XMLParser.h"

using Type = NetworkPreferences::PreferenceType;

void NetworkPreferences::parseNetworkPrefs(std::string xml) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xml)) return;

    passwordNeeded = false;
    std::string type;
    parser.stringValueForXQuery("/response/preferences/proxytype", type);
    if (type == "2") {
        proxyType = Type::Server;
        parser.stringValueForXQuery("/response/preferences/proxyserver", proxyServer);
        parser.stringValueForXQuery("/response/preferences/proxyport", proxyPort);
        std::string needed;
        parser.stringValueForXQuery("/response/preferences/passwordneeded", needed);
        passwordNeeded = needed == "true";
        if (passwordNeeded) {
            parser.stringValueForXQuery("/response/preferences/proxyuser", proxyUser);
            parser.stringValueForXQuery("/response/preferences/proxypassword", proxyPassword);
        }
    } else if (type == "1") {
        proxyType = Type::Code1;
    } else {
        proxyType = Type::Code0;
    }
}

std::string NetworkPreferences::getNetworkPrefsString() const {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    ODNode preferences = nullptr;
    if (!parser.initWithXMLString("<response/>") || !parser.getRootNode(root) ||
        !parser.addChildToNode("preferences", "", root, preferences))
        return "";

    std::string digit;
    switch (proxyType) {
    case Type::Server: digit = "2"; break;
    case Type::Code1: digit = "1"; break;
    case Type::Code0: digit = "0"; break;
    }
    parser.addChildToNode("proxytype", digit, preferences);
    if (proxyType == Type::Server) {
        parser.addChildToNode("proxyserver", proxyServer, preferences);
        parser.addChildToNode("proxyport", proxyPort, preferences);
        parser.addChildToNode("passwordneeded", passwordNeeded ? "true" : "false", preferences);
        if (passwordNeeded) {
            parser.addChildToNode("proxyuser", proxyUser, preferences);
            parser.addChildToNode("proxypassword", proxyPassword, preferences);
        }
    }
    std::string out;
    parser.getXMLString(out);
    return out;
}
