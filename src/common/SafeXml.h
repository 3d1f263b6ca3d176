#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

/** Parsing XML that comes from outside (mapping files, the settings file, the firmware catalogue)
    with JUCE's parser, which some texts break:
    - it recurses once per level of nesting, so a text of nothing but opening tags exhausts the
      stack and the program dies;
    - a processing instruction (<?...?>) followed by text inside an element sends it round a loop
      for ever;
    - it is lenient (unquoted values, unknown entities), so a check that reads the text any other
      way can be led to count fewer levels than the parser will make;
    - it steps over broken UTF-8 sequences without looking for the end of the text.
    So a text is first read here, strictly and without recursion: plain XML as files and servers
    write it (a prolog of declarations, comments and a DOCTYPE without internal subset; one root
    element; quoted attribute values, each name once in a tag; the five named entities and character references; comments
    and CDATA in content) and at most maxNesting levels deep. Anything else is refused before the
    parser sees it. Header-only, for the editor and the maker's device library alike. */
namespace SafeXml
{
    /** Far deeper than any map, settings file or catalogue. */
    inline constexpr int maxNesting = 256;

    namespace detail
    {
        /** Well-formed UTF-8 up to the terminating zero: every lead byte has exactly its
            continuation bytes before the end, so no decoder can step past the terminator. */
        inline bool isStrictUtf8 (const char* text)
        {
            auto* b = reinterpret_cast<const unsigned char*> (text);
            while (*b != 0)
            {
                const auto c = *b++;
                if (c < 0x80)
                    continue;

                const int extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : -1;
                if (extra < 0)
                    return false;

                for (int i = 0; i < extra; ++i)
                    if ((*b++ & 0xC0) != 0x80) // the terminator fails this too, so b never passes it
                        return false;
            }
            return true;
        }

        struct Reader
        {
            juce::CharPointer_UTF8 p;

            bool startsWith (const char* s) const { return p.compareUpTo (juce::CharPointer_ASCII (s), (int) std::strlen (s)) == 0; }

            /** Past the opener (which the end may not overlap, as in "<!-->") and the end. */
            bool skipPast (const char* opener, const char* end)
            {
                p += (int) std::strlen (opener);
                const auto found = juce::CharacterFunctions::find (p, juce::CharPointer_ASCII (end));
                if (found.isEmpty())
                    return false;
                p = found + (int) std::strlen (end);
                return true;
            }

            void skipSpace()
            {
                while (juce::CharacterFunctions::isWhitespace (*p))
                    ++p;
            }

            static bool isNameChar (juce::juce_wchar c)
            {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                    || c == '_' || c == '-' || c == ':' || c == '.';
            }

            bool name()
            {
                if (! isNameChar (*p))
                    return false;
                while (isNameChar (*p))
                    ++p;
                return true;
            }

            /** After '&'. */
            bool entity()
            {
                for (const auto* e : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                {
                    if (startsWith (e))
                    {
                        p += (int) std::strlen (e);
                        return true;
                    }
                }

                if (*p != '#')
                    return false;
                ++p;
                const bool hex = *p == 'x';
                if (hex)
                    ++p;

                // A character reference names one Unicode character, never the terminating zero.
                juce::int64 code = 0;
                int digits = 0;
                for (; hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : juce::CharacterFunctions::isDigit (*p); ++p)
                {
                    code = code * (hex ? 16 : 10) + juce::CharacterFunctions::getHexDigitValue (*p);
                    if (++digits > 7)
                        return false;
                }
                if (digits == 0 || code == 0 || code > 0x10FFFF || *p != ';')
                    return false;
                ++p;
                return true;
            }

            bool quotedValue()
            {
                const auto quote = p.getAndAdvance();
                if (quote != '"' && quote != '\'')
                    return false;

                for (;;)
                {
                    const auto c = p.getAndAdvance();
                    if (c == quote)
                        return true;
                    if (c == 0 || c == '<' || (c == '&' && ! entity()))
                        return false;
                }
            }

            enum class Tag { bad, empty, open };

            /** After the '<' of a start tag. */
            Tag startTag()
            {
                if (! name())
                    return Tag::bad;

                juce::StringArray attributes; // each name once, so that every reader sees the same value

                for (;;)
                {
                    const bool spaced = juce::CharacterFunctions::isWhitespace (*p);
                    skipSpace();
                    if (startsWith ("/>"))
                    {
                        p += 2;
                        return Tag::empty;
                    }
                    if (*p == '>')
                    {
                        ++p;
                        return Tag::open;
                    }
                    const auto nameStart = p;
                    if (! spaced || ! name())
                        return Tag::bad;
                    const juce::String attribute (nameStart, p);
                    if (attributes.contains (attribute))
                        return Tag::bad;
                    attributes.add (attribute);
                    skipSpace();
                    if (*p != '=')
                        return Tag::bad;
                    ++p;
                    skipSpace();
                    if (! quotedValue())
                        return Tag::bad;
                }
            }

            bool prolog()
            {
                for (;;)
                {
                    skipSpace();
                    if (*p == 0xFEFF)
                        ++p;
                    else if (startsWith ("<?"))
                    {
                        if (! skipPast ("<?", "?>"))
                            return false;
                    }
                    else if (startsWith ("<!--"))
                    {
                        if (! skipPast ("<!--", "-->"))
                            return false;
                    }
                    else if (startsWith ("<!DOCTYPE"))
                    {
                        p += 9;
                        for (auto c = p.getAndAdvance(); c != '>'; c = p.getAndAdvance())
                            if (c == 0 || c == '[' || c == '<')
                                return false;
                    }
                    else
                        return true;
                }
            }
        };
    } // namespace detail

    /** False for a text the parser must not see (see above). What follows the root element is
        left to the parser, which stops reading there. */
    inline bool parserCanTake (const juce::String& text)
    {
        // A juce::String keeps the bytes it was made from, valid UTF-8 or not, and stepping over a
        // broken sequence can step over the terminating zero, here and in the parser alike.
        if (! detail::isStrictUtf8 (text.toRawUTF8()))
            return false;

        using Tag = detail::Reader::Tag;
        detail::Reader r { text.getCharPointer() };

        if (! r.prolog() || r.p.getAndAdvance() != '<')
            return false;

        int depth = 0;
        switch (r.startTag())
        {
            case Tag::bad:   return false;
            case Tag::empty: return true;
            case Tag::open:  depth = 1; break;
        }

        while (depth > 0)
        {
            const auto c = r.p.getAndAdvance();
            if (c == 0 || (c == '&' && ! r.entity()))
                return false;
            if (c != '<')
                continue;

            if (r.startsWith ("!--"))
            {
                if (! r.skipPast ("!--", "-->"))
                    return false;
            }
            else if (r.startsWith ("![CDATA["))
            {
                if (! r.skipPast ("![CDATA[", "]]>"))
                    return false;
            }
            else if (*r.p == '/')
            {
                ++r.p;
                if (! r.name())
                    return false;
                r.skipSpace();
                if (r.p.getAndAdvance() != '>')
                    return false;
                --depth;
            }
            else
            {
                const auto tag = r.startTag();
                if (tag == Tag::bad || (tag == Tag::open && ++depth > maxNesting))
                    return false;
            }
        }
        return true;
    }

    /** The document's root element; null when the text is not well-formed or must not be parsed. */
    inline std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        return parserCanTake (text) ? juce::XmlDocument::parse (text) : nullptr;
    }
} // namespace SafeXml
