#pragma once

#include "MappableButton.h"

#include <array>
#include <memory>

/** The transparent surface that holds the eight control buttons, two rows of four. The panel
    reacts to their clicks. */
class ControlSection : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int rows = 2, columns = 4;

    ControlSection();
    ~ControlSection() override;

    /** Binds every button to its control in the current map and sets the colours. */
    void setButtonTypes();

    /** The button of control id 1-8. */
    MappableButton& getButton (int controlId) const;

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override {}

private:
    std::array<std::array<std::unique_ptr<MappableButton>, columns>, rows> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlSection)
};
