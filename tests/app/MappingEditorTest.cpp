#include "EditorStateFixture.h"

#include "app/MappingEditor.h"

using MappingEditing = EditorStateTest;

TEST_F (MappingEditing, ToggleSurvivesAChangeToADawMode)
{
    MappingEditor::resetAndStabilize();
    MappingEditor::chooseTriggerMode (2);
    MappingEditor::chooseDeviceStatus (2);
    MappingEditor::chooseMode (2);

    EXPECT_EQ (curr[23], 0x55);
    EXPECT_EQ (curr[24], 1);
    EXPECT_EQ (curr[22], 9);
    EXPECT_EQ (curr[29], 2);
    EXPECT_EQ (valueBytes(), (std::vector<int> { 89, 88, 86, 95, 91, 92, 93, 94 }));

    MappingEditor::chooseTriggerMode (1);
    MappingEditor::chooseDeviceStatus (1);
    EXPECT_EQ (curr[23], 0);
    EXPECT_EQ (curr[24], 0);
}

TEST_F (MappingEditing, UserModesKeepTheImagesChannelsAndValues)
{
    MappingEditor::chooseMode (2);
    MappingEditor::chooseMode (5);

    EXPECT_EQ (state().getCurrentCtMode().type, 5);
    EXPECT_EQ (valueBytes(), (std::vector<int> { 89, 88, 86, 95, 91, 92, 93, 94 }));
    EXPECT_EQ (curr[22], 11);
    EXPECT_EQ (curr[29], 5);

    MappingEditor::chooseMode (6);
    EXPECT_EQ (curr[22], 12);
    MappingEditor::chooseMode (4);
    EXPECT_EQ (curr[22], 9);
}

TEST_F (MappingEditing, ResetInLogicGivesTheMapGtrValuesAndTheImageLogicValues)
{
    MappingEditor::chooseMode (2);
    MappingEditor::chooseTriggerMode (2);
    state().getCurrentMap().getControlById (4).setProperty (Tags::chan, 10, nullptr);

    MappingEditor::resetCurrentMap();

    const auto control4 = state().getCurrentMap().getControlById (4);
    EXPECT_EQ (control4.getProperty (Tags::chan), juce::var (1));
    EXPECT_EQ (control4.getProperty (Tags::value), juce::var (21));
    EXPECT_EQ (valueBytes(), (std::vector<int> { 89, 88, 86, 95, 91, 92, 93, 94 }));
    EXPECT_EQ (curr[23], 0);
    EXPECT_EQ (curr[29], 2);
}

TEST_F (MappingEditing, LoadingStabilisesForTheFilesModeAndKeepsTheImageOptions)
{
    MappingEditor::resetAndStabilize();
    MappingEditor::chooseTriggerMode (2);
    const auto file = fileWith ("p.lumo", "<map mode=\"Program\"><controls><control id=\"1\" chan=\"2\" value=\"5\"/></controls></map>");

    ASSERT_TRUE (MappingEditor::loadFile (file).wasOk());
    EXPECT_EQ (curr[29], 6);
    EXPECT_EQ (curr[22], 12);
    EXPECT_EQ (curr[23], 0x55);
    EXPECT_EQ (curr[6], 1);
    EXPECT_EQ (curr[14], 5);

    const auto before = snapshot();
    EXPECT_TRUE (MappingEditor::loadFile (fileWith ("bad.lumo", "nope")).failed());
    EXPECT_TRUE (snapshot() == before);
}
