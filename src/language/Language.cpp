/*
 * Chooses a translation from the embedded text files, installs it as JUCE's current mappings and
 * looks texts up in it. use() turns a choice or the system's locale into a language code, has
 * check() examine the file and hands it to useStrings(), which also records what is in effect.
 * Texts then take one of two paths: tr() translates a text with its {placeholders} and fills the
 * values in afterwards, while message() takes a finished text and works out which template it came
 * from. Both rest on splitting a text into fixed words and placeholders.
 */
#include "Language.h"

#include <Translations.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <set>

#if JUCE_WINDOWS
// From kernel32, declared here rather than through <windows.h>, whose macros clash with JUCE's names.
extern "C" __declspec (dllimport) unsigned short __stdcall GetUserDefaultUILanguage();
extern "C" __declspec (dllimport) int __stdcall GetLocaleInfoW (unsigned long locale, unsigned long type, wchar_t* data, int size);
#endif

namespace Language
{
    namespace
    {
        // "Port {port} is {state}" has the literals "Port ", " is " and "" and the names "{port}"
        // and "{state}", braces included. Literals and names alternate, starting and ending with a
        // literal, which may be empty.
        struct Template
        {
            juce::StringArray literals; ///< one more than names
            juce::StringArray names;
        };

        Template templateOf (const juce::String& text)
        {
            Template t;
            int pos = 0;
            for (;;)
            {
                const int start = text.indexOfChar (pos, '{');
                const int end = start >= 0 ? text.indexOfChar (start, '}') : -1;
                // A brace that is not closed is no placeholder; it stays in the last literal as
                // plain text.
                if (start < 0 || end < 0)
                    break;
                t.literals.add (text.substring (pos, start));
                t.names.add (text.substring (start, end + 1));
                pos = end + 1;
            }
            t.literals.add (text.substring (pos));
            return t;
        }

        /** Each {name} of the text replaced by what valueOf gives for it, in one pass over the
            text, so that no value is read for placeholders itself. */
        template <typename ValueOf>
        juce::String substitute (const juce::String& text, ValueOf valueOf)
        {
            const auto t = templateOf (text);
            juce::String out;
            for (int i = 0; i < t.names.size(); ++i)
                out << t.literals[i] << valueOf (t.names[i]);
            return out + t.literals[t.names.size()];
        }

        // The code that current() reports. It changes together with JUCE's mappings, in
        // useStrings() and use().
        juce::String inEffect (englishCode);

        /** The placeholders of a text, "{port}" and the like. */
        std::set<juce::String> placeholdersOf (const juce::String& text)
        {
            std::set<juce::String> names;
            // A set, so order and repeats do not count: a translation may move its placeholders
            // about. An empty "{}" is passed over.
            for (int start = text.indexOfChar ('{'); start >= 0; start = text.indexOfChar (start + 1, '{'))
                if (const int end = text.indexOfChar (start, '}'); end > start + 1)
                    names.insert (text.substring (start, end + 1));
            return names;
        }

        /** The quoted string at `pos` (which holds its opening quote); moves pos past the closing one. */
        std::optional<juce::String> quoted (const juce::String& line, int& pos)
        {
            if (line[pos] != '"')
                return std::nullopt;
            juce::String raw;
            for (int i = pos + 1; i < line.length(); ++i)
            {
                const auto c = line[i];
                if (c == '\\' && i + 1 < line.length())
                {
                    // An escaped character is kept with its backslash, so \" does not end the
                    // string and the result is the raw text as the file has it.
                    raw << c << line[i + 1];
                    ++i;
                    continue;
                }
                if (c == '"')
                {
                    pos = i + 1;
                    return raw;
                }
                raw << c;
            }
            // The closing quote is missing; `pos` has not moved.
            return std::nullopt;
        }

        /** The placeholders' parts when `text` is an instance of `t`. */
        std::optional<juce::StringArray> match (const Template& t, const juce::String& text)
        {
            if (! text.startsWith (t.literals[0]) || ! text.endsWith (t.literals[t.literals.size() - 1]))
                return std::nullopt;
            juce::StringArray parts;
            // With the literals "Port ", " is " and "", the text "Port 3 is busy" starts at pos 5
            // and ends at 14. " is " is found at 6, which gives "3" and moves pos to 10; the last
            // literal is taken at the end, which gives "busy".
            int pos = t.literals[0].length();
            const int end = text.length() - t.literals[t.literals.size() - 1].length();
            for (int i = 1; i < t.literals.size(); ++i)
            {
                const bool last = i == t.literals.size() - 1;
                const int next = last ? end : text.indexOf (pos, t.literals[i]);
                // Below `pos` covers both a literal that was not found (-1) and a first and last
                // literal that overlap in a short text; past `end` the literal would run into the
                // last one.
                if (next < pos || next > end)
                    return std::nullopt;
                parts.add (text.substring (pos, next));
                pos = next + (last ? 0 : t.literals[i].length());
            }
            // A placeholder must stand for something: "Port  is busy" is no instance of the
            // template above.
            for (const auto& p : parts)
                if (p.isEmpty())
                    return std::nullopt;
            return parts;
        }

        // Looks for the whole text first and only then for a template it fits. The parts that
        // stood for placeholders go through the same search, so a message quoted inside another is
        // translated too.
        juce::String messageAt (const juce::String& text, int depth)
        {
            auto* strings = juce::LocalisedStrings::getCurrentMappings();
            if (strings == nullptr || text.isEmpty())
                return text;
            const auto& mappings = strings->getMappings();
            if (mappings.containsKey (text))
                return mappings[text];
            // Bounds the recursion: a key that is a bare "{text}" matches its own part again
            // without end. Beyond this depth only whole texts are looked up.
            if (depth > 3)
                return text;

            // The most specific template wins: the one whose fixed words cover most of the text.
            int bestCovered = -1;
            juce::String result = text;
            for (const auto& key : mappings.getAllKeys())
            {
                if (! key.containsChar ('{'))
                    continue;
                const auto t = templateOf (key);
                const auto parts = match (t, text);
                if (! parts.has_value())
                    continue;
                // "Port {port} is {state}" covers 9 characters and "Port {port}" covers 5, so the
                // first wins where both match. On a tie the earlier key stays.
                const int covered = t.literals.joinIntoString ({}).length();
                if (covered <= bestCovered)
                    continue;
                bestCovered = covered;
                const auto& translated = mappings[key];
                result = substitute (translated, [&] (const juce::String& name)
                {
                    // Found by name, not by position, since the translation may order its
                    // placeholders differently. A name the key does not have is left as it stands.
                    const int index = t.names.indexOf (name);
                    return index >= 0 ? messageAt ((*parts)[index], depth + 1) : name;
                });
            }
            return result;
        }

        void warn (const juce::String& line)
        {
            std::cerr << "kdorn-lumo: " << line << std::endl;
        }
    } // namespace

    const std::vector<Translation>& embedded()
    {
        // Built on the first call and kept, so references to the list stay valid for the rest of
        // the run.
        static const std::vector<Translation> all = []
        {
            std::vector<Translation> list;
            for (int i = 0; i < Translations::namedResourceListSize; ++i)
            {
                const juce::String file { juce::CharPointer_UTF8 (Translations::originalFilenames[i]) };
                if (! file.endsWithIgnoreCase (".txt"))
                    continue;
                int size = 0;
                const auto* data = Translations::getNamedResource (Translations::namedResourceList[i], size);
                Translation t;
                // The file name is the language code: "De.txt" gives "de". It is in lower case
                // because use() compares it with a lower-case choice.
                t.code = file.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false).toLowerCase();
                t.text = juce::String::fromUTF8 (data, size);
                for (const auto& line : juce::StringArray::fromLines (t.text))
                    if (line.trim().startsWithIgnoreCase ("language:"))
                        t.name = line.trim().substring (9).trim();
                list.push_back (t);
            }
            // By code, so the order does not depend on how the resources were packed.
            std::sort (list.begin(), list.end(), [] (const Translation& a, const Translation& b) { return a.code < b.code; });
            return list;
        }();
        return all;
    }

    // Keeps the language and drops country, encoding and variant: "pt_BR.UTF-8" gives "pt" and
    // "de_DE@euro" gives "de". "C.UTF-8" comes down to "c", which counts as English, as does an
    // empty locale.
    juce::String codeOfLocale (const juce::String& locale)
    {
        const auto code = locale.trim().upToFirstOccurrenceOf (".", false, false)
                              .upToFirstOccurrenceOf ("@", false, false)
                              .upToFirstOccurrenceOf ("_", false, false)
                              .upToFirstOccurrenceOf ("-", false, false)
                              .toLowerCase();
        if (code.isEmpty() || code == "c" || code == "posix")
            return englishCode;
        return code;
    }

    juce::String systemCode()
    {
#if JUCE_WINDOWS
        // The interface language, which may differ from the locale that formats numbers and dates.
        wchar_t name[16] = {};
        const unsigned long locale = GetUserDefaultUILanguage(); // a language id is its own locale id, sorted by default
        if (GetLocaleInfoW (locale, 0x59 /* LOCALE_SISO639LANGNAME */, name, 16) > 0)
            return codeOfLocale (juce::String (name));
        return englishCode;
#else
        // JUCE asks setlocale, which answers "C" for a locale that is not generated.
        const auto language = juce::SystemStats::getEnvironmentVariable ("LANGUAGE", {});
        // LANGUAGE is a list in order of preference, and it goes before the locale variables. Its
        // first entry that is not blank decides: ":de:en" gives "de", and "en" is not tried even
        // if there is no German translation.
        for (const auto& entry : juce::StringArray::fromTokens (language, ":", {}))
            if (entry.trim().isNotEmpty())
                return codeOfLocale (entry);
        // The order in which POSIX ranks them: LC_ALL overrides the category, and LANG is the
        // fallback.
        for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
            if (const auto value = juce::SystemStats::getEnvironmentVariable (variable, {}); value.trim().isNotEmpty())
                return codeOfLocale (value);
        return englishCode;
#endif
    }

    // Stops at the first problem and names its line, counted from 1 with blank and comment lines
    // included. A file passes with a named language and at least one pair.
    juce::Result check (const juce::String& fileText)
    {
        bool named = false;
        std::set<juce::String> seen;
        int lineNumber = 0;
        for (const auto& raw : juce::StringArray::fromLines (fileText))
        {
            ++lineNumber;
            const auto line = raw.trim();
            const auto where = "line " + juce::String (lineNumber) + ": ";
            if (line.isEmpty() || line.startsWith ("//") || line.startsWithIgnoreCase ("countries:"))
                continue;
            if (line.startsWithIgnoreCase ("language:"))
            {
                named = line.substring (9).trim().isNotEmpty();
                continue;
            }
            int pos = 0;
            const auto text = quoted (line, pos);
            while (text.has_value() && pos < line.length() && line[pos] == ' ')
                ++pos;
            // `pos` may be at the end of the line here, where JUCE gives the terminating null; a
            // line with only the first text therefore fails as well.
            if (! text.has_value() || line[pos] != '=')
                return juce::Result::fail (where + "not a \"text\" = \"translation\" pair");
            ++pos;
            while (pos < line.length() && line[pos] == ' ')
                ++pos;
            const auto translation = quoted (line, pos);
            // Nothing may follow the closing quote, not even a comment.
            if (! translation.has_value() || pos != line.length())
                return juce::Result::fail (where + "not a \"text\" = \"translation\" pair");
            if (text->isEmpty() || translation->isEmpty())
                return juce::Result::fail (where + "an empty text");
            // A placeholder missing from the translation would lose its value, and an unknown one
            // would show up with its braces, since fill() has nothing for it.
            if (placeholdersOf (*text) != placeholdersOf (*translation))
                return juce::Result::fail (where + "the translation's placeholders differ from the text's");
            if (! seen.insert (*text).second)
                return juce::Result::fail (where + "a text translated twice");
        }
        if (! named)
            return juce::Result::fail ("no \"language:\" line");
        if (seen.empty())
            return juce::Result::fail ("no translations");
        return juce::Result::ok();
    }

    // Returns the code in effect after the call, which is English whenever the wanted translation
    // is absent or damaged. `where` only tells the warning where the choice was made.
    juce::String use (const juce::String& choice, const juce::String& where)
    {
        const bool fromSystem = choice.isEmpty() || choice == systemChoice;
        const auto code = fromSystem ? systemCode() : choice.trim().toLowerCase();

        if (code != englishCode)
        {
            const auto& all = embedded();
            const auto found = std::find_if (all.begin(), all.end(), [&code] (const Translation& t) { return t.code == code; });
            if (found != all.end())
            {
                // Examined before it is installed, so a damaged file is not used in part.
                if (const auto checked = check (found->text); checked.failed())
                {
                    warn ("the " + found->name + " translation is damaged (" + checked.getErrorMessage() + "), using English");
                }
                else
                {
                    useStrings (std::make_unique<juce::LocalisedStrings> (found->text, false));
                    // useStrings() has just set this to the language name written in the file;
                    // callers of use() get the code instead.
                    inEffect = code;
                    return inEffect;
                }
            }
            else if (! fromSystem)
            {
                warn (where + ": no language " + choice.quoted() + ", using English");
            }
        }
        // Without mappings JUCE hands texts back as they are written in the program. This also
        // undoes an earlier choice.
        useStrings (nullptr);
        return inEffect;
    }

    void useStrings (std::unique_ptr<juce::LocalisedStrings> strings)
    {
        // Read before release() below, which leaves `strings` null. JUCE then owns the mappings
        // and deletes the ones they replace.
        inEffect = strings != nullptr ? strings->getLanguageName() : juce::String (englishCode);
        juce::LocalisedStrings::setCurrentMappings (strings.release());
    }

    juce::String current()
    {
        return inEffect;
    }

    // The keys in `values` carry their braces, as "{port}", since names are compared with them. A
    // placeholder without a value stays visible, and braces inside a value are not filled in turn.
    juce::String fill (const juce::String& translated, Values values)
    {
        return substitute (translated, [&values] (const juce::String& name)
        {
            const auto* value = std::find_if (values.begin(), values.end(), [&name] (const auto& v) { return name == v.first; });
            return value != values.end() ? juce::String (value->second) : name;
        });
    }

    // Translated before it is filled, because the mappings are keyed by the text with its
    // placeholders still in it.
    juce::String tr (const juce::String& text, Values values)
    {
        return fill (juce::translate (text), values);
    }

    // For texts whose values are already filled in, such as "Port 3 is busy"; tr() is for those
    // that still have their placeholders. A text that fits no key comes back unchanged.
    juce::String message (const juce::String& text)
    {
        return messageAt (text, 0);
    }
} // namespace Language
