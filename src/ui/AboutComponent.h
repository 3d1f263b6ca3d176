#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The about box: name, version, a notice line and a link to the maker's web site. */
class AboutComponent : public juce::Component
{
public:
    AboutComponent();

    void resized() override;
    void paint (juce::Graphics&) override;

    const juce::Label& getTitleLabel() const { return titleLabel; }
    const juce::Label& getNoticeLabel() const { return noticeLabel; }
    juce::HyperlinkButton& getLinkButton() { return linkButton; }
    const juce::Label& getVersionLabel() const { return versionLabel; }

private:
    juce::Label titleLabel, noticeLabel;
    // Given its address at construction: HyperlinkButton::setURL assigns a URL, and JUCE's URL
    // assignment copies an empty block through memcpy with null pointers (undefined behaviour).
    juce::HyperlinkButton linkButton;
    juce::Label versionLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
