#include "MappableButton.h"

#include "app/SteloPlus.h"
#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"
#include "model/Tags.h"

MappableButton::MappableButton (const juce::String& name) : juce::TextButton (name) {}

void MappableButton::setMapping (juce::ValueTree control)
{
    cid = (int) control.getProperty (Tags::id);
    chanRef.referTo (control.getPropertyAsValue (Tags::chan, nullptr));
    valueRef.referTo (control.getPropertyAsValue (Tags::value, nullptr));
    updateText();
}

void MappableButton::setChan (int channel)
{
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

    const auto* stelo = SteloPlus::singletonHolder.get();
    const int mode = stelo != nullptr ? stelo->getCurrentMap().getCtMode().type : 0;
    const int code = Defa::getMsgType (mode, cid);
    const int v = Defa::getMsVal (cid);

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
}
