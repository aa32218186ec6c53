// One-document XML wrapper used for every payload of the module.
// Failures are reported by result (false, null, empty map, untouched output)
// and a log line under the component "XMLParser"; nothing throws.
//
// Handles are opaque. Every handle a parser hands out stays valid until that
// parser is destroyed; a node moved into another parser's tree lives as long
// as that tree.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

typedef void* ODNode;
typedef void* ODNodeList;

namespace BrennUtils {

class IUtilsLogger;

class XMLParser {
public:
    XMLParser();
    explicit XMLParser(void* logger);
    ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    void setLogger(void* logger);
    bool isInitialized() const;
    bool isInvalidAccess();

    // Both refuse, like text that is not well-formed, a document that holds a
    // DOCTYPE: the entities it could declare would expand on every read.
    bool initWithXMLString(const std::string& xml);
    bool initWithXMLPath(const std::string& path);

    // Queries, evaluated with the document node as context.
    bool nodeExistsXQuery(const std::string& query);
    bool stringValueForXQuery(const std::string& query, std::string& out);
    ODNode getNodeForXQuery(const std::string& query);
    ODNodeList getNodeListForXQuery(const std::string& query, int* count);
    ODNode getNodeAtIndexFromNodeList(ODNodeList list, int index);
    bool getNodeValueAtIndexFromNodeList(ODNodeList list, int index, std::string& out);
    bool stringValueListForXQuery(const std::string& query, std::vector<std::string>& out,
                                  int* count);
    bool setValueForXQuery(const std::string& query, const std::string& value);

    // Reading nodes.
    bool getRootNode(ODNode& out);
    ODNodeList getChildrenNodeList(ODNode node, int* count);
    bool getNodeTag(ODNode node, std::string& out);
    std::map<std::string, std::string> getMapFromNode(ODNode node);
    std::map<std::string, std::string> getMapOfNode(ODNode node);
    std::map<std::string, std::string> getAttrsMapOfNode(ODNode element);

    // Serialising.
    bool getXMLString(std::string& out);
    bool getXMLStringOfNode(ODNode node, std::string& out);
    bool getNodeXMLString(ODNode node, std::string& out);
    bool getNodeFirstChildString(ODNode node, std::string& out);
    bool writeXMLToFilePathInUTF8(const std::string& path);

    // Building.
    bool createNodeWithNameAndValue(const std::string& name, const std::string& value, ODNode& out);
    bool addChildToNode(const std::string& name, const std::string& value, ODNode parent);
    bool addChildToNode(const std::string& name, const std::string& value, ODNode parent,
                        ODNode& out);
    bool addChildToNode(ODNode node, ODNode parent);
    bool addAttributeToNode(ODNode element, const std::string& name, const std::string& value);
    bool addMapToNode(ODNode parent, const std::map<std::string, std::string>& entries);
    bool deleteNode(ODNode node);

private:
    struct NodeList;
    template <class... Args>
    void log(int level, const char* format, Args... args);
    bool notInitialized();
    NodeList* evaluate(const std::string& query, std::string* error);
    const std::string& parsableText(const std::string& value, std::string& replaced,
                                    const char* operation);
    void* newElement(const std::string& name, const std::string& value, void* doc);
    void park(void* node);
    void* scratchDocument();

    IUtilsLogger* logger = nullptr;
    // The XPath context of the document, taken on the first query and handed
    // back when the parser goes; it never outlives the document it points at.
    void* xpathContext = nullptr;
    // Owned objects: result lists and a scratch document whose holder element
    // keeps created and removed nodes alive until destruction.
    std::vector<std::unique_ptr<NodeList>> lists;
    void* scratch = nullptr;
    void* document = nullptr;
};

} // namespace BrennUtils
