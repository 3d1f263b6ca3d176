#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

/** The program's own texts in the user's language, through JUCE's translations (TRANS).

    The translations are the files of resources/translations, one per language and named by its
    code ("de.txt"), embedded in the program: a new file is a new language. English is the texts
    as they stand in the code. Texts built from parts are translated whole, with their parts as
    named placeholders ("Not yet sent to {port}"). */
namespace Language
{
    /** A translation embedded in the program. */
    struct Translation
    {
        juce::String code; ///< "de"
        juce::String name; ///< its own name for itself, "Deutsch"
        juce::String text; ///< the file, in JUCE's LocalisedStrings format
    };
    const std::vector<Translation>& embedded();

    /** The choices the settings keep: "system", "en" or the code of an embedded translation. */
    inline const char* const systemChoice = "system";
    inline const char* const englishCode = "en";

    /** The language code a locale name names: "de_DE.UTF-8" and "de" give "de"; "C", "POSIX" and
        nothing give "en". */
    juce::String codeOfLocale (const juce::String& locale);

    /** The user's language: on Linux and macOS from LANGUAGE (its first entry), LC_ALL,
        LC_MESSAGES and LANG, read directly (a locale need not be generated for its name to count);
        on Windows the user's interface language. */
    juce::String systemCode();

    /** Checks a translation file as JUCE reads it, and more strictly: every line a comment (//),
        "language:", "countries:" or one "text" = "translation" pair, the placeholders of each
        translation those of its text, and a language name. */
    juce::Result check (const juce::String& fileText);

    /** Puts a choice into effect ("system", "en", a code; empty counts as "system") and returns the
        code in effect. A language without a translation, or a damaged translation, gives English
        and one line on stderr naming `where` the choice came from; the system's own language
        without a translation gives English silently. */
    juce::String use (const juce::String& choice, const juce::String& where);

    /** Puts these strings into effect (null: English). For tests. */
    void useStrings (std::unique_ptr<juce::LocalisedStrings> strings);

    /** The code in effect: "en" unless a translation is. */
    juce::String current();

    using Values = std::initializer_list<std::pair<const char*, juce::String>>;

    /** TRANS (text) with its placeholders ("{port}") filled in, in one pass: a value is never
        read for placeholders itself. */
    juce::String tr (const juce::String& text, Values values);

    /** Fills placeholders in an already translated text. */
    juce::String fill (const juce::String& translated, Values values);

    /** A text that the program's engine made in English (a file's or the device's error, the
        upgrade's status): translated whole when the translations hold it, else matched against
        the translations' texts with placeholders, whose parts are translated the same way. What
        matches nothing stays as it is. */
    juce::String message (const juce::String& text);
} // namespace Language
