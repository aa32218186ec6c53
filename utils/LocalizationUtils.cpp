/*
 * Chooses a product locale by going through the user's preferred languages in order and stopping
 * at the first that gives an answer. GetOSLocale settles bare Arabic and Hebrew tags itself and
 * passes the others to Convert1766ToOrbelLanguage, which looks up ever shorter forms of the tag in
 * one shared table. The table is written as rows per locale code and turned round on first use.
 */
#include "utils/LocalizationUtils.h"

#include "platform/Locale.h"
#include "utils/StringUtils.h"

#include <utility>
#include <vector>

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) {
    return StringUtils::ToLower(a) == StringUtils::ToLower(b);
}

} // namespace

namespace BrennUtils {
namespace LocalizationUtils {

bool GetOSLocale(std::string& locale) {
    for (const std::string& tag : k3platform::preferredLanguages()) {
        // Only the bare tag matches, in any letter case. A tag such as "ar-EG" goes on to the
        // table, which has no Arabic keys, and so the next preferred language is tried.
        if (equalsIgnoringCase(tag, "ar")) {
            const std::string current = k3platform::currentLocaleIdentifier();
            const bool maghreb = equalsIgnoringCase(current, "ar_DZ") ||
                                 equalsIgnoringCase(current, "ar_TN") ||
                                 equalsIgnoringCase(current, "ar_MA");
            // The region comes from the current locale, not from the tag: "ar_TN" gives "fr_MA",
            // while "ar_EG" gives "en_AE".
            locale = maghreb ? "fr_MA" : "en_AE";
            return true;
        }
        if (equalsIgnoringCase(tag, "he")) {
            locale = "en_IL";
            return true;
        }
        if (Convert1766ToOrbelLanguage(tag, locale)) return true;
    }
    if (locale.empty()) locale = "en_US";
    return true;
}

} // namespace LocalizationUtils
} // namespace BrennUtils

bool Convert1766ToOrbelLanguage(const std::string& tag, std::string& code) {
    const auto& table = GetOrbelLanguageConversionTable();
    auto lookUp = [&](const std::string& key) {
        auto it = table.find(key);
        if (it == table.end()) return false;
        code = it->second;
        return true;
    };
    // The same key is shortened from step to step, so lower-casing works on the cut form.
    // "zh-Hant-TW" is found as "zh-Hant" after the first cut and gives "zh_TW"; "EN-GB-oxendict"
    // is cut to "EN-GB", found as "en-gb" and gives "en_GB"; "en-AU" gets down to "en" and gives
    // "en_US".
    std::string key = tag;
    if (lookUp(key)) return true;
    // Only a longer key is cut, since one of exactly 7 characters has just been looked up whole;
    // the same holds for 5 below.
    if (key.size() >= 8) {
        key.resize(7);
        if (lookUp(key)) return true;
    }
    if (key.size() >= 6) {
        key.resize(5);
        if (lookUp(key)) return true;
    }
    key = StringUtils::ToLower(key);
    if (lookUp(key)) return true;
    if (key.size() < 3) return false;
    key.resize(2);
    return lookUp(key);
}

const std::map<std::string, std::string>& GetOrbelLanguageConversionTable() {
    // A function-local static: filled completely before any thread reads it.
    static const std::map<std::string, std::string> table = [] {
        // The row that holds the bare language decides the answer for regions without a row: "pt"
        // stands under "pt_BR", so "pt-PT" gives "pt_BR".
        const std::vector<std::pair<const char*, std::vector<const char*>>> rows = {
            {"cs_CZ", {"cs", "cs-cz", "cs_CZ", "cs_cz"}},
            {"da_DK", {"da", "da-dk", "da_DK", "da_dk"}},
            {"de_DE", {"de", "de-de", "de_DE", "de_de"}},
            {"el_GR", {"el", "el-gr", "el_GR", "el_gr"}},
            {"en_US", {"en", "en-us", "en_US", "en_us"}},
            {"en_GB", {"en-gb", "en_GB", "en_gb"}},
            {"es_ES", {"es", "es-es", "es_ES", "es_es"}},
            {"es_LA", {"es-la", "es_LA", "es_la"}},
            {"es_NA", {"es-na", "es_NA", "es_na"}},
            {"fi_FI", {"fi", "fi-fi", "fi_FI", "fi_fi"}},
            {"fr_FR", {"fr", "fr-fr", "fr_FR", "fr_fr"}},
            {"fr_CA", {"fr-ca", "fr_CA", "fr_ca"}},
            {"hu_HU", {"hu", "hu-hu", "hu_HU", "hu_hu"}},
            {"it_IT", {"it", "it-it", "it_IT", "it_it"}},
            {"ja_JP", {"ja", "ja-jp", "ja_JP", "ja_jp"}},
            {"ko_KR", {"ko", "ko-kr", "ko_KR", "ko_kr"}},
            {"nb_NO", {"nb", "nb-no", "nb_NO", "nb_no"}},
            {"nl_NL", {"nl", "nl-nl", "nl_NL", "nl_nl"}},
            {"pl_PL", {"pl", "pl-pl", "pl_PL", "pl_pl"}},
            {"pt_BR", {"pt", "pt-br", "pt_BR", "pt_br"}},
            {"ro_RO", {"ro", "ro-ro", "ro_RO", "ro_ro"}},
            {"ru_RU", {"ru", "ru-ru", "ru_RU", "ru_ru"}},
            {"sv_SE", {"sv", "sv-se", "sv_SE", "sv_se"}},
            {"tr_TR", {"tr", "tr-tr", "tr_TR", "tr_tr"}},
            {"uk_UA", {"uk", "uk-ua", "uk_UA", "uk_ua"}},
            {"zh_CN", {"zh", "zh-cn", "zh_CN", "zh_cn", "zh-Hans"}},
            {"zh_TW", {"zh-hk", "zh_HK", "zh_hk", "zh-Hant", "zh-tw", "zh_TW", "zh_tw"}},
        };
        // Each key of a row becomes an entry leading to the row's code. emplace keeps an existing
        // entry, so a key listed twice would stay with the earlier row.
        std::map<std::string, std::string> built;
        for (const auto& [code, keys] : rows)
            for (const char* key : keys) built.emplace(key, code);
        return built;
    }();
    return table;
}
