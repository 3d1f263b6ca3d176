#pragma once

/** Fixed-width, zero-padded name cells for note, controller and program numbers. */

inline constexpr int nameCellSize = 40;
using NameCell = char[nameCellSize];

/** Message-type codes by type index: note, control change, program change. */
extern const int valOfSele[3];

extern const char (&NOTE)[128][nameCellSize];
extern const char CC[128][nameCellSize];
extern char PROGRAM[128][nameCellSize];

/** The naming table of each type index, closed by a null entry. */
extern const char (*const NCP[4])[nameCellSize];

/** Fills every PROGRAM cell with "---"; the application calls this once at start-up. */
void fillProgramTable();

namespace Defa
{
    int nSelsInFunc();
    int selForMsgType (int messageTypeCode);

    /** The name of value index (0-127) in the table of the code; the empty text for any other index. */
    const char* getName2 (int index, int messageTypeCode);

    int getValue (int index);
} // namespace Defa
