/*
 * Creates the grid of control buttons, binds them to the controls of the current map and places
 * them. Control ids run row by row from 1, so the first row holds 1 to 4 and the second 5 to 8;
 * setButtonTypes and getButton both depend on this order. The binding is not automatic:
 * setButtonTypes has to run again after the current map has changed.
 */
#include "ControlSection.h"

#include "app/SteloPlus.h"

ControlSection::ControlSection() : juce::Component ("ControlSection")
{
    for (auto& row : buttons)
    {
        for (auto& button : row)
        {
            button = std::make_unique<MappableButton> (juce::String());
            addAndMakeVisible (*button);
            button->setButtonText ({});
            button->addListener (this);
            button->setInterceptsMouseClicks (true, true);
        }
    }
    setButtonTypes();
}

ControlSection::~ControlSection()
{
    for (auto& row : buttons)
        for (auto& button : row)
            button->removeListener (this);
}

void ControlSection::setButtonTypes()
{
    auto* stelo = SteloPlus::singletonHolder.get();
    // Without the editor's state an empty map stands in, so the buttons can still be set up.
    const auto map = stelo != nullptr ? stelo->getCurrentMap() : CtMap (juce::ValueTree());

    int controlId = 1;
    for (auto& row : buttons)
    {
        for (auto& button : row)
        {
            button->setMapping (map.getControlById (controlId++));
            button->setColour (juce::TextButton::buttonColourId, juce::Colour (0x24202020));
            button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x706655a8));
            button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd0ffff));
            button->setAlpha (1.0f);
        }
    }
}

MappableButton& ControlSection::getButton (int controlId) const
{
    jassert (controlId >= 1 && controlId <= rows * columns);
    // Where the assertion is compiled out, an id outside the range is clamped: 0 gives the first
    // button and 9 the last. Id 6 becomes index 5, which is row 1, column 1.
    const int index = juce::jlimit (0, rows * columns - 1, controlId - 1);
    return *buttons[(size_t) (index / columns)][(size_t) (index % columns)];
}

void ControlSection::resized()
{
    // The grid is fixed; it does not follow the section's size.
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            // The columns start at 140, 310, 480 and 650 and the rows at 68 and 168; the cast cuts
            // the size to 58 pixels.
            const float x = 140.0f + 170.0f * (float) c;
            const float y = 68.0f + 100.0f * (float) r;
            const float size = 58.8f;
            buttons[(size_t) r][(size_t) c]->setBounds ((int) x, (int) y, (int) size, (int) size);
        }
    }
}
