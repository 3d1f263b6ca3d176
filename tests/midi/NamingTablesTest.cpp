/*
 * Compares the name tables for notes, controllers and programs with literal texts, and checks how
 * Defa picks a table and a cell from a message type and an index. The tables are fixed-width
 * character cells, so their padding is tested as well as their text. Message types 9, 11 and 12
 * lead through selectors 0, 1 and 2 to NOTE, CC and PROGRAM.
 */
#include "support/ImageFixture.h"

#include <cstring>
#include <string>

namespace
{
    // Text up to the terminator, and whether everything after it is zero.
    bool isZeroPadded (const char* cell, int width)
    {
        // A text that fills the whole cell leaves no room for its terminator and is rejected.
        const auto len = std::strlen (cell);
        if ((int) len >= width)
            return false;
        // Starts at the terminator itself: for "Trigger" in a cell of 10, positions 7 to 9 must be
        // zero.
        for (int i = (int) len; i < width; ++i)
            if (cell[i] != 0)
                return false;
        return true;
    }
} // namespace

using NamingTables = ImageTest;

TEST_F (NamingTables, NoteNames)
{
    // The octave is n / 12 - 1, so 61 gives 5 - 1 = 4 and, with remainder 1, "C#(4)". Naturals
    // carry a leading space that keeps them as wide as the sharps.
    const std::pair<int, const char*> cases[] = {
        { 0, " C(-1)" }, { 1, "C#(-1)" }, { 11, " B(-1)" }, { 12, " C(0)" }, { 40, " E(2)" },
        { 60, " C(4)" }, { 61, "C#(4)" }, { 69, " A(4)" }, { 70, "A#(4)" }, { 127, " G(9)" },
    };
    for (auto [n, text] : cases)
        EXPECT_STREQ (NOTE[n], text) << "note " << n;
}

TEST_F (NamingTables, ControllerNamesAndGaps)
{
    const std::pair<int, const char*> named[] = {
        { 0, "Bank MSB*(GS)" }, { 1, "Modulation(GM)" }, { 2, "Breath" }, { 4, "Foot Pedal" },
        { 5, "Portamento Time(GM)" }, { 6, "Data Entry MSB(GM)" }, { 7, "Volume*(GM)" }, { 8, "Balance(GM)" },
        { 10, "Pan(GM)" }, { 11, "Expression*(GM)" }, { 16, "Gp Control #1" }, { 17, "Gp Control #2" },
        { 18, "Gp Control #3" }, { 19, "Gp Control #4" }, { 38, "Data Entry LSB" }, { 64, "Hold Pedal #1*(GM)" },
        { 65, "Portamento(Gs)" }, { 66, "Sostenuto(Gs)" }, { 67, "Soft Pedal(Gs)" }, { 68, "Legato Pedal" },
        { 69, "Hold Pedal #2" }, { 70, "Sound Variation" }, { 71, "Sound Timbre" }, { 72, "Sound Release Time" },
        { 73, "Sound Attack Time" }, { 74, "Sound Brightness" }, { 75, "Sound Control #6" },
        { 76, "Sound Control #7" }, { 77, "Sound Control #8" }, { 78, "Sound Control #9" },
        { 79, "Sound Control #10" }, { 80, "GP Control #5" }, { 81, "GP Control #6" }, { 82, "GP Control #7" },
        { 83, "GP Control #8" }, { 84, "Portamento Control(GS)" }, { 91, "Reverb Level(GS)" },
        { 92, "Tremolo Depth" }, { 93, "Chorus Level(GS)" }, { 94, "Celeste Depth" }, { 95, "Phaser Depth" },
        { 96, "Data Increment" }, { 97, "Data Decrement" }, { 98, "Non-RPN*Param LSB(GS)" },
        { 99, "Non-RPN*Param MSB(GS)" }, { 100, "RPN*Parameter LSB(GM)" }, { 101, "RPN*Parameter MSB(GM)" },
        { 120, "All Sound Off*(GS)" }, { 121, "Reset All Contorllers(GM)" }, { 122, "Local On/Off" },
        { 123, "All Notes Off*(GM)" }, { 124, "Omni Mode Off" }, { 125, "Omni Mode On" }, { 126, "Mono Mode On" },
        { 127, "Poly Mode On" },
    };
    // Catches a row lost from the list, for which the loop below would demand "--" instead. The
    // other 73 controllers are the gaps.
    ASSERT_EQ (std::size (named), 55u);

    std::string expected[128];
    for (auto& e : expected)
        e = "--";
    for (auto [n, text] : named)
        expected[n] = text;

    // Going over all 128 numbers, not just the named ones, also catches a name sitting in a cell
    // that should be a gap.
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (std::string (CC[n]), expected[n]) << "controller " << n;
}

TEST_F (NamingTables, CellsAreZeroPaddedToTheirWidth)
{
    for (int n = 0; n < 128; ++n)
    {
        EXPECT_TRUE (isZeroPadded (NOTE[n], nameCellSize)) << n;
        EXPECT_TRUE (isZeroPadded (CC[n], nameCellSize)) << n;
        EXPECT_TRUE (isZeroPadded (PROGRAM[n], nameCellSize)) << n;
        // An unnamed program reads as three dashes, an unnamed controller as two.
        EXPECT_STREQ (PROGRAM[n], "---");
    }
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (isZeroPadded (triggerModes[i], 10));
        EXPECT_TRUE (isZeroPadded (deviceStatus[i], 10));
    }
    EXPECT_STREQ (triggerModes[0], "Trigger");
    EXPECT_STREQ (triggerModes[1], "Toggle");
    EXPECT_STREQ (deviceStatus[0], "Master");
    EXPECT_STREQ (deviceStatus[1], "Slave");
}

TEST_F (NamingTables, Lookups)
{
    // Selectors from selForMsgType index this array; the entry after the three tables is null.
    EXPECT_EQ (NCP[0], NOTE);
    EXPECT_EQ (NCP[1], CC);
    EXPECT_EQ (NCP[2], PROGRAM);
    EXPECT_EQ (NCP[3], nullptr);

    struct Case { int code, index; const char* name; };
    // An index outside 0 to 127 gives an empty string, never null, whatever the code. Within the
    // range a gap gives its dashes.
    const Case cases[] = {
        { 9, 0, " C(-1)" }, { 11, 3, "--" }, { 11, 7, "Volume*(GM)" }, { 12, 0, "---" }, { 12, 127, "---" },
        { 8, 60, " C(4)" },  // unknown codes fall back to the note table
        { 9, -1, "" }, { 9, 128, "" }, { 11, 1000, "" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ (Defa::getName2 (c.index, c.code), c.name) << c.code << "/" << c.index;

    EXPECT_EQ (Defa::selForMsgType (9), 0);
    EXPECT_EQ (Defa::selForMsgType (11), 1);
    EXPECT_EQ (Defa::selForMsgType (12), 2);
    EXPECT_EQ (Defa::selForMsgType (8), 0);
    EXPECT_EQ (Defa::nSelsInFunc(), 128);
    // The index in a table is itself the value, with no offset.
    EXPECT_EQ (Defa::getValue (60), 60);
}
