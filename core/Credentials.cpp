/*
 * Looks for a non-empty proxypassword element at any depth; XML that cannot be parsed gives false.
 */
#include "core/Credentials.h"

#include "utils/XMLParser.h"

bool payloadCarriesProxyPassword(const std::string& xml) {
    BrennUtils::XMLParser parser;
    std::string password;
    return parser.initWithXMLString(xml) && parser.stringValueForXQuery("//proxypassword", password) &&
           !password.empty();
}
