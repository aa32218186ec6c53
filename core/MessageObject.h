// The module's one message record: receiver, sender, name, payload and the
// host's delivery flags. It converts itself to the C wire struct (for sending),
// is built from one (on receipt) and writes a command XML form for logging.
#pragma once

#include "core/MessageStruct.h"

#include <memory>
#include <string>

class MessageObject {
public:
    MessageObject();
    explicit MessageObject(const std::string& commandXml);
    MessageObject(const MessageObject& other);
    explicit MessageObject(const MessageStruct& received);
    ~MessageObject();
    MessageObject& operator=(const MessageObject& other);

    // Fills this record's own struct with pointers into its own strings. Valid
    // until the record is destroyed or one of its strings changes.
    MessageStruct* convertToMessageStruct() const;
    // The command XML form; "<undefined/>" when it cannot be built.
    std::string ConvertToXMLString() const;
    // The struct and its nine strings at offsets 8 to 72 are all non-null.
    static bool IsValidMessageStruct(const MessageStruct* received);

    std::string targetType = "Invalid";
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

private:
    void copyFields(const MessageObject& other);

    // Held in place: a record is made for every message received.
    mutable MessageStruct messageStruct{};
};
