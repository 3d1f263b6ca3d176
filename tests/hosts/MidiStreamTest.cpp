/*
 * Checks how a MIDI byte stream is cut into messages. Each case feeds its pieces in turn to one
 * stream, collects every message handed out and compares the full list with the expected one.
 * State carried between feeds, such as a pending message or the running status, is therefore
 * tested along with the bytes.
 */
#include "hosts/MidiStream.h"

#include <gtest/gtest.h>

namespace
{
    using Bytes = std::vector<int>;

    /** What comes out of the stream for `pieces` fed one after another. */
    std::vector<Bytes> through (const std::vector<Bytes>& pieces)
    {
        // Lives for all the pieces of one call and no longer: cuts between pieces are bridged, and
        // cases cannot affect each other.
        Hosts::MidiStream stream;
        std::vector<Bytes> out;
        for (const auto& piece : pieces)
        {
            const std::vector<std::uint8_t> raw (piece.begin(), piece.end());
            stream.feed (raw.data(), raw.size(), [&out] (const juce::MidiMessage& m)
                         { out.push_back ({ m.getRawData(), m.getRawData() + m.getRawDataSize() }); });
        }
        return out;
    }
} // namespace

TEST (MidiStream, ReassemblesWhatTheWireCutsAndDropsWhatNoDeviceTakes)
{
    struct Case
    {
        const char* what;
        std::vector<Bytes> pieces;
        std::vector<Bytes> expected;
    };
    // In the running-status case, 9F 01 00 02 00 has one status for two notes, so the second comes
    // out as 9F 02 00 with the status put back.
    const Case cases[] = {
        { "a System Exclusive message in the sequencer's pieces leaves whole",
          { { 0xF0, 0x7D, 0x03 }, { 0x00, 0x4E }, { 0x4E, 0xF7 } }, { { 0xF0, 0x7D, 0x03, 0x00, 0x4E, 0x4E, 0xF7 } } },
        { "a note split between reads",
          { { 0x9F, 0x05 }, { 0x0A } }, { { 0x9F, 0x05, 0x0A } } },
        { "running status is expanded; velocity 0 stays a note on",
          { { 0x9F, 0x01, 0x00, 0x02, 0x00 } }, { { 0x9F, 0x01, 0x00 }, { 0x9F, 0x02, 0x00 } } },
        { "two-byte messages",
          { { 0xC3, 0x05, 0xD0, 0x40 } }, { { 0xC3, 0x05 }, { 0xD0, 0x40 } } },
        { "real time inside a message passes on its own, the message stays whole",
          { { 0xF0, 0x01, 0xF8, 0x02, 0xF7, 0x9F, 0xFE, 0x01, 0x02 } },
          { { 0xF8 }, { 0xF0, 0x01, 0x02, 0xF7 }, { 0xFE }, { 0x9F, 0x01, 0x02 } } },
        { "a status that cuts a System Exclusive message short drops it and counts",
          { { 0xF0, 0x01, 0x02, 0x8F, 0x7F, 0x7F } }, { { 0x8F, 0x7F, 0x7F } } },
        { "data with no status, a stray F7 and undefined bytes go nowhere",
          { { 0x01, 0x02, 0xF7, 0xF4, 0x05, 0xF9, 0xB0, 0x07, 0x64 } }, { { 0xB0, 0x07, 0x64 } } },
        { "a common message cancels running status",
          { { 0x90, 0x3C, 0x40, 0xF3, 0x01, 0x3C, 0x40 } }, { { 0x90, 0x3C, 0x40 }, { 0xF3, 0x01 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (through (c.pieces), c.expected);
    }

    // Larger than any device takes: dropped whole, and the next message is read as usual.
    Bytes huge { 0xF0 };
    // Ten data bytes over the limit, so the message is too long even without counting F0 and F7.
    // The short one after it shows that the stream recovers.
    huge.insert (huge.end(), Hosts::MidiStream::maxSysex + 10, 0x11);
    huge.push_back (0xF7);
    EXPECT_EQ (through ({ huge, { 0xF0, 0x01, 0xF7 } }), (std::vector<Bytes> { { 0xF0, 0x01, 0xF7 } }));
}
