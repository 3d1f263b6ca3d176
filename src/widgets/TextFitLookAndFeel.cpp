/*
 * Shrinks the font of button and label texts until they fit their boxes. Both overrides take the
 * font LookAndFeel_V4 would use and pass it to fitted with a function giving the text's area;
 * fitted tries smaller heights, asking fits about each. Nothing is stored, so every call starts
 * again from the full size.
 */
#include "TextFitLookAndFeel.h"

bool TextFitLookAndFeel::fits (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                               juce::Justification justification, float minimumHorizontalScale, bool oneLine)
{
    // An empty area counts as fitting, so a control that has no size yet keeps its full font.
    if (text.isEmpty() || area.isEmpty())
        return true;
    const float minScale = minimumHorizontalScale > 0.0f ? minimumHorizontalScale : juce::Font::getDefaultMinimumHorizontalScaleFactor();
    // Text may be squeezed to minScale before it counts as too wide: at 0.7, a width of 100 needs
    // more than 70 pixels.
    if (oneLine && ! text.containsAnyOf ("\r\n"))
        return font.getStringWidthFloat (text.trim()) * minScale < (float) area.getWidth();

    // As Graphics::drawFittedText lays it out: every character drawn, and inside the box.
    const int lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(),
                          justification, lines, minScale);
    // Text that does not fit is cut short with an ellipsis, so its characters differ from the
    // wanted ones. Whitespace is left out of both, since line breaking may drop it.
    juce::String drawn, wanted;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (! glyphs.getGlyph (i).isWhitespace())
            drawn << glyphs.getGlyph (i).getCharacter();
    for (auto c : text)
        if (! juce::CharacterFunctions::isWhitespace (c))
            wanted << c;
    return drawn == wanted && area.toFloat().expanded (1.0f).contains (glyphs.getBoundingBox (0, -1, true));
}

juce::Font TextFitLookAndFeel::fitted (const juce::Font& font, const juce::String& text,
                                       const std::function<juce::Rectangle<int> (const juce::Font&)>& area,
                                       juce::Justification justification, float minimumHorizontalScale, bool oneLine)
{
    if (fits (text, font, area (font), justification, minimumHorizontalScale, oneLine))
        return font;
    const float height = font.getHeight();
    // Shares are of the original height: 20 gives 19, 18, 17 and so on. The 0.001 allows for
    // rounding in the repeated subtraction, which could otherwise skip the last step. The area is
    // asked for again at each size because a button's indents depend on the font.
    for (float share = 0.95f; share >= smallestShare - 0.001f; share -= 0.05f)
        if (const auto smaller = font.withHeight (height * share); fits (text, smaller, area (smaller), justification, minimumHorizontalScale, oneLine))
            return smaller;
    // Returned even if the text still does not fit.
    return font.withHeight (height * smallestShare);
}

// Follows the indents JUCE uses when it draws a button's text. A free-standing button of 100 by 24
// with a font height of 15 gets side indents of min (9, 2 + 12 / 2) = 8 and an area 84 by 16; a
// connected left side would get 5.
juce::Rectangle<int> TextFitLookAndFeel::buttonTextArea (juce::TextButton& button, const juce::Font& font)
{
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int corner = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int left = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int right = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    return { left, yIndent, button.getWidth() - left - right, button.getHeight() - 2 * yIndent };
}

juce::Font TextFitLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto font = LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
    // A button's text keeps to one line.
    return fitted (font, button.getButtonText(), [&button] (const juce::Font& f) { return buttonTextArea (button, f); },
                   juce::Justification::centred, 0.0f, true);
}

juce::Font TextFitLookAndFeel::getLabelFont (juce::Label& label)
{
    const auto font = LookAndFeel_V4::getLabelFont (label);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // A box made for one line keeps its text on one line.
    const bool oneLine = (int) ((float) area.getHeight() / font.getHeight()) <= 1;
    // oneLine was settled with the full-size font, so shrinking cannot turn a one-line box into a
    // wrapping one: 22 pixels at height 15 is one line, 32 is two.
    return fitted (font, label.getText(), [area] (const juce::Font&) { return area; }, label.getJustificationType(),
                   label.getMinimumHorizontalScale(), oneLine);
}
