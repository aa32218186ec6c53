// Text from outside (sender IDs, message names, payload and reply excerpts) on
// its way into a log line: control characters and bytes that are not UTF-8 are
// written as escapes, so no input can end the line and forge another one, or
// break the log's encoding.
#pragma once

#include <string>
#include <string_view>

// "\n", "\r" and "\t" for those three, "\xHH" for the other C0 controls, DEL
// and every byte that does not belong to a well-formed UTF-8 sequence, "\u00HH"
// for the C1 controls (U+0080 to U+009F written in UTF-8); every other byte,
// backslashes included, stays as it is.
std::string logSafe(std::string_view text);
