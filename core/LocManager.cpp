/*
 * Fetches localised texts and the locale from the localisation applet and keeps them for later
 * callers. A single text is looked up in the cache first and requested when it is not there, while
 * the bulk request is what fills that cache. Requests and parsing run without cacheLock, which is
 * taken only for the short reads and writes of the shared members.
 */
#include "core/LocManager.h"

#include "core/ApplicationContext.h"
#include "core/ExternalGateway.h"
#include "core/K3ContainerCommonUtils.h"
#include "core/DirectRecord.h"
#include "utils/XMLParser.h"

namespace {

// One "LocalizeData" request; sent as filled, so the source stays as written.
std::string requestTexts(const std::vector<std::string>& keys) {
    BrennUtils::XMLParser parser;
    std::string payload;
    ODNode root = nullptr;
    ODNode data = nullptr;
    if (parser.initWithXMLString("<localize></localize>") && parser.getRootNode(root)) {
        parser.addChildToNode("appletID", "K3Container_BL", root);
        parser.addChildToNode("appletVersion", "1.0", root);
        parser.addChildToNode("path", K3ContainerCommonUtils::getDictionaryPathForTexts(), root);
        // One data child per key, so a single key and a whole list travel in the same form.
        if (parser.addChildToNode("localizeData", "", root, data))
            for (const std::string& key : keys) parser.addChildToNode("data", key, data);
        parser.getXMLString(payload);
    }
    MessageObject record = directRecord("Applet", {"LocManager_CoreExt", "1.0", ""},
                                        {"K3Container_UI", "1.0", ""}, "LocalizeData", payload, false);
    return ApplicationContext::GetInstance()->getExternalGateway()->sendMessage(record);
}

} // namespace

std::string LocManager::getLocale() {
    // The "en_US" fallback also counts as a finished fill, so it is kept and not asked for again.
    // A fill that re-enters this method on its own thread gets the locale as it stands, still
    // empty.
    localeFill.run([this] {
        std::string fetched;
        K3ContainerCommonUtils::getLocale(fetched);
        std::lock_guard lock(cacheLock);
        locale = fetched;
    });
    std::lock_guard lock(cacheLock);
    return locale;
}

std::string LocManager::getLocalizedData(const std::string& key) {
    {
        std::lock_guard lock(cacheLock);
        auto cached = stringCache.find(key);
        if (cached != stringCache.end()) return cached->second;
    }
    // The reply goes to the caller only and is not cached, so a key that getAllLocalizedStrings
    // has not loaded costs one request per call.
    std::string reply = requestTexts({key});
    std::string text;
    if (reply == "<undefined/>") return text;
    BrennUtils::XMLParser parser;
    if (parser.initWithXMLString(reply)) parser.stringValueForXQuery("/localizedData/data", text);
    return text;
}

bool LocManager::getAllLocalizedStrings(const std::vector<std::string>& keys) {
    std::string reply = requestTexts(keys);
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(reply)) return true;
    std::map<std::string, std::string> texts;
    int count = 0;
    ODNodeList nodes = parser.getNodeListForXQuery("//localizedData/data", &count);
    for (int i = 0; i < count; ++i) {
        ODNode node = parser.getNodeAtIndexFromNodeList(nodes, i);
        std::map<std::string, std::string> attrs = parser.getAttrsMapOfNode(node);
        auto key = attrs.find("toLocalize");
        std::string nodeXml;
        std::string text;
        // The node is parsed again as a document of its own, so that "/data" finds this node's
        // text and not that of the first sibling.
        if (parser.getXMLStringOfNode(node, nodeXml)) {
            BrennUtils::XMLParser own;
            if (own.initWithXMLString(nodeXml)) own.stringValueForXQuery("/data", text);
        }
        // Of nodes with the same key the last one wins, and a node without toLocalize lands under
        // the empty key.
        texts[key == attrs.end() ? std::string() : key->second] = text;
    }
    std::lock_guard lock(cacheLock);
    // Replaces the texts of keys already cached and leaves the other entries alone.
    for (auto& [key, text] : texts) stringCache[key] = std::move(text);
    return true;
}
