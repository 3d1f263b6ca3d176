/*
 * Tests single widgets of the editor on their own: a combo box that pairs its items with values,
 * the mode box, and the surface's buttons. The buttons keep no data apart from the shared state:
 * their labels are worked out from the byte image `curr`, and their setters write both that image
 * and the current map. The tests therefore change one side and read the other.
 */
#include "EditorFixture.h"

#include "midi/DeviceImage.h"
#include "model/Tags.h"

namespace
{
    struct ChangeCounter : juce::ComboBox::Listener
    {
        void comboBoxChanged (juce::ComboBox*) override { ++count; }
        int count = 0;
    };
} // namespace

TEST (MapComboBoxTest, MappedValueComesFromValuesOrIsZero)
{
    MapComboBox box;
    EXPECT_EQ (box.getMappedValue(), 0) << "nothing selected";

    box.addItem ("a", 1);
    box.addItem ("b", 2);
    box.setSelectedItemIndex (1);
    EXPECT_EQ (box.getMappedValue(), 0) << "items without values";

    // Values belong to items by index. The one value added goes with index 0, so index 1, still
    // selected, has none and gives 0.
    box.get_values().add (70);
    EXPECT_EQ (box.getMappedValue(), 0) << "values shorter than the items";
    box.setSelectedItemIndex (0);
    EXPECT_EQ (box.getMappedValue(), 70);
}

TEST_F (EditorUiTest, ModeBoxListsTheModesAndSelectsTheCurrentSilently)
{
    state().setCtMode (5);
    CtModeComboBox box;
    ChangeCounter counter;
    box.addListener (&counter);
    // A ComboBox may report a change later through the message loop; without this the count would
    // be 0 even if the box were not silent.
    pump();

    EXPECT_EQ (box.getText(), "CC");
    EXPECT_EQ (counter.count, 0);
    EXPECT_EQ (box.getSelectedMode().type, 5);

    const juce::StringArray names { "GTR", "Ableton Live", "Logic", "Samplitude/Cubase", "Note", "CC", "Program" };
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (box.getItemText (i), names[i]);
        // Ids start at 1 because a ComboBox uses 0 for "nothing selected".
        EXPECT_EQ (box.getItemId (i), i + 1);
    }
    box.removeListener (&counter);
}

TEST_F (EditorUiTest, ControlButtonLabelsFollowTheMessageType)
{
    ControlSection section;
    auto& b = section.getButton (1);
    EXPECT_EQ (b.getControlId(), 1);
    EXPECT_EQ (b.getButtonText(), "CC23");
    EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId), juce::Colour (0x24202020));
    EXPECT_EQ (b.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0x706655a8));
    EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffd0ffff));
    EXPECT_FALSE (b.getClickingTogglesState());

    // One value, 23, under each message type. As a note it is 1 * 12 + 11, the B of octave 0,
    // since the octaves are counted from -1; 127 below is 10 * 12 + 7, so G(9).
    const std::pair<int, const char*> table[] = { { 9, " B(0)" }, { 12, "PC.23" }, { 11, "CC23" }, { 0, "" } };
    for (const auto& [code, label] : table)
    {
        // Written straight into the image, with no setter: getLabelText() reads the type anew at
        // each call.
        curr[ImageOffset::messageType] = (std::uint8_t) code;
        EXPECT_EQ (b.getLabelText(), label) << code;
    }

    curr[ImageOffset::messageType] = 9;
    b.setValue (127);
    EXPECT_EQ (b.getButtonText(), " G(9)");

    // Only a file can bring a value past the note table; it shows no name rather than a stray one.
    curr[ImageOffset::values] = 200;
    EXPECT_EQ (b.getLabelText(), "");
}

TEST_F (EditorUiTest, SettersWriteTheControlsBytesAndProperties)
{
    ControlSection section;
    auto& b = section.getButton (3);
    b.setChan (16);
    // The image counts channels from 0 and buttons by offset, so channel 16 of button 3 is 15 at
    // offset 2; the map keeps 16.
    EXPECT_EQ (curr[ImageOffset::channels + 2], 15);
    EXPECT_EQ (Defa::getChan (3), 16);
    EXPECT_EQ ((int) state().getCurrentMap().getControlById (3).getProperty (Tags::chan), 16);
    EXPECT_EQ (b.getButtonText(), "CC20") << "no label shows the channel";

    b.setValue (99);
    EXPECT_EQ (curr[ImageOffset::values + 2], 99);
    EXPECT_EQ ((int) state().getCurrentMap().getControlById (3).getProperty (Tags::value), 99);
    EXPECT_EQ (channelBytes(), (std::vector<int> { 0, 0, 15, 0, 0, 0, 0, 0 }));
}

TEST_F (EditorUiTest, AnUnboundButtonShowsNothingAndWritesNothing)
{
    const auto before = imageBytes();
    // Made outside a ControlSection, the button has the id -1. The setters must not use that as a
    // place in the image, which would lie before its fields.
    MappableButton b ("x");
    EXPECT_EQ (b.getControlId(), -1);
    EXPECT_EQ (b.getLabelText(), "");
    b.setChan (5);
    b.setValue (5);
    EXPECT_EQ (imageBytes(), before);
    EXPECT_EQ (b.getButtonText(), "");
}
