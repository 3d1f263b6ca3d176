#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** JUCE's look, but a caption or button text that is too long for its box even at JUCE's
    narrowest (0.7 of its width) is set a little smaller instead of being cut off with an
    ellipsis or wrapped: translations run longer than English, and the boxes keep their places.
    A text that fits, every English one, looks as it did. */
class TextFitLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The smallest a text is set, as a share of its size. */
    static constexpr float smallestShare = 0.75f;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;

    /** The box a button's text is drawn in (as LookAndFeel_V2::drawButtonText places it). */
    static juce::Rectangle<int> buttonTextArea (juce::TextButton&, const juce::Font&);

    /** Whether `text` is drawn whole in `area` with this font: on one line when `oneLine` (no
        wrap), else within the lines the box holds. */
    static bool fits (const juce::String& text, const juce::Font&, juce::Rectangle<int> area, juce::Justification,
                      float minimumHorizontalScale, bool oneLine);

    /** `font`, or the largest smaller one down to smallestShare with which `text` fits. */
    static juce::Font fitted (const juce::Font& font, const juce::String& text, const std::function<juce::Rectangle<int> (const juce::Font&)>& area,
                              juce::Justification, float minimumHorizontalScale, bool oneLine);
};
