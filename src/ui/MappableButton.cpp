/*
 * Ties a button to one control of the map and shows that control's message. setMapping points two
 * juce::Value references at the control's tree; setChan and setValue then write both the device
 * image and those references, and end in updateText, which builds the label from the image. Screen
 * readers get the same assignment in words through the accessibility classes, which ask the button
 * afresh whenever they are read.
 */
#include "MappableButton.h"

#include "language/Language.h"
#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"
#include "model/Tags.h"

MappableButton::MappableButton (const juce::String& name) : juce::TextButton (name) {}

// Rebinding writes nothing to the image: referTo just moves the references to the new tree's
// properties. The label comes from the image, so the image has to hold the new control's
// assignment before this call.
void MappableButton::setMapping (juce::ValueTree control)
{
    cid = (int) control.getProperty (Tags::id);
    if (DeviceImage::slotFor (cid) >= 0)
    {
        setTitle (Language::tr ("Button {number}", { { "{number}", juce::String (cid) } }));
        setDescription (TRANS ("Select to choose its channel and value below"));
    }
    chanRef.referTo (control.getPropertyAsValue (Tags::chan, nullptr));
    valueRef.referTo (control.getPropertyAsValue (Tags::value, nullptr));
    updateText();
}

void MappableButton::setChan (int channel)
{
    // The image goes first because updateText reads it back. Assigning to chanRef then changes the
    // property in the control's tree, with no undo step since no UndoManager was given.
    DeviceImage::setChan (cid, channel);
    chanRef = channel;
    updateText();
}

void MappableButton::setValue (int value)
{
    DeviceImage::setValue (cid, value);
    valueRef = value;
    updateText();
}

juce::String MappableButton::getLabelText() const
{
    // A control without a slot has nothing in the image to show.
    if (DeviceImage::slotFor (cid) < 0)
        return {};

    const int code = Defa::getMsgType (cid);
    const int v = Defa::getMsVal (cid);

    // 9 is a note, 11 a controller and 12 a program change: controller 20 gives "CC20", program 5
    // gives "PC.5". Other types leave the button blank, though getAccessibleValue still reads out
    // their number.
    switch (code)
    {
        case 9:
            // Only a mapping file can bring a value above the note table's last cell.
            return v < 128 ? juce::String (NOTE[v]) : juce::String();
        case 11:
            return juce::String::formatted ("CC%d", v);
        case 12:
            return juce::String::formatted ("PC.%d", v);
        default:
            return {};
    }
}

void MappableButton::updateText()
{
    setButtonText (getLabelText());
    // There is no handler while the button is in no window. The event also matters for a new
    // channel, which the label does not show but the spoken value does.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

juce::String MappableButton::getAccessibleValue() const
{
    if (DeviceImage::slotFor (cid) < 0)
        return {};

    const int v = Defa::getMsVal (cid);
    const auto channel = juce::String (Defa::getChan (cid));
    switch (Defa::getMsgType (cid))
    {
        case 9:
            // A note above 127 is spoken as its bare number, where the label stays blank; the
            // check also keeps the index inside NOTE.
            return Language::tr ("Note {note}, channel {channel}",
                                 { { "{note}", v < 128 ? juce::String (NOTE[v]).trim() : juce::String (v) }, { "{channel}", channel } });
        case 11: return Language::tr ("CC {number}, channel {channel}", { { "{number}", juce::String (v) }, { "{channel}", channel } });
        case 12: return Language::tr ("Program {number}, channel {channel}", { { "{number}", juce::String (v) }, { "{channel}", channel } });
        default: return Language::tr ("{value}, channel {channel}", { { "{value}", juce::String (v) }, { "{channel}", channel } });
    }
}

namespace
{
    /** The control's assignment as a read-only value, which the button's own handler lacks. */
    class ControlValue final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ControlValue (const MappableButton& b) : button (b) {}

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return button.getAccessibleValue(); }
        void setValueAsString (const juce::String&) override {}

    private:
        const MappableButton& button;
    };

    class ControlHandler final : public juce::AccessibilityHandler
    {
    public:
        explicit ControlHandler (MappableButton& b)
            : juce::AccessibilityHandler (b, juce::AccessibilityRole::button,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  [&b] { b.triggerClick(); }),
                                          { std::make_unique<ControlValue> (b) }),
              button (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // The toggle state marks the chosen control, so it is reported as selected.
            auto state = juce::AccessibilityHandler::getCurrentState().withSelectable();
            return button.getToggleState() ? state.withSelected() : state;
        }

        juce::String getHelp() const override { return button.getTooltip(); }

    private:
        MappableButton& button;
    };
} // namespace

std::unique_ptr<juce::AccessibilityHandler> MappableButton::createAccessibilityHandler()
{
    return std::make_unique<ControlHandler> (*this);
}

bool MappableButton::keyPressed (const juce::KeyPress& key)
{
    // Space with a modifier, or on a disabled button, is left to the base class.
    if (isEnabled() && key.isKeyCode (juce::KeyPress::spaceKey) && ! key.getModifiers().isAnyModifierKeyDown())
    {
        triggerClick();
        return true;
    }
    return juce::TextButton::keyPressed (key);
}
