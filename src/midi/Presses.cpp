/*
 * Reduces raw MIDI bytes and a mode's button assignment to the same type, channel and number, so
 * that a press is matched to its button by plain equality. Channels count from 1 on both sides,
 * though the wire and the mapping bytes hold them from 0.
 */
#include "Presses.h"

#include "DeviceImage.h"

#include <algorithm>

namespace Presses
{
    std::optional<Sent> pressOf (const std::uint8_t* d, int size)
    {
        if (d == nullptr || size < 2)
            return std::nullopt;
        const int channel = (d[0] & 0x0F) + 1;
        switch (d[0] & 0xF0)
        {
            case 0x90:
                // Velocity 0 is MIDI's other spelling of a note off, so 90 24 00 gives nothing
                // while 91 24 40 gives { 9, 2, 36 }.
                if (size == 3 && d[1] < 0x80 && d[2] > 0 && d[2] < 0x80)
                    return Sent { 9, channel, d[1] };
                break;
            case 0xB0:
                if (size == 3 && d[1] < 0x80 && d[2] < 0x80)
                    return Sent { 11, channel, d[1] };
                break;
            case 0xC0:
                if (size == 2 && d[1] < 0x80)
                    return Sent { 12, channel, d[1] };
                break;
            default: break;
        }
        return std::nullopt;
    }

    Sent sentBy (const Assignment& a, int button)
    {
        // An out-of-range button is clamped: 0 reads slot 0 and 9 reads slot 7.
        const auto slot = (size_t) std::clamp (button, 1, 8) - 1;
        return { a.type, a.channels[slot], a.values[slot] };
    }

    std::optional<int> buttonSending (const Sent& sent, const Assignment& a)
    {
        // When several buttons send the same message, the lowest number wins.
        for (int b = 1; b <= 8; ++b)
            if (sentBy (a, b) == sent)
                return b;
        return std::nullopt;
    }

    Assignment ofMapping (const std::uint8_t* m)
    {
        Assignment a;
        a.type = m[ImageOffset::messageType];
        for (size_t b = 0; b < 8; ++b)
        {
            // Bytes lie in slot order, the assignment in button order; aids translates.
            const auto slot = (size_t) aids[b];
            a.channels[b] = (m[(size_t) ImageOffset::channels + slot] & 0x0F) + 1;
            a.values[b] = m[(size_t) ImageOffset::values + slot];
        }
        return a;
    }

    Assignment ofImage()
    {
        return ofMapping (curr);
    }
} // namespace Presses
