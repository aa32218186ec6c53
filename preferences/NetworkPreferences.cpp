/*
 * Converts the proxy record between its XML form and the fields kept in memory. Parsing writes the
 * fields under the lock, while the way out copies them through snapshot and builds the document
 * from that copy, so no XML is written with the lock held. Both directions use the same digits and
 * the same condition for the credentials, so text produced here can be read back in.
 */
#include "preferences/NetworkPreferences.h"

#include "utils/XMLParser.h"

using Type = NetworkPreferences::PreferenceType;

void NetworkPreferences::parseNetworkPrefs(std::string xml) {
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(xml)) return;

    // Malformed text has already returned, so it never reaches the record. The queries below run
    // under the lock, so that a reader sees the old record or the new one, not a mixture.
    std::lock_guard guard(lock);
    Fields& f = fields;
    // Cleared first because only type "2" reads the element. Going from a server with a password
    // to type "1" thus drops the flag, while the server and user texts stay in the record.
    f.passwordNeeded = false;
    std::string type;
    parser.stringValueForXQuery("/response/preferences/proxytype", type);
    if (type == "2") {
        f.proxyType = Type::Server;
        parser.stringValueForXQuery("/response/preferences/proxyserver", f.proxyServer);
        parser.stringValueForXQuery("/response/preferences/proxyport", f.proxyPort);
        std::string needed;
        parser.stringValueForXQuery("/response/preferences/passwordneeded", needed);
        f.passwordNeeded = needed == "true";
        if (f.passwordNeeded) {
            parser.stringValueForXQuery("/response/preferences/proxyuser", f.proxyUser);
            parser.stringValueForXQuery("/response/preferences/proxypassword", f.proxyPassword);
        }
    } else if (type == "1") {
        f.proxyType = Type::Code1;
    } else {
        // Takes "0" and every other text, so an unknown digit such as "7" also becomes Code0.
        f.proxyType = Type::Code0;
    }
}

std::string NetworkPreferences::getNetworkPrefsString() const {
    const Fields f = snapshot();
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    ODNode preferences = nullptr;
    if (!parser.initWithXMLString("<response/>") || !parser.getRootNode(root) ||
        !parser.addChildToNode("preferences", "", root, preferences))
        return "";

    std::string digit;
    // Spelled out case by case, since a cast of the enum would write Server as "0", which
    // parseNetworkPrefs reads back as Code0.
    switch (f.proxyType) {
    case Type::Server: digit = "2"; break;
    case Type::Code1: digit = "1"; break;
    case Type::Code0: digit = "0"; break;
    }
    parser.addChildToNode("proxytype", digit, preferences);
    if (f.proxyType == Type::Server) {
        parser.addChildToNode("proxyserver", f.proxyServer, preferences);
        parser.addChildToNode("proxyport", f.proxyPort, preferences);
        parser.addChildToNode("passwordneeded", f.passwordNeeded ? "true" : "false", preferences);
        if (f.passwordNeeded) {
            parser.addChildToNode("proxyuser", f.proxyUser, preferences);
            parser.addChildToNode("proxypassword", f.proxyPassword, preferences);
        }
    }
    std::string out;
    parser.getXMLString(out);
    return out;
}

void NetworkPreferences::setProxyType(PreferenceType type) {
    std::lock_guard guard(lock);
    fields.proxyType = type;
}

void NetworkPreferences::setProxyServer(const std::string& server) {
    std::lock_guard guard(lock);
    fields.proxyServer = server;
}

// The copy is complete before the guard lets go. The mutex is not recursive, so a method that
// already holds it must not call this.
NetworkPreferences::Fields NetworkPreferences::snapshot() const {
    std::lock_guard guard(lock);
    return fields;
}
