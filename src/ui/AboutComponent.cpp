/*
 * Fills and lays out the about box. The constructor sets texts, fonts and colours once and ends
 * with a fixed size, which makes JUCE call resized() to place the four children; paint() only
 * fills the ground behind them.
 */
#include "AboutComponent.h"

#include <LumoBuildConfig.h>

namespace
{
    // Shared look of the three labels: near-white text that the user cannot edit. Only font and
    // justification differ between them.
    void styleLabel (juce::Label& label, const juce::Font& font, juce::Justification justification)
    {
        label.setFont (font);
        label.setJustificationType (justification);
        label.setEditable (false);
        label.setColour (juce::Label::textColourId, juce::Colour (0xffeeeeee));
        label.setColour (juce::TextEditor::textColourId, juce::Colour (0xffeeeeee));
        label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    }
} // namespace

AboutComponent::AboutComponent()
    : linkButton (TRANS ("About Us"), juce::URL (LumoBuild::websiteUrl))
{
    addAndMakeVisible (titleLabel);
    titleLabel.setText (TRANS ("K-Dorn Lumo"), juce::dontSendNotification);
    styleLabel (titleLabel,
                juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", 50.0f),
                juce::Justification::centred);

    addAndMakeVisible (noticeLabel);
    noticeLabel.setText (TRANS ("Copyright 2026 Zelko Audio"), juce::dontSendNotification);
    styleLabel (noticeLabel, juce::Font (15.0f).withTypefaceStyle ("Regular"), juce::Justification::centredLeft);

    addAndMakeVisible (linkButton);
    linkButton.setTooltip (TRANS (LumoBuild::websiteUrl));
    linkButton.setColour (juce::HyperlinkButton::textColourId, juce::Colours::red);

    addAndMakeVisible (versionLabel);
    versionLabel.setText (juce::String ("v") + LumoBuild::version + " Build " + "7a", juce::dontSendNotification);
    styleLabel (versionLabel, juce::Font (18.0f).withTypefaceStyle ("Regular"), juce::Justification::centredLeft);

    // Comes last: the change from the initial zero size triggers resized(), so the children get
    // their bounds here.
    setSize (500, 278);
}

void AboutComponent::resized()
{
    // At 500 by 278 the title starts at 250 - 240 = 10 and spans 480, leaving 10 on either side;
    // the link's top is 278 - 36 = 242.
    const int w = getWidth(), h = getHeight();
    titleLabel.setBounds (w / 2 - 240, 72, 480, 56);
    noticeLabel.setBounds (13, 243, 170, 24);
    linkButton.setBounds (393, h - 36, 94, 24);
    versionLabel.setBounds (titleLabel.getX() + (titleLabel.getWidth() - 320) / 2, 128, titleLabel.getWidth(), 24);
}

void AboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222222));
}
