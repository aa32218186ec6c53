// The host's own copy of a message record that crossed the boundary, and the
// wire form it hands to the module. The module keeps nothing the host passes
// beyond one call, so a WireMessage only has to outlive that call.
#pragma once

#include "core/MessageStruct.h"

#include <string>

namespace k3host {

struct HostMessage {
    std::string targetType = "Applet";
    std::string targetID;
    std::string targetVersion;
    std::string targetInstanceID;
    std::string sourceID;
    std::string sourceVersion;
    std::string sourceInstanceID;
    std::string requestID;
    std::string message;
    std::string xmlData;
    bool isAsync = false;
    bool enableLog = true;
    bool mainThread = false;
    bool isMsgExternal = false;
    int version = 2;

    // Deep copy of a received structure; null pointers read as empty text and
    // requestID is read from version 2 on, as the module writes it.
    static HostMessage fromStruct(const MessageStruct* wire);
    // "Applet K3Prefs_CoreExt/1.0" and the like, for trace and log lines.
    std::string targetText() const;
    std::string sourceText() const;
};

// A HostMessage laid out as the C structure; the pointers stay valid while the
// WireMessage lives and its record is not changed.
class WireMessage {
public:
    explicit WireMessage(HostMessage record);
    const MessageStruct* get() const { return &m_wire; }
    const HostMessage& record() const { return m_record; }

    WireMessage(const WireMessage&) = delete;
    WireMessage& operator=(const WireMessage&) = delete;

private:
    HostMessage m_record;
    MessageStruct m_wire{};
};

} // namespace k3host
