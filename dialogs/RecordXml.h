// Reading and writing helpers shared by the XML UI records.
//
// Readers start from the record's defaults; a missing element reads as empty
// text, which maps to each field's default or fallback. Writers append one
// child per field to the root of a fresh document.
#pragma once

#include <string>

#include "dialogs/ActionReceiverClientInfo.h"
#include "utils/XMLParser.h"

namespace RecordXml {

// Whether the document's root element is named rootName.
bool hasRoot(BrennUtils::XMLParser& parser, const std::string& rootName);

// The warning of a handler that shows and sends nothing because its payload
// did not parse or is not the record it reads.
void logUnusablePayload(const char* handler, const char* rootName);

// Text of the first match of an absolute or descendant path; "" when nothing matches.
std::string text(BrennUtils::XMLParser& parser, const std::string& path);

// Assigns the text of the first match to field; leaves it as it was when nothing matches.
void readInto(BrennUtils::XMLParser& parser, const std::string& path, std::string& field);

// True only for the exact text "true".
bool isTrue(const std::string& text);

std::string boolText(bool value);

// The route from the first "ActionReceiverClientInfo" anywhere in the
// document, each of its three values found on its own.
void readRoute(BrennUtils::XMLParser& parser, ActionReceiverClientInfo& route);

// Appends "ActionReceiverClientInfo" with the children id, version, instanceId.
bool writeRoute(BrennUtils::XMLParser& parser, ODNode parent, const ActionReceiverClientInfo& route);

// Parses the empty root element (such as "<StatusBar/>") into parser and gives its root.
bool startDocument(BrennUtils::XMLParser& parser, const std::string& rootName, ODNode& root);

// The serialised document, or "" when it cannot be written.
std::string finish(BrennUtils::XMLParser& parser);

} // namespace RecordXml
