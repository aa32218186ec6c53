/*
 * Converts a message record between its own strings and flags, the C struct exchanged with the
 * host, and command XML. The constructors that read XML or a struct copy the text, so their source
 * may go away afterwards. Conversion to the struct copies no text: it lends pointers into the
 * record's strings, so copies of a record go through copyFields, which leaves the struct behind.
 */
#include "core/MessageObject.h"

#include "utils/XMLParser.h"

#include <exception>

namespace {
// Building a std::string from a null pointer is undefined, so a null field becomes an empty
// string.
const char* orEmpty(const char* text) { return text ? text : ""; }
const char* boolText(bool value) { return value ? "true" : "false"; }
} // namespace

MessageObject::MessageObject() = default;

// Delegating sets the defaults first, so empty or unparsable XML yields a record with targetType
// "Invalid" and enableLog true.
MessageObject::MessageObject(const std::string& commandXml) : MessageObject() {
    if (commandXml.empty()) {
        return;
    }
    BrennUtils::XMLParser parser;
    if (!parser.initWithXMLString(commandXml)) {
        return;
    }
    parser.stringValueForXQuery("//command/requestID", requestID);
    parser.stringValueForXQuery("//command/targetType", targetType);
    parser.stringValueForXQuery("//command/targetID", targetID);
    parser.stringValueForXQuery("//command/targetVersion", targetVersion);
    parser.stringValueForXQuery("//command/targetInstanceID", targetInstanceID);
    parser.stringValueForXQuery("//command/sourceID", sourceID);
    parser.stringValueForXQuery("//command/sourceVersion", sourceVersion);
    parser.stringValueForXQuery("//command/sourceInstanceID", sourceInstanceID);
    parser.stringValueForXQuery("//command/message", message);
    if (ODNode data = parser.getNodeForXQuery("//command/xmlData")) {
        parser.getNodeXMLString(data, xmlData);
    }
    // One buffer serves three queries and is cleared between them, so one flag's text cannot pass
    // for the next one's. The defaults differ: isAsync and mainThread need exactly "true", while
    // enableLog stays on unless the text is exactly "false". "TRUE" therefore gives isAsync false
    // but enableLog true.
    std::string flag;
    parser.stringValueForXQuery("//command/isAsync", flag);
    isAsync = flag == "true";
    flag.clear();
    parser.stringValueForXQuery("//command/enableLog", flag);
    enableLog = flag != "false";
    flag.clear();
    parser.stringValueForXQuery("//command/mainThread", flag);
    mainThread = flag == "true";
}

// A memberwise copy would also take messageStruct, whose pointers may lead into the other record's
// strings. Here the new struct stays zeroed until convertToMessageStruct fills it.
MessageObject::MessageObject(const MessageObject& other) {
    copyFields(other);
}

MessageObject::MessageObject(const MessageStruct& received)
    : targetType(orEmpty(received.targetType)),
      targetID(orEmpty(received.targetID)),
      targetVersion(orEmpty(received.targetVersion)),
      targetInstanceID(orEmpty(received.targetInstanceID)),
      sourceID(orEmpty(received.sourceID)),
      sourceVersion(orEmpty(received.sourceVersion)),
      sourceInstanceID(orEmpty(received.sourceInstanceID)),
      message(orEmpty(received.message)),
      xmlData(orEmpty(received.xmlData)),
      isAsync(received.isAsync != 0),
      enableLog(received.enableLog != 0),
      mainThread(received.mainThread != 0),
      isMsgExternal(received.isMsgExternal != 0) {
    // For a version below 2 the requestID pointer is not read, and requestID stays empty.
    if (received.version >= 2) {
        requestID = orEmpty(received.requestID);
    }
}

MessageObject::~MessageObject() = default;

MessageObject& MessageObject::operator=(const MessageObject& other) {
    if (this != &other) {
        copyFields(other);
    }
    return *this;
}

// Copy construction and assignment both rely on this list: a field missing here would silently
// keep its default or old value in the copy.
void MessageObject::copyFields(const MessageObject& other) {
    targetType = other.targetType;
    targetID = other.targetID;
    targetVersion = other.targetVersion;
    targetInstanceID = other.targetInstanceID;
    sourceID = other.sourceID;
    sourceVersion = other.sourceVersion;
    sourceInstanceID = other.sourceInstanceID;
    requestID = other.requestID;
    message = other.message;
    xmlData = other.xmlData;
    isAsync = other.isAsync;
    enableLog = other.enableLog;
    mainThread = other.mainThread;
    isMsgExternal = other.isMsgExternal;
}

// Each call refills and returns the same struct, which the record owns, so the caller must not
// free it. Being const does not make concurrent calls on one record independent: they write the
// same memory.
MessageStruct* MessageObject::convertToMessageStruct() const {
    MessageStruct& out = messageStruct;
    out.version = 2;
    out.targetType = targetType.c_str();
    out.targetID = targetID.c_str();
    out.targetVersion = targetVersion.c_str();
    out.targetInstanceID = targetInstanceID.c_str();
    out.sourceID = sourceID.c_str();
    out.sourceVersion = sourceVersion.c_str();
    out.sourceInstanceID = sourceInstanceID.c_str();
    out.message = message.c_str();
    out.xmlData = xmlData.c_str();
    out.isAsync = isAsync ? 1 : 0;
    out.enableLog = enableLog ? 1 : 0;
    out.mainThread = mainThread ? 1 : 0;
    out.requestID = requestID.c_str();
    out.isMsgExternal = isMsgExternal ? 1 : 0;
    return &out;
}

std::string MessageObject::ConvertToXMLString() const {
    try {
        BrennUtils::XMLParser parser;
        ODNode root = nullptr;
        if (!parser.initWithXMLString("<command/>") || !parser.getRootNode(root)) {
            return "<undefined/>";
        }
        const std::pair<const char*, const std::string*> fields[] = {
            {"requestID", &requestID},
            {"targetType", &targetType},
            {"targetID", &targetID},
            {"targetVersion", &targetVersion},
            {"targetInstanceID", &targetInstanceID},
            {"sourceID", &sourceID},
            {"sourceVersion", &sourceVersion},
            {"sourceInstanceID", &sourceInstanceID},
            {"message", &message},
        };
        for (const auto& [name, value] : fields) {
            parser.addChildToNode(name, *value, root);
        }
        parser.addChildToNode("isAsync", boolText(isAsync), root);
        parser.addChildToNode("enableLog", boolText(enableLog), root);
        parser.addChildToNode("mainThread", boolText(mainThread), root);
        parser.addChildToNode("isMsgExternal", boolText(isMsgExternal), root);
        // The element is added empty first, so that the query below has a node to find.
        parser.addChildToNode("xmlData", "", root);
        if (!xmlData.empty()) {
            ODNode dataNode = parser.getNodeForXQuery("//command/xmlData");
            BrennUtils::XMLParser payload;
            ODNode payloadRoot = nullptr;
            // A payload that parses as XML is attached as nested elements; anything else is stored
            // as the element's text. With "<a/>" xmlData gets a child element, with "hello" it
            // gets the text.
            if (payload.initWithXMLString(xmlData) && payload.getRootNode(payloadRoot) && payloadRoot) {
                parser.addChildToNode(payloadRoot, dataNode);
            } else {
                parser.setValueForXQuery("//command/xmlData", xmlData);
            }
        }
        std::string out;
        if (!parser.getXMLString(out)) {
            return "<undefined/>";
        }
        return out;
    } catch (const std::exception&) {
        return "<undefined/>";
    }
}

// requestID is not checked, so a struct without one still passes. The && chain tests the struct
// pointer before reading through it.
bool MessageObject::IsValidMessageStruct(const MessageStruct* received) {
    return received && received->targetType && received->targetID && received->targetVersion &&
           received->targetInstanceID && received->sourceID && received->sourceVersion &&
           received->sourceInstanceID && received->message && received->xmlData;
}
