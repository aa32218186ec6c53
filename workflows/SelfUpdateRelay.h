// The self-update relay's helpers that other workflows and tests use.
#pragma once

#include <string>

// Splits the payload around its first "<progressVal>" and first
// "</progressVal>": prefix ends with the opening tag, suffix starts with the
// closing one, value is the text between read by atoi's rules. False, outputs
// untouched, when either tag is missing.
bool splitProgressXml(const std::string& payload, std::string& prefix, std::string& suffix, int& value);

// Asks the business-logic applet "isSelfUpdateAvailable"; true exactly for the reply "true".
bool isSelfUpdateAvailable();

// The pseudo-progress thread's body; arg is a heap PseudoProgressStart that it frees.
void pseudoProgressThreadProc(void* arg);
