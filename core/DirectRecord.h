// Records of the direct senders, which address the receiver with an identity
// of their own instead of the gateway's stamp.
#pragma once

#include "core/MessageObject.h"

#include <string>

struct AppletTriple {
    std::string id;
    std::string version;
    std::string instanceID;
};

inline MessageObject directRecord(const std::string& targetType, const AppletTriple& target,
                                  const AppletTriple& source, const std::string& message,
                                  const std::string& xmlData, bool isAsync) {
    MessageObject record;
    record.targetType = targetType;
    record.targetID = target.id;
    record.targetVersion = target.version;
    record.targetInstanceID = target.instanceID;
    record.sourceID = source.id;
    record.sourceVersion = source.version;
    record.sourceInstanceID = source.instanceID;
    record.message = message;
    record.xmlData = xmlData;
    record.isAsync = isAsync;
    return record;
}
