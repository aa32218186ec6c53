/*
 * Checks how language tags become locale codes, and how the operating system's locale is picked
 * from environment variables. The plain tests go through the conversion function and the table
 * behind it. The fixture tests write LANGUAGE, LC_ALL and LANG in the real process environment and
 * then ask GetOSLocale for its choice, so what one case leaves behind would leak into the next
 * unless it is cleared.
 */
#include "utils/LocalizationUtils.h"

#include "support/LocaleVariables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using BrennUtils::LocalizationUtils::GetOSLocale;

namespace {

// gtest builds a new fixture for each test, so `variables` lives from before the test body until
// after it. The last argument of setenv makes `set` overwrite a value that is already there.
struct LocaleEnvironment : ::testing::Test {
    testsupport::ScopedLocaleVariables variables;
    static void set(const char* name, const char* value) { ::setenv(name, value, 1); }
};

} // namespace

TEST(LanguageConversion, FallbackChainTable) {
    struct Case { const char* tag; const char* code; };
    for (const Case& c : {Case{"fr-CA", "fr_CA"}, Case{"zh-Hans-CN", "zh_CN"}, Case{"zh-Hant-TW", "zh_TW"},
                          Case{"ZH_HK", "zh_TW"}, Case{"zh-SG", "zh_CN"}, Case{"pt-PT", "pt_BR"},
                          Case{"es-MX", "es_ES"}, Case{"es-419", "es_ES"}, Case{"en-AU", "en_US"},
                          Case{"EN", "en_US"}, Case{"en-GB-oed", "en_GB"}, Case{"de_DE", "de_DE"},
                          Case{"nb", "nb_NO"}, Case{"zh_hk", "zh_TW"}}) {
        std::string code;
        EXPECT_TRUE(Convert1766ToOrbelLanguage(c.tag, code)) << c.tag;
        EXPECT_EQ(code, c.code) << c.tag;
    }
    // The preset "kept" shows that a failed conversion leaves the output alone. Bare "no" fails
    // although "nb" converts.
    for (const char* tag : {"no", "ar", "he", "ar-EG", "xx", "", "e", "Q-"}) {
        std::string code = "kept";
        EXPECT_FALSE(Convert1766ToOrbelLanguage(tag, code)) << tag;
        EXPECT_EQ(code, "kept") << tag;
    }
}

TEST(LanguageConversion, TableHas108KeysFor27Codes) {
    const auto& table = GetOrbelLanguageConversionTable();
    EXPECT_EQ(&table, &GetOrbelLanguageConversionTable());
    EXPECT_EQ(table.size(), 108u);
    std::set<std::string> codes;
    for (const auto& [key, code] : table) codes.insert(code);
    EXPECT_EQ(codes.size(), 27u);
    EXPECT_EQ(table.at("zh_HK"), "zh_TW");
    EXPECT_EQ(table.at("zh-Hans"), "zh_CN");
    EXPECT_EQ(table.count("es"), 1u);
    EXPECT_EQ(table.count("ZH-HANS"), 0u) << "keys match case-sensitively";
}

TEST_F(LocaleEnvironment, PreferredLanguagesPickTheLocale) {
    struct Case { const char* language; const char* lcAll; const char* lang; const char* result; };
    for (const Case& c : {
             Case{"fr_CA:en", "", "", "fr_CA"},
             Case{"ar:en", "", "ar_MA.UTF-8", "fr_MA"},
             Case{"ar:en", "", "ar_DZ", "fr_MA"},
             Case{"ar:en", "", "ar_SA.UTF-8", "en_AE"},
             Case{"he", "", "", "en_IL"},
             Case{"en:ar", "", "", "en_US"},
             Case{"xx:yy", "", "", "en_US"},
             Case{"ar_EG:de", "", "", "de_DE"},
             Case{"", "ja_JP.UTF-8", "de_DE.UTF-8", "ja_JP"},
             Case{"", "", "ru_RU.UTF-8", "ru_RU"},
             Case{"", "C", "POSIX", "en_US"},
             Case{"", "", "", "en_US"},
         }) {
        // Clearing comes first because an empty string in a row means "not set": the lines below
        // skip it, and a value from the previous row would otherwise remain.
        testsupport::ScopedLocaleVariables::clear();
        if (*c.language) set("LANGUAGE", c.language);
        if (*c.lcAll) set("LC_ALL", c.lcAll);
        if (*c.lang) set("LANG", c.lang);
        std::string locale;
        EXPECT_TRUE(GetOSLocale(locale));
        EXPECT_EQ(locale, c.result) << c.language << " / " << c.lcAll << " / " << c.lang;
    }
}

TEST_F(LocaleEnvironment, ACallersValueSurvivesWhenNothingConverts) {
    set("LANGUAGE", "xx");
    // The call reports success although "xx" converts to nothing. With an empty string passed in,
    // the same situation gives "en_US", as the row "xx:yy" above shows, so the result depends on
    // what the caller hands over.
    std::string locale = "de_DE";
    EXPECT_TRUE(GetOSLocale(locale));
    EXPECT_EQ(locale, "de_DE");
}
