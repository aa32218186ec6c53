/*
 * Converts an alert with its message rows between XML and the AlertWithListData record. Reading
 * starts from the defaults declared in the header and replaces what the document supplies; writing
 * puts out the fields under the same element names, so a written record can be read again. The
 * enum helpers at the end translate between values and their XML texts. In both directions an
 * unknown value falls back to a fixed kind instead of failing, so callers learn about a bad
 * payload from the readable flag alone.
 */
#include "dialogs/AlertWithListData.h"

#include <map>

#include "dialogs/RecordXml.h"
#include "utils/XMLParser.h"

using Type = AlertWithListData::AlertType;
using IconType = AlertWithListData::AlertWithListIconType;
using TextIcon = AlertWithListData::AlertTextIcon;

AlertWithListData::AlertWithListData(const std::string& xml) {
    BrennUtils::XMLParser parser;
    // Leaves readable false, which is how a caller tells a failed parse from an alert that merely
    // has empty fields.
    if (!parser.initWithXMLString(xml)) return;
    // A wrong root does not stop the reading. The paths below start at "/AlertWithList/" and so
    // match nothing in such a document, but the caller still has to test readable before using the
    // record.
    readable = RecordXml::hasRoot(parser, "AlertWithList");

    RecordXml::readRoute(parser, client);

    const std::string root = "/AlertWithList/";
    RecordXml::readInto(parser, root + "heading", heading);
    RecordXml::readInto(parser, root + "title", title);
    RecordXml::readInto(parser, root + "subHeading", subHeading);
    RecordXml::readInto(parser, root + "picture", picture);
    RecordXml::readInto(parser, root + "linkText", linkText);
    RecordXml::readInto(parser, root + "onActionMessage", onActionMessage);
    RecordXml::readInto(parser, root + "context", context);
    RecordXml::readInto(parser, root + "okText", okText);
    RecordXml::readInto(parser, root + "cancelText", cancelText);
    RecordXml::readInto(parser, root + "tertiatyButtonText", tertiatyButtonText);

    // Shared by the three queries below. Each uses it only when its query succeeds, so a missing
    // element keeps the field's default and never picks up the text of the query before.
    std::string text;
    if (parser.stringValueForXQuery(root + "iconType", text)) iconType = getIconTypeFromString(text);
    if (parser.stringValueForXQuery(root + "type", text)) type = getAlertTypeFromString(text);
    if (parser.stringValueForXQuery(root + "sendViaMainThread", text))
        sendViaMainThread = RecordXml::isTrue(text);

    // Bounds the loop over the rows; zero means no row is read and messages stays empty.
    int count = 0;
    ODNodeList rows = parser.getNodeListForXQuery(root + "messages/message", &count);
    for (int i = 0; i < count; ++i) {
        ODNode node = parser.getNodeAtIndexFromNodeList(rows, i);
        // A row that cannot be fetched is skipped, so messages may be shorter than count; the
        // other rows keep their document order.
        if (!node) continue;
        // The children are looked up by name, so their order within a row does not matter, and one
        // value is kept for each name.
        const std::map<std::string, std::string> children = parser.getMapFromNode(node);
        MessageDetails row;
        // Copies a child's text into the field when the child exists; otherwise the field stays
        // empty. It refers to this row's children and must not outlive the loop pass.
        auto take = [&children](const char* name, std::string& field) {
            auto it = children.find(name);
            if (it != children.end()) field = it->second;
        };
        take("heading", row.heading);
        take("subHeading", row.subHeading);
        take("linkText", row.linkText);
        take("context", row.context);
        take("onActionMessage", row.onActionMessage);
        auto icon = children.find("iconType");
        // A row without "iconType" keeps None, while a row that has one with an unknown text gets
        // Warning.
        if (icon != children.end()) row.iconText = getIconTextTypeFromString(icon->second);
        messages.push_back(row);
    }
}

// Writes empty fields as well, so the elements are present whatever the alert holds. The readable
// flag is not written, since it describes the payload the record came from.
std::string AlertWithListData::toXmlString() const {
    BrennUtils::XMLParser parser;
    ODNode root = nullptr;
    if (!RecordXml::startDocument(parser, "AlertWithList", root)) return "";

    parser.addChildToNode("type", getStringOfAlertType(type), root);
    parser.addChildToNode("title", title, root);
    parser.addChildToNode("heading", heading, root);
    parser.addChildToNode("subHeading", subHeading, root);
    parser.addChildToNode("picture", picture, root);
    parser.addChildToNode("linkText", linkText, root);
    parser.addChildToNode("iconType", getStringOfIconType(iconType), root);
    parser.addChildToNode("onActionMessage", onActionMessage, root);
    parser.addChildToNode("sendViaMainThread", RecordXml::boolText(sendViaMainThread), root);
    parser.addChildToNode("context", context, root);
    RecordXml::writeRoute(parser, root, client);
    parser.addChildToNode("okText", okText, root);
    parser.addChildToNode("cancelText", cancelText, root);
    parser.addChildToNode("tertiatyButtonText", tertiatyButtonText, root);

    // The "messages" element is written even when there are no rows. Its node is needed as the
    // parent of each row, so if it cannot be added the rows are left out and the rest of the
    // document is still returned.
    ODNode list = nullptr;
    if (parser.addChildToNode("messages", "", root, list)) {
        for (const MessageDetails& row : messages) {
            ODNode message = nullptr;
            // A row whose element cannot be created is left out without ending the list.
            if (!parser.addChildToNode("message", "", list, message)) continue;
            parser.addChildToNode("heading", row.heading, message);
            parser.addChildToNode("subHeading", row.subHeading, message);
            parser.addChildToNode("linkText", row.linkText, message);
            parser.addChildToNode("iconType", getStringOfIconTextType(row.iconText), message);
            parser.addChildToNode("context", row.context, message);
            parser.addChildToNode("onActionMessage", row.onActionMessage, message);
        }
    }
    return RecordXml::finish(parser);
}

// The comparison is exact and case-sensitive: "float" gives Float, but "Float" matches nothing and
// gives Modal, as does an empty text.
Type AlertWithListData::getAlertTypeFromString(const std::string& text) {
    if (text == "float") return Type::Float;
    if (text == "modal_noTitle") return Type::ModalNoTitle;
    if (text == "modal_noTitle_float") return Type::ModalNoTitleFloat;
    return Type::Modal;
}

// Any text not listed gives AppsError, the same value the field has by default.
IconType AlertWithListData::getIconTypeFromString(const std::string& text) {
    if (text == "FontsError") return IconType::FontsError;
    if (text == "FilesError") return IconType::FilesError;
    if (text == "App") return IconType::App;
    return IconType::AppsError;
}

// Only the exact text "none" switches the icon off; an empty text gives Warning.
TextIcon AlertWithListData::getIconTextTypeFromString(const std::string& text) {
    return text == "none" ? TextIcon::None : TextIcon::Warning;
}

// The texts must stay equal to those in getAlertTypeFromString, or a written alert would be read
// back as Modal.
std::string AlertWithListData::getStringOfAlertType(Type value) {
    switch (value) {
    case Type::Float: return "float";
    case Type::ModalNoTitle: return "modal_noTitle";
    case Type::ModalNoTitleFloat: return "modal_noTitle_float";
    default: return "modal";
    }
}

std::string AlertWithListData::getStringOfIconType(IconType value) {
    switch (value) {
    case IconType::FontsError: return "FontsError";
    case IconType::FilesError: return "FilesError";
    case IconType::App: return "App";
    // Confirmation also ends here: value 3 is written as "AppsError" and read back as 0, so it
    // does not survive a round trip.
    default: return "AppsError";
    }
}

std::string AlertWithListData::getStringOfIconTextType(TextIcon value) {
    return value == TextIcon::None ? "none" : "warning";
}
