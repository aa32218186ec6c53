// The user's language and region preferences, from the environment:
// LANGUAGE (a colon-separated list), then LC_ALL, LC_MESSAGES and LANG, as
// gettext ranks them. Read on every call, so a test can set them.
#pragma once

#include <string>
#include <vector>

namespace k3platform {

// The preferred languages, most preferred first, each once: the locale names
// without ".codeset" and "@modifier" ("de_DE.UTF-8" gives "de_DE"); "C",
// "POSIX" and empty entries are left out.
std::vector<std::string> preferredLanguages();

// The identifier of the current locale ("ar_MA"), from LC_ALL, LC_CTYPE, LANG;
// "en_US_POSIX" for the C and POSIX locales and when none is set.
std::string currentLocaleIdentifier();

} // namespace k3platform
