/*
 * Converts message records between the C structure that crosses the boundary and strings the host
 * owns. Incoming records are deep-copied by fromStruct, so the result no longer depends on the
 * sender's memory. Outgoing ones go through WireMessage, which owns a HostMessage and points a C
 * structure at its strings.
 */
#include "host/HostMessage.h"

namespace k3host {
namespace {
// Building a std::string from a null pointer is undefined, so null becomes empty here; afterwards
// a null field and an empty one look the same.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// Id "A", version "1.0" and instance "7" give "A/1.0#7"; an empty part is left out together with
// its separator.
std::string address(const std::string& id, const std::string& version, const std::string& instance) {
    std::string out = id;
    if (!version.empty()) out += "/" + version;
    if (!instance.empty()) out += "#" + instance;
    return out;
}
} // namespace

HostMessage HostMessage::fromStruct(const MessageStruct* wire) {
    HostMessage m;
    // A null record yields the defaults: target type "Applet", logging on, version 2.
    if (!wire) return m;
    m.version = wire->version;
    m.targetType = text(wire->targetType);
    m.targetID = text(wire->targetID);
    m.targetVersion = text(wire->targetVersion);
    m.targetInstanceID = text(wire->targetInstanceID);
    m.sourceID = text(wire->sourceID);
    m.sourceVersion = text(wire->sourceVersion);
    m.sourceInstanceID = text(wire->sourceInstanceID);
    m.message = text(wire->message);
    m.xmlData = text(wire->xmlData);
    m.isAsync = wire->isAsync != 0;
    m.enableLog = wire->enableLog != 0;
    m.mainThread = wire->mainThread != 0;
    m.isMsgExternal = wire->isMsgExternal != 0;
    // For a version 1 record the field is not even read, and requestID stays empty.
    if (wire->version >= 2) m.requestID = text(wire->requestID);
    return m;
}

std::string HostMessage::targetText() const {
    const std::string where = address(targetID, targetVersion, targetInstanceID);
    return where.empty() ? targetType : targetType + " " + where;
}

std::string HostMessage::sourceText() const {
    return address(sourceID, sourceVersion, sourceInstanceID);
}

// The pointers are taken from m_record after the move, because a short string may keep its
// characters inside the string object itself. For the same reason the class cannot be copied.
WireMessage::WireMessage(HostMessage record) : m_record(std::move(record)) {
    m_wire.version = m_record.version;
    m_wire.targetType = m_record.targetType.c_str();
    m_wire.targetID = m_record.targetID.c_str();
    m_wire.targetVersion = m_record.targetVersion.c_str();
    m_wire.targetInstanceID = m_record.targetInstanceID.c_str();
    m_wire.sourceID = m_record.sourceID.c_str();
    m_wire.sourceVersion = m_record.sourceVersion.c_str();
    m_wire.sourceInstanceID = m_record.sourceInstanceID.c_str();
    m_wire.message = m_record.message.c_str();
    m_wire.xmlData = m_record.xmlData.c_str();
    m_wire.isAsync = m_record.isAsync ? 1 : 0;
    m_wire.enableLog = m_record.enableLog ? 1 : 0;
    m_wire.mainThread = m_record.mainThread ? 1 : 0;
    m_wire.requestID = m_record.requestID.c_str();
    m_wire.isMsgExternal = m_record.isMsgExternal ? 1 : 0;
}

} // namespace k3host
