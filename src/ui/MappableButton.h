#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the eight controls on the surface. It is bound to a control of the current map and
    writes every change both into that control and into the device image; its label is read
    from the image. Its toggle state marks the selected control and is set by the panel only. */
class MappableButton : public juce::TextButton
{
public:
    explicit MappableButton (const juce::String& name);

    void setMapping (juce::ValueTree control);

    /** Channel 1-16. */
    void setChan (int channel);

    /** Note, controller or program number 0-127. */
    void setValue (int value);

    int getControlId() const { return cid; }

    virtual juce::String getLabelText() const;
    virtual void updateText();

    /** Space selects it, as Return does. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** What a screen reader says for the control: "CC 20, channel 1"; empty when unbound. */
    juce::String getAccessibleValue() const;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    int cid = -1;
    juce::Value chanRef, valueRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MappableButton)
};
