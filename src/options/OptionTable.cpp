/*
 * Finds options in a table, checks their values and lays out their help. Checking and reading are
 * separate steps: problemWith() judges the raw text by the option's type and returns a message,
 * while Values stores text and converts it on request. A number has to pass problemWith() before
 * Values::integer() is used, which cannot report a bad one.
 */
#include "OptionTable.h"

#include "model/CtMode.h"

#include <algorithm>

namespace Options
{
    namespace
    {
        // Removes one minus at most: "-5" leaves "5", while "--5" leaves "-5", which the digit
        // test then refuses.
        juce::String digitsOf (const juce::String& t)
        {
            return t.startsWithChar ('-') ? t.substring (1) : t;
        }

        juce::String modeProblem (const juce::String& value)
        {
            if (CtMode::fromUserText (value))
                return {};
            juce::String known;
            for (int m = 0; m < CtMode::count; ++m)
            {
                // Gives entries such as "1 Live (Ableton Live)", or just "0 GTR" where the name
                // equals the slug.
                known << (m > 0 ? ", " : "") << m << " " << CtMode::slugForType (m);
                if (CtMode::nameForType (m) != CtMode::slugForType (m))
                    known << " (" << CtMode::nameForType (m) << ")";
            }
            return "unknown mode \"" + value + "\"; the modes are " + known;
        }

        /** The text in lines of at most `width`, broken between words. */
        juce::StringArray wrap (const juce::String& text, int width)
        {
            juce::StringArray lines;
            juce::String line;
            for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
            {
                // The 1 is the blank before the word: with "ab cd" in the line, "efg" and a width
                // of 8, 5 + 1 + 3 = 9 starts a new line. A word longer than the width stays whole
                // on its own line, since an empty line is not broken.
                if (line.isNotEmpty() && line.length() + 1 + word.length() > width)
                {
                    lines.add (line);
                    line.clear();
                }
                line << (line.isEmpty() ? "" : " ") << word;
            }
            // Adds the unfinished line too, so empty text gives one empty line.
            lines.add (line);
            return lines;
        }
    } // namespace

    juce::String Option::synopsis() const
    {
        return juce::String (name) + (takesValue() ? " " + juce::String (valueName) : "");
    }

    // The match is exact and case-sensitive. The result points into the caller's vector, so it
    // lasts only while that vector is neither changed nor destroyed.
    const Option* find (const std::vector<Option>& table, const juce::String& name)
    {
        const auto o = std::find_if (table.begin(), table.end(), [&name] (const Option& x) { return name == x.name; });
        return o != table.end() ? &*o : nullptr;
    }

    juce::String problemWith (const Option& option, const juce::String& value)
    {
        if (value.isEmpty())
            return {};
        switch (option.type)
        {
            case Type::integer:
            {
                const auto t = value.trim();
                const auto digits = digitsOf (t);
                if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
                    return juce::String (option.name) + " needs a number, got \"" + value + "\"";
                // Past 18 digits it would not fit the 64 bits it is read into.
                const bool readable = digits.trimCharactersAtStart ("0").length() <= 18;
                // The range is tested in 64 bits, so 4294967297 is refused here rather than
                // wrapping to 1 when it is later read as an int. Leading zeros do not count as
                // length, and "007" is judged as 7.
                if (const auto n = t.getLargeIntValue(); ! readable || n < option.min || n > option.max)
                    return juce::String (option.name) + " needs a number from " + juce::String (option.min) + " to "
                           + juce::String (option.max) + ", got \"" + value + "\"";
                return {};
            }
            case Type::file:
            {
                // "svg png" becomes two accepted endings, and an empty list accepts any file. Only
                // the name is tested, so the file need not exist.
                const auto wanted = juce::StringArray::fromTokens (option.extensions, " ", "");
                const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
                if (wanted.isEmpty() || std::any_of (wanted.begin(), wanted.end(), [&file] (const auto& e) { return file.hasFileExtension (e); }))
                    return {};
                return "the " + juce::String (option.name).trimCharactersAtStart ("-") + " must be "
                       + juce::String (option.valueName).replace ("|", " or ");
            }
            case Type::mode:
                return modeProblem (value);
            case Type::flag:
            case Type::text:
            case Type::folder:
            case Type::fault: // its own code names a bad one, when the emulation is installed
                break;
        }
        return {};
    }

    juce::String Values::text (const juce::String& name) const
    {
        const auto v = given.find (name);
        return v != given.end() ? v->second : juce::String();
    }

    int Values::integer (const juce::String& name, int otherwise) const
    {
        const auto t = text (name).trim();
        return t.isNotEmpty() ? t.getIntValue() : otherwise;
    }

    juce::File Values::file (const juce::String& name) const
    {
        const auto t = text (name);
        return t.isNotEmpty() ? cwd.getChildFile (t) : juce::File();
    }

    juce::String helpLines (const std::vector<Option>& options)
    {
        int width = 0;
        for (const auto& o : options)
            width = std::max (width, o.synopsis().length());

        // Two blanks stand before the synopsis and two after it, hence the 4: a widest synopsis of
        // 20 puts continued help lines at column 24, under the first one.
        const auto indent = juce::String::repeatedString (" ", width + 4);
        juce::String text;
        for (const auto& o : options)
            text << "  " << o.synopsis().paddedRight (' ', width) << "  " << wrap (o.help, 100).joinIntoString ("\n" + indent) << "\n";
        return text;
    }
} // namespace Options
