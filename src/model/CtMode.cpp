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

    int firstExactMatch (const juce::StringArray& table, const juce::String& text)
    {
        for (int i = 0; i < table.size(); ++i)
            if (table[i] == text)
                return i;
        return 0;
    }
} // namespace

CtMode::CtMode (const juce::String& slug) : type (firstExactMatch (modeSlugs(), slug.trim())) {}

juce::String CtMode::slugForType (int modeNumber) { return modeSlugs()[modeNumber]; }
juce::String CtMode::nameForType (int modeNumber) { return modeNames()[modeNumber]; }

CtKind::CtKind (const juce::String& slug) : type (firstExactMatch (kindSlugs(), slug)) {}

juce::String CtKind::slugForType (int kindNumber) { return kindSlugs()[kindNumber]; }
