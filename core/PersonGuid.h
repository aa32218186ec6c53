// Hands the signed-in person's GUID to a sibling core extension.
#pragma once

#include <string>

// Always true; the reply is only logged.
bool setPersonGuidInCoreExt(const std::string& targetID, const std::string& personGuid, bool isAsync);
