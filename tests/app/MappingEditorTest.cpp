/*
 * Drives the static MappingEditor calls and checks two things they must keep in step: the map of
 * the current mode in the editor state, and the byte image `curr`. In the image a channel is
 * stored one lower than in the map, bytes 23 and 24 follow the trigger mode and device status,
 * byte 22 follows the mode's message type and byte 29 is the mode number. Because `curr` is
 * shared, the order of calls within a test matters.
 */
#include "support/EditorStateFixture.h"

#include "app/EditorSession.h"
#include "app/MappingEditor.h"

using MappingEditing = EditorStateTest;

TEST_F (MappingEditing, ToggleSurvivesAChangeToADawMode)
{
    // A known start comes first, then the two options, then the mode: the mode change must rewrite
    // type, number and values but leave bytes 23 and 24 alone.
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

TEST_F (MappingEditing, EveryModeShowsItsOwnMap)
{
    MappingEditor::chooseMode (2);
    DeviceImage::setChan (8, 5);
    // The edit goes into the image and the map alike. Choosing mode 5 overwrites the image, so
    // only the map of mode 2 can bring channel 5 back later, as image byte 4.
    state().getCurrentMap().getControlById (8).setProperty (Tags::chan, 5, nullptr);
    MappingEditor::chooseMode (5);

    EXPECT_EQ (state().getCurrentCtMode().type, 5);
    EXPECT_EQ (valueBytes(), (std::vector<int> { 23, 24, 20, 21, 16, 17, 18, 19 }));
    EXPECT_EQ (channelBytes(), (std::vector<int> (8, 0)));
    EXPECT_EQ (curr[22], 11);
    EXPECT_EQ (curr[29], 5);

    MappingEditor::chooseMode (6);
    EXPECT_EQ (curr[22], 12);
    MappingEditor::chooseMode (4);
    EXPECT_EQ (curr[22], 9);

    MappingEditor::chooseMode (2);
    EXPECT_EQ (valueBytes(), (std::vector<int> { 89, 88, 86, 95, 91, 92, 93, 94 }));
    EXPECT_EQ (curr[ImageOffset::channels + 7], 4) << "Logic's edit is shown again";
}

TEST_F (MappingEditing, ResetGivesMapAndImageTheSameFactoryAssignment)
{
    // The map must hold what the buttons show and Send Data sends: the mode's template.
    struct Case
    {
        int mode;
        std::vector<int> values;
    };
    const Case cases[] = {
        { 0, { 23, 24, 20, 21, 16, 17, 18, 19 } },
        { 2, { 89, 88, 86, 95, 91, 92, 93, 94 } },
        { 3, { 78, 89, 86, 95, 91, 92, 93, 94 } },
        { 5, { 23, 24, 20, 21, 16, 17, 18, 19 } }, // no template: load defaults is all there is
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        MappingEditor::chooseMode (c.mode);
        // Options, a channel and a value are all moved off their defaults, so that the reset has
        // something to undo in each place. Control 6 is changed in the map alone, which makes map
        // and image disagree beforehand.
        MappingEditor::chooseTriggerMode (2);
        MappingEditor::chooseDeviceStatus (2);
        DeviceImage::setChan (4, 10);
        state().getCurrentMap().getControlById (4).setProperty (Tags::chan, 10, nullptr);
        state().getCurrentMap().getControlById (6).setProperty (Tags::value, 99, nullptr);

        MappingEditor::resetCurrentMap();

        const auto map = state().getCurrentMap();
        std::vector<int> mapValues;
        for (int id = 1; id <= 8; ++id)
        {
            mapValues.push_back ((int) map.getControlById (id).getProperty (Tags::value));
            EXPECT_EQ ((int) map.getControlById (id).getProperty (Tags::chan), 1) << "control " << id;
        }
        EXPECT_EQ (mapValues, c.values);
        EXPECT_EQ (valueBytes(), c.values);
        EXPECT_EQ (curr[ImageOffset::channels + 3], 0);
        EXPECT_EQ (curr[23], 0);
        EXPECT_EQ (curr[24], 0);
        EXPECT_EQ (curr[29], c.mode);
    }
}

TEST_F (MappingEditing, LoadingStabilisesForTheFilesModeAndKeepsTheImageOptions)
{
    MappingEditor::resetAndStabilize();
    MappingEditor::chooseTriggerMode (2);
    // Only control 1 is listed: its channel 2 must arrive as 1 in byte 6, and its value 5 as 5 in
    // byte 14.
    const auto file = fileWith ("p.lumo", "<map mode=\"Program\"><controls><control id=\"1\" chan=\"2\" value=\"5\"/></controls></map>");

    EditorSession session;
    ASSERT_TRUE (session.open (file).wasOk());
    EXPECT_EQ (curr[29], 6);
    EXPECT_EQ (curr[22], 12);
    EXPECT_EQ (curr[23], 0x55);
    EXPECT_EQ (curr[6], 1);
    EXPECT_EQ (curr[14], 5);

    const auto before = snapshot();
    EXPECT_TRUE (session.open (fileWith ("bad.lumo", "nope")).failed());
    EXPECT_TRUE (snapshot() == before);
}
