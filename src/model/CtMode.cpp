/*
 * Translates mode and kind numbers to and from their texts. A number is the position of its text
 * in a table, so reordering entries changes what stored slugs and numbers mean, and the mode slugs
 * and names must stay parallel. A number outside a table gives empty text.
 */
#include "CtMode.h"

namespace
{
    const juce::StringArray& modeSlugs()
    {
        static const juce::StringArray slugs { "GTR", "Live", "Logic", "Samplitude", "Note", "CC", "Program" };
        return slugs;
    }

    const juce::StringArray& modeNames()
    {
        static const juce::StringArray names { "GTR", "Ableton Live", "Logic", "Samplitude/Cubase", "Note", "CC", "Program" };
        return names;
    }

    const juce::StringArray& kindSlugs()
    {
        static const juce::StringArray slugs { "button", "knob", "jog-wheel", "fader", "master-fader" };
        return slugs;
    }

    // A result of 0 means either the first entry or no match.
    int firstExactMatch (const juce::StringArray& table, const juce::String& text)
    {
        for (int i = 0; i < table.size(); ++i)
            if (table[i] == text)
                return i;
        return 0;
    }
} // namespace

CtMode::CtMode (const juce::String& slug) : type (fromSlug (slug).value_or (CtMode (0)).type) {}

std::optional<CtMode> CtMode::fromSlug (const juce::String& slug)
{
    const int m = modeSlugs().indexOf (slug.trim());
    return m >= 0 ? std::optional<CtMode> (CtMode (m)) : std::nullopt;
}

// The number is compared as text: "2" and " logic " both give mode 2, while "02" gives nothing.
std::optional<CtMode> CtMode::fromUserText (const juce::String& text)
{
    const auto t = text.trim();
    for (int m = 0; m < count; ++m)
        if (t == juce::String (m) || t.equalsIgnoreCase (modeSlugs()[m]) || t.equalsIgnoreCase (modeNames()[m]))
            return CtMode (m);
    return std::nullopt;
}

juce::String CtMode::slugForType (int modeNumber) { return modeSlugs()[modeNumber]; }
juce::String CtMode::nameForType (int modeNumber) { return modeNames()[modeNumber]; }

CtKind::CtKind (const juce::String& slug) : type (firstExactMatch (kindSlugs(), slug)) {}

juce::String CtKind::slugForType (int kindNumber) { return kindSlugs()[kindNumber]; }
