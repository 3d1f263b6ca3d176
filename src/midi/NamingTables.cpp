/*
 * Builds the name tables for the 128 note, controller and program numbers and picks a name by
 * message-type code. Note names are computed at compile time, controller names are literals, and
 * program cells hold only zero bytes until fillProgramTable runs. A lookup turns the code into a
 * position in valOfSele and uses that position in NCP, so the two arrays must keep the same order.
 */
#include "NamingTables.h"

#include <cstring>

const int valOfSele[3] = { 9, 11, 12 };

namespace
{
    struct NoteCells
    {
        // Starts zeroed, so the bytes after the characters written later end the string.
        char cells[128][nameCellSize] {};
    };

    // Note 61 gives 61 % 12 = 1 and 61 / 12 - 1 = 4, so its cell reads "C#(4)". Natural notes
    // start with a blank, which keeps the names aligned.
    constexpr NoteCells makeNoteCells()
    {
        constexpr const char* pitchNames[12] = { " C", "C#", " D", "D#", " E", " F", "F#", " G", "G#", " A", "A#", " B" };
        NoteCells t;
        for (int n = 0; n < 128; ++n)
        {
            auto* c = t.cells[n];
            int pos = 0;
            c[pos++] = pitchNames[n % 12][0];
            c[pos++] = pitchNames[n % 12][1];
            c[pos++] = '(';
            // Octaves run from -1 (notes 0-11) to 9 (notes 120-127), so one digit is enough once
            // the sign is written apart.
            int octave = n / 12 - 1;
            if (octave < 0)
            {
                c[pos++] = '-';
                octave = -octave;
            }
            c[pos++] = (char) ('0' + octave);
            c[pos++] = ')';
        }
        return t;
    }

    constexpr NoteCells noteCells = makeNoteCells();
} // namespace

const char (&NOTE)[128][nameCellSize] = noteCells.cells;

const char CC[128][nameCellSize] = {
    "Bank MSB*(GS)",        "Modulation(GM)",     "Breath",          "--",
    "Foot Pedal",           "Portamento Time(GM)", "Data Entry MSB(GM)", "Volume*(GM)",
    "Balance(GM)",          "--",                 "Pan(GM)",         "Expression*(GM)",
    "--", "--", "--", "--",
    "Gp Control #1",        "Gp Control #2",      "Gp Control #3",   "Gp Control #4",
    "--", "--", "--", "--", "--", "--", "--", "--", "--", "--",      // 20-29
    "--", "--", "--", "--", "--", "--", "--", "--",                  // 30-37
    "Data Entry LSB",                                                // 38
    "--", "--", "--", "--", "--", "--", "--", "--", "--", "--", "--", // 39-49
    "--", "--", "--", "--", "--", "--", "--", "--", "--", "--",      // 50-59
    "--", "--", "--", "--",                                          // 60-63
    "Hold Pedal #1*(GM)",   "Portamento(Gs)",     "Sostenuto(Gs)",   "Soft Pedal(Gs)",
    "Legato Pedal",         "Hold Pedal #2",      "Sound Variation", "Sound Timbre",
    "Sound Release Time",   "Sound Attack Time",  "Sound Brightness", "Sound Control #6",
    "Sound Control #7",     "Sound Control #8",   "Sound Control #9", "Sound Control #10",
    "GP Control #5",        "GP Control #6",      "GP Control #7",   "GP Control #8",
    "Portamento Control(GS)",                                        // 84
    "--", "--", "--", "--", "--", "--",                              // 85-90
    "Reverb Level(GS)",     "Tremolo Depth",      "Chorus Level(GS)", "Celeste Depth",
    "Phaser Depth",         "Data Increment",     "Data Decrement",  "Non-RPN*Param LSB(GS)",
    "Non-RPN*Param MSB(GS)", "RPN*Parameter LSB(GM)", "RPN*Parameter MSB(GM)",
    "--", "--", "--", "--", "--", "--", "--", "--", "--",            // 102-110
    "--", "--", "--", "--", "--", "--", "--", "--", "--",            // 111-119
    "All Sound Off*(GS)",   "Reset All Contorllers(GM)", "Local On/Off", "All Notes Off*(GM)",
    "Omni Mode Off",        "Omni Mode On",       "Mono Mode On",    "Poly Mode On",
};

char PROGRAM[128][nameCellSize] = {};

const char (*const NCP[4])[nameCellSize] = { NOTE, CC, PROGRAM, nullptr };

void fillProgramTable()
{
    for (auto& cell : PROGRAM)
    {
        // The copy below brings no terminator, so the rest of the cell has to be zero.
        std::memset (cell, 0, sizeof (cell));
        std::memcpy (cell, "---", 3);
    }
}

namespace Defa
{
    int nSelsInFunc() { return 128; }

    // Code 12 matches at position 2 and so selects PROGRAM. An unknown code gives 0 and is
    // therefore named from the note table.
    int selForMsgType (int code)
    {
        for (int i = 0; i < 3; ++i)
            if (valOfSele[i] == code)
                return i;
        return 0;
    }

    // The pointer leads into a static table and must not be freed. The null entry of NCP is not
    // reached, as the type index is 0 to 2.
    const char* getName2 (int index, int code)
    {
        if (index < 0 || index > 127)
            return "";
        return NCP[selForMsgType (code)][index];
    }

    int getValue (int index) { return index; }
} // namespace Defa
