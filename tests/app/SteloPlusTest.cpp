/*
 * Checks the editor's state object in memory: the seven factory maps, the switch between modes,
 * the output device name and the life of the singleton. The modes tree owns the maps, and the
 * current map is a handle to one of its children, so an edit through the handle changes the tree.
 */
#include "support/EditorStateFixture.h"

#include "midi/DeviceImage.h"

using EditorState = EditorStateTest;

TEST_F (EditorState, StartsWithSevenFactoryMapsAndGtrCurrent)
{
    auto modes = state().getModes();
    ASSERT_EQ (modes.getNumChildren(), 7);

    const char* slugs[] = { "GTR", "Live", "Logic", "Samplitude", "Note", "CC", "Program" };
    for (int m = 0; m < 7; ++m)
    {
        const auto map = modes.getChild (m);
        EXPECT_EQ (map.getProperty (Tags::mode).toString(), slugs[m]);
        // The factory modes hold their templates, the user modes the "GTR" values of start-up.
        const int firstValue[] = { 23, 40, 89, 78, 23, 23, 23 };
        // Each mode is recognised by the value of its first control, for example 89 for "Logic" at
        // index 2.
        EXPECT_EQ (map.getChildWithName (Tags::controls).getChild (0).getProperty (Tags::value), juce::var (firstValue[m]));
    }

    EXPECT_EQ (modes.getProperty ("current").toString(), "GTR");
    EXPECT_EQ (state().getCurrentCtMode().type, 0);
    // Compares node identity, so this fails if the current map is a copy with equal contents.
    EXPECT_EQ (state().getCurrentMap().getTree(), modes.getChild (0));
    EXPECT_TRUE (state().getCurrentOutputDevice().isEmpty());
}

TEST_F (EditorState, EditsThroughTheCurrentMapChangeTheModesTree)
{
    state().setCtMode (5);

    auto modes = state().getModes();
    EXPECT_EQ (modes.getProperty ("current").toString(), "CC");
    EXPECT_EQ (state().getCurrentCtMode().type, 5);
    ASSERT_EQ (state().getCurrentMap().getTree(), modes.getChild (5));

    state().getCurrentMap().getControlById (2).setProperty (Tags::chan, 9, nullptr);
    EXPECT_EQ (modes.getChild (5).getChildWithName (Tags::controls).getChild (1).getProperty (Tags::chan), juce::var (9));
    // Control 2 of "GTR" still has channel 1, so the modes do not share control nodes.
    EXPECT_EQ (modes.getChild (0).getChildWithName (Tags::controls).getChild (1).getProperty (Tags::chan), juce::var (1));
}

// The name is neither trimmed nor checked against the ports that exist. A wrong name shows up only
// when something is sent.
TEST_F (EditorState, OutputDeviceNameIsKeptAsGiven)
{
    state().setCurrentOutputDevice (" no such port ");
    EXPECT_EQ (state().getCurrentOutputDevice(), " no such port ");
}

TEST_F (EditorState, IsCreatedOncePerRun)
{
    ASSERT_NE (SteloPlus::singletonHolder.get(), nullptr);
    SteloPlus::singletonHolder.deleteInstance();
    EXPECT_EQ (SteloPlus::singletonHolder.get(), nullptr);
    // Asked twice because the first call after the deletion must not quietly create a new instance
    // for the second to find.
    EXPECT_EQ (SteloPlus::singletonHolder.get(), nullptr);
}
