// The system's language on Windows is the user's interface language. Run by language_test.sh,
// which starts this program under Wine with each language as the user's (disabled otherwise:
// what it expects comes from there).
#include "language/Language.h"

#include <gtest/gtest.h>

TEST (LanguageOnWindows, DISABLED_TheSystemsLanguageIsTheUsersInterfaceLanguage)
{
    const auto expected = juce::SystemStats::getEnvironmentVariable ("LUMO_EXPECTED_LANGUAGE", {});
    ASSERT_TRUE (expected.isNotEmpty()) << "language_test.sh names the language it set";
    EXPECT_EQ (Language::systemCode(), expected);
    EXPECT_EQ (Language::use (Language::systemChoice, "the system"), expected);
    EXPECT_EQ (TRANS ("Send Data"), expected == "de" ? juce::String ("Daten senden") : juce::String ("Send Data"));
    Language::useStrings (nullptr);
}
