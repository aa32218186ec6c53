/*
 * Sends requests about one preference domain to the host's store and answers lookups from a local
 * configuration file. Each store call builds a small XML request and passes it to
 * sendMessageFromClient. The lookups depend on initLocalConfig, which asks the store for the
 * file's path, parses the file and fills the two maps that getNamespaceProperty and
 * getRedirectionUrl read. Until it has run, those two give back the default value and the
 * unchanged URL.
 */
#include "core/PrefsManagerWrapper.h"

#include "core/DirectRecord.h"
#include "core/ExternalGateway.h"
#include "core/Log.h"
#include "utils/LogText.h"
#include "utils/StringUtils.h"
#include "utils/XMLParser.h"

namespace {

// Serves twice in initLocalConfig: as it stands to count the links, and with an index appended to
// address one of them.
const char* kLinkPath = "//K3Config/redirections/hostRedirections/link";

struct Child {
    const char* name;
    std::string value;
};

// A "<k3prefs/>" request with the children in the order given.
bool buildRequest(std::initializer_list<Child> children, std::string& out) {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!parser.initWithXMLString("<k3prefs/>") || !parser.getRootNode(root) || !root) return false;
    for (const Child& child : children) parser.addChildToNode(child.name, child.value, root);
    return parser.getXMLString(out);
}

const char* flag(bool value) { return value ? "true" : "false"; }

} // namespace

PrefsManagerWrapper::PrefsManagerWrapper(ExternalGatewayBase* gateway,
                                         const PrefsManagerClientInfo& info)
    : gateway(gateway),
      sourceID(info.sourceID),
      sourceVersion(info.sourceVersion),
      sourceInstanceID(info.sourceInstanceID),
      targetID(info.targetID),
      targetVersion(info.targetVersion),
      appID(info.appID),
      encrypted(info.encrypted) {}

void PrefsManagerWrapper::sendMessageFromClient(const std::string& message,
                                                const std::string& xmlData, std::string& reply) {
    MessageObject record = directRecord("Applet", {targetID, targetVersion, ""},
                                        {sourceID, sourceVersion, sourceInstanceID}, message,
                                        xmlData, false);
    // The reply is overwritten in either case; without a gateway it becomes empty, which setValue
    // and save then count as a failure.
    reply = gateway ? gateway->sendMessageToHost(record) : std::string();
}

bool PrefsManagerWrapper::getValue(const std::string& key, const std::string& defaultValue,
                                   std::string& value, bool global) {
    std::string request;
    // For a non-global key the "global" element is left out altogether, not sent as "false";
    // setValue and clearPrefCache do the same.
    bool built = global ? buildRequest({{"appID", appID}, {"key", key}, {"default", defaultValue},
                                        {"encrypted", flag(encrypted)}, {"global", "true"}},
                                       request)
                        : buildRequest({{"appID", appID}, {"key", key}, {"default", defaultValue},
                                        {"encrypted", flag(encrypted)}},
                                       request);
    if (!built) return false;
    sendMessageFromClient("GetValue", request, value);
    return true;
}

bool PrefsManagerWrapper::setValue(const std::string& key, const std::string& value, bool persist,
                                   bool global) {
    std::string request;
    bool built = global ? buildRequest({{"appID", appID}, {"key", key}, {"value", value},
                                        {"encrypted", flag(encrypted)}, {"persist", flag(persist)},
                                        {"global", "true"}},
                                       request)
                        : buildRequest({{"appID", appID}, {"key", key}, {"value", value},
                                        {"encrypted", flag(encrypted)}, {"persist", flag(persist)}},
                                       request);
    if (!built) return false;
    std::string reply;
    sendMessageFromClient("SetValue", request, reply);
    // The comparison is exact, so an empty reply or any other wording counts as not stored.
    if (reply != "Success") {
        // Callers go on as if it were stored; the line is all that tells of it.
        K3Log(kK3Warning, "PrefsManagerWrapper", "SetValue of %s in %s not stored: the store answered \"%s\"",
              logSafe(key), logSafe(appID), logSafe(reply));
        return false;
    }
    return true;
}

// The reply is dropped, so true says only that the request could be built and was passed on, not
// that the store cleared anything.
bool PrefsManagerWrapper::clearPrefCache(bool global) {
    std::string request;
    bool built = global ? buildRequest({{"appID", appID}, {"encrypted", flag(encrypted)},
                                        {"global", "true"}},
                                       request)
                        : buildRequest({{"appID", appID}, {"encrypted", flag(encrypted)}}, request);
    if (!built) return false;
    std::string reply;
    sendMessageFromClient("ClearPrefCache", request, reply);
    return true;
}

bool PrefsManagerWrapper::save() {
    std::string request;
    if (!buildRequest({{"appID", appID}}, request)) return false;
    std::string reply;
    sendMessageFromClient("Save", request, reply);
    return reply == "Success";
}

// The reply is an XML document, not the bare path; initLocalConfig takes the path from its
// "output" element.
bool PrefsManagerWrapper::getTSRCConfigXmlPath(std::string& reply) {
    std::string request;
    if (!buildRequest({{"appID", appID}}, request)) return false;
    sendMessageFromClient("GetLocalConfigXmlPath", request, reply);
    return true;
}

bool PrefsManagerWrapper::initLocalConfig() {
    std::string pathReply;
    getTSRCConfigXmlPath(pathReply);
    BrennUtils::XMLParser replyParser;
    if (!replyParser.initWithXMLString(pathReply)) return false;
    std::string path;
    // An empty path is treated like a missing one, so the file is opened only when the store has
    // named it.
    if (!replyParser.stringValueForXQuery("//output", path) || path.empty()) return false;

    BrennUtils::XMLParser config;
    if (!config.initWithXMLPath(path)) return false;

    int count = 0;
    ODNodeList spaces = config.getNodeListForXQuery("//K3Config/config/namespace", &count);
    for (int i = 0; i < count; ++i) {
        ODNode space = config.getNodeAtIndexFromNodeList(spaces, i);
        std::map<std::string, std::string> attrs = config.getAttrsMapOfNode(space);
        auto name = attrs.find("name");
        // A namespace without a name could not be looked up, so it is passed over.
        if (name == attrs.end()) continue;
        int childCount = 0;
        ODNodeList children = config.getChildrenNodeList(space, &childCount);
        if (childCount == 0) continue;
        // Taken only after the child count is known, so a namespace without children leaves no
        // entry. Elements that share a name fill the same map.
        std::map<std::string, std::string>& properties = namespaces[name->second];
        for (int c = 0; c < childCount; ++c) {
            ODNode child = config.getNodeAtIndexFromNodeList(children, c);
            std::string content;
            if (!config.getNodeXMLString(child, content) || content.empty()) continue;
            std::map<std::string, std::string> childAttrs = config.getAttrsMapOfNode(child);
            auto propertyName = childAttrs.find("name");
            // emplace does not overwrite: of two properties with the same name the first one read
            // stays, also across repeated calls. A child without a "name" attribute is stored
            // under the empty name.
            properties.emplace(propertyName == childAttrs.end() ? "" : propertyName->second, content);
        }
    }

    int links = 0;
    // Only the count is wanted here; the node list itself is ignored and each link is read by its
    // own query below.
    config.getNodeListForXQuery(kLinkPath, &links);
    // XPath positions start at 1, so with three links i runs from 1 to 3.
    for (int i = 1; i <= links; ++i) {
        std::string link = std::string(kLinkPath) + "[" + std::to_string(i) + "]";
        // Declared inside the loop so that each link starts with empty texts and cannot inherit
        // those of the link before; a link that lacks either end is skipped.
        std::string from, to;
        config.stringValueForXQuery(link + "/from", from);
        if (from.empty()) continue;
        config.stringValueForXQuery(link + "/to", to);
        if (to.empty()) continue;
        hostRedirections.emplace(from, to);
    }
    // A file that parsed counts as success even when it holds no namespaces or links.
    return true;
}

std::string PrefsManagerWrapper::getNamespaceProperty(const std::string& namespaceName,
                                                      const std::string& propertyName,
                                                      const char* defaultValue) {
    // Lookups use find rather than the index operator, so asking for an unknown namespace adds no
    // entry to the map. A null default is turned into the empty string.
    auto space = namespaces.find(namespaceName);
    if (space != namespaces.end()) {
        auto property = space->second.find(propertyName);
        if (property != space->second.end()) return property->second;
    }
    return defaultValue ? defaultValue : "";
}

// Tries the most specific redirection first: the URL without its query, then protocol with host
// and port, then host and port alone. The first hit wins, and without one the URL comes back
// unchanged.
std::string PrefsManagerWrapper::getRedirectionUrl(const std::string& url) {
    if (url.empty()) return "";
    size_t question = url.find('?');
    // Without a question mark find gives npos, and substr then takes the whole URL. For host/a?b=1
    // the base is host/a and the query is ?b=1, with the mark kept so that it can simply be
    // appended again.
    std::string base = url.substr(0, question);
    std::string query = question == std::string::npos ? "" : url.substr(question);

    auto whole = hostRedirections.find(base);
    if (whole != hostRedirections.end()) return whole->second + query;

    for (const std::string& key :
         {getProtocolFromURL(url) + getHostNameWithPortFromURL(url), getHostNameWithPortFromURL(url)}) {
        auto found = hostRedirections.find(key);
        if (found != hostRedirections.end()) {
            // The replacement is made in a copy of the full URL, so the path and query are carried
            // along with the new host.
            std::string result = url;
            StringUtils::Replace(result, key, found->second);
            return result;
        }
    }
    return url;
}

std::string PrefsManagerWrapper::getProtocolFromURL(const std::string& url) {
    if (url.empty()) return "";
    size_t separator = url.find("://");
    // The added 3 covers the colon and two slashes: for https the separator is at 5, and the first
    // 8 characters are returned. A URL without a separator is taken as http.
    return separator == std::string::npos ? "http://" : url.substr(0, separator + 3);
}

std::string PrefsManagerWrapper::getHostNameWithPortFromURL(const std::string& url) {
    if (url.empty()) return "";
    std::string rest = url;
    size_t separator = rest.find("://");
    // The protocol has to go first, because its own slashes would otherwise end the host;
    // host:8080/a then gives host:8080, port included.
    if (separator != std::string::npos) rest = rest.substr(separator + 3);
    size_t slash = rest.find('/');
    if (slash != std::string::npos) rest = rest.substr(0, slash);
    return rest;
}
