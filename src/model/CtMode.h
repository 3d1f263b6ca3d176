#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The DAW mode a controller map belongs to. The numbers travel to the device. */
struct CtMode
{
    static constexpr int count = 7;

    int type = 0;

    CtMode() = default;
    CtMode (int modeNumber) : type (modeNumber) {} // NOLINT: modes are passed around as numbers

    /** Parses a stored slug: trimmed, exact and case-sensitive; anything else is mode 0. */
    explicit CtMode (const juce::String& slug);

    /** The mode a stored slug names (trimmed, exact, case-sensitive), or nothing. */
    static std::optional<CtMode> fromSlug (const juce::String& slug);

    /** The mode a person names: its number, slug or display name, in any case; or nothing. */
    static std::optional<CtMode> fromUserText (const juce::String& text);

    static juce::String slugForType (int modeNumber);
    static juce::String nameForType (int modeNumber);

    juce::String slug() const { return slugForType (type); }
    juce::String name() const { return nameForType (type); }

    /** True for the user modes ("Note", "CC", "Program"), which have no factory template. */
    bool isUserMode() const { return type > 3; }

    bool operator== (const CtMode& other) const { return type == other.type; }
    bool operator!= (const CtMode& other) const { return type != other.type; }
};

/** The physical kind of a control. Every K-Dorn control is a button. */
struct CtKind
{
    static constexpr int count = 5;

    int type = 0;

    CtKind() = default;
    CtKind (int kindNumber) : type (kindNumber) {} // NOLINT

    /** Parses a slug untrimmed, exact and case-sensitive; anything else is kind 0. */
    explicit CtKind (const juce::String& slug);

    static juce::String slugForType (int kindNumber);

    bool operator== (const CtKind& other) const { return type == other.type; }
    bool operator!= (const CtKind& other) const { return type != other.type; }
};
