#pragma once

#include <array>
#include <cstdint>
#include <optional>

/** What a press of a K-Dorn button looks like on the wire, and which button of an assignment
    sends it. One rule for everything that listens to the unit: the surface's selection, the
    check and the monitor. */
namespace Presses
{
    /** What a button sends, as the surface's buttons of one mode hold it. */
    struct Assignment
    {
        int type = 11; // 9 note, 11 controller, 12 program change
        std::array<int, 8> channels {}; // 1-16
        std::array<int, 8> values {};
    };

    /** The type (9, 11, 12), channel (1-16) and number (0-127) of a press. */
    struct Sent
    {
        int type = 0, channel = 0, number = 0;

        bool operator== (const Sent&) const = default;
    };

    /** A press: a note on with a velocity above 0, a controller with any value, a program
        change; each well formed (its length, data bytes below 0x80). Nothing for anything else. */
    std::optional<Sent> pressOf (const std::uint8_t* data, int size);

    inline bool isPress (const std::uint8_t* data, int size) { return pressOf (data, size).has_value(); }

    /** What button `button` (1-8) of the assignment sends. */
    Sent sentBy (const Assignment& assignment, int button);

    /** The first button (1-8) that sends `sent` under the assignment; nothing when none does. */
    std::optional<int> buttonSending (const Sent& sent, const Assignment& assignment);

    /** The current mode's assignment, as the device image holds it. */
    Assignment ofImage();

    /** A mode's assignment as a 40-byte mapping message holds it. */
    Assignment ofMapping (const std::uint8_t* message40);
} // namespace Presses
