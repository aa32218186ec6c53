// Turns the system's preferred languages (RFC 1766 tags in their several
// spellings: "en", "en-GB", "zh-Hans", "fr_CA") into the product's locale codes.
#pragma once

#include <map>
#include <string>

namespace BrennUtils {
namespace LocalizationUtils {

// The product locale for the user's preferred languages, with fixed answers
// for Arabic and Hebrew and "en_US" when nothing converts. `locale` is written
// only when an answer is found or it is empty; always true.
bool GetOSLocale(std::string& locale);

} // namespace LocalizationUtils
} // namespace BrennUtils

// The table's code for a tag, trying it cut to 7 and 5 characters, lower-cased
// and cut to its language; false, code untouched, when no form is known.
bool Convert1766ToOrbelLanguage(const std::string& tag, std::string& code);

// Language tag to product locale code: 108 keys for 27 codes, built once.
const std::map<std::string, std::string>& GetOrbelLanguageConversionTable();
