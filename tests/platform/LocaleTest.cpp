/*
 * Covers how the locale environment variables become a list of preferred languages and a single
 * locale identifier. Both functions read the environment again on each call, so a test can change
 * a variable and ask once more.
 */
#include "platform/Locale.h"

#include "support/LocaleVariables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace k3platform;

namespace {

struct LocaleVariables : ::testing::Test {
    testsupport::ScopedLocaleVariables variables;
};

} // namespace

TEST_F(LocaleVariables, LanguagesInGettextOrderWithoutCodesetsOrRepeats) {
    ::setenv("LANGUAGE", "de_AT:de::C", 1);
    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    ::setenv("LC_MESSAGES", "sr_RS@latin", 1);
    ::setenv("LANG", "de_AT.ISO-8859-1", 1);
    // LANGUAGE comes first and its C entry is dropped. fr_FR loses its codeset, sr_RS its
    // modifier, and de_AT from LANG is a repeat.
    EXPECT_EQ(preferredLanguages(), (std::vector<std::string>{"de_AT", "de", "fr_FR", "sr_RS"}));

    testsupport::ScopedLocaleVariables::clear();
    EXPECT_TRUE(preferredLanguages().empty());
    ::setenv("LANG", "POSIX", 1);
    EXPECT_TRUE(preferredLanguages().empty());
}

TEST_F(LocaleVariables, CurrentLocaleIdentifier) {
    EXPECT_EQ(currentLocaleIdentifier(), "en_US_POSIX");
    ::setenv("LANG", "ar_MA.UTF-8", 1);
    EXPECT_EQ(currentLocaleIdentifier(), "ar_MA");
    ::setenv("LC_CTYPE", "ar_TN", 1);
    // LC_CTYPE wins over LANG, and LC_ALL below wins over both.
    EXPECT_EQ(currentLocaleIdentifier(), "ar_TN");
    ::setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(currentLocaleIdentifier(), "en_US_POSIX");
}
