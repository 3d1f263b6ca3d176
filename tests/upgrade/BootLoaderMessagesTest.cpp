/*
 * Compares the messages built for the boot loader, byte by byte, with sequences written out by
 * hand: upgrade requests, single notes, and the connect, erase, write and reset packets. Helpers
 * turn messages and arrays into vectors of int, so one comparison serves both. Tests with fixed
 * checksums are skipped when the build uses another manufacturer identifier, since that byte
 * enters the sum.
 */
#include "upgrade/BootLoaderMessages.h"

#include <LumoBuildConfig.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
    using Bytes = std::vector<int>;

    Bytes bytesOf (const juce::MidiMessage& m) { return { m.getRawData(), m.getRawData() + m.getRawDataSize() }; }

    template <size_t N>
    Bytes bytesOf (const std::array<std::uint8_t, N>& a)
    {
        return { a.begin(), a.end() };
    }

    constexpr int mid = LumoBuild::manufacturerId;

    // Ten lead bytes and four header bytes put the tail at index 14, so in a write packet the
    // block number starts at 15 and the data at 17.
    Bytes leadThenHeader (std::initializer_list<int> tail)
    {
        // Round brackets matter: braces would make a vector of the two numbers 10 and 0x55.
        Bytes b (10, 0x55);
        b.insert (b.end(), { mid, 0x03, 0x00, 0x49 });
        b.insert (b.end(), tail);
        return b;
    }

    // The checksums below are worked out by hand for the default identifier 0x7D.
    bool defaultIdentifier() { return mid == 0x7D; }
} // namespace

TEST (BootLoaderMessages, UpgradeRequestsCarryTheBootLoaderIdentifier)
{
    const struct
    {
        int pid;
        Bytes nineByte, eightByte;
    } cases[] = {
        { 81, { 0xF0, mid, 0x03, 0x00, 0x55, 0x00, 0x7F, 0x7F, 0xF7 }, { 0xF0, mid, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 } },
        { 26, { 0xF0, mid, 0x03, 0x00, 0x55, 0x00, 0x7F, 0x7F, 0xF7 }, { 0xF0, mid, 0x03, 0x00, 0x55, 0x55, 0x7F, 0xF7 } },
        { 112, { 0xF0, mid, 0x03, 0x00, 0x6E, 0x00, 0x7F, 0x7F, 0xF7 }, { 0xF0, mid, 0x03, 0x00, 0x6E, 0x55, 0x7F, 0xF7 } },
        { 94, { 0xF0, mid, 0x03, 0x00, 0x5E, 0x00, 0x7F, 0x7F, 0xF7 }, { 0xF0, mid, 0x03, 0x00, 0x5E, 0x55, 0x7F, 0xF7 } },
        { 103, { 0xF0, mid, 0x03, 0x00, 0x67, 0x00, 0x7F, 0x7F, 0xF7 }, { 0xF0, mid, 0x03, 0x00, 0x67, 0x55, 0x7F, 0xF7 } },
        { 177, { 0xF0, mid, 0x03, 0x01, 0x30, 0x00, 0x7F, 0x7F, 0xF7 }, { 0xF0, mid, 0x03, 0x01, 0x30, 0x55, 0x7F, 0xF7 } },
        { 2000, { 0xF0, mid, 0x03, 0x0F, 0x50, 0x00, 0x7F, 0x7F, 0xF7 }, { 0xF0, mid, 0x03, 0x0F, 0x50, 0x55, 0x7F, 0xF7 } },
    };

    // The identifier travels as two 7-bit bytes, since SysEx data stays below 0x80: 2000 = 15 *
    // 128 + 80 gives 0x0F 0x50. It need not equal the pid, as 81 and 26 both carry 0x55.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pid);
        EXPECT_EQ (bytesOf (zelko::makeFirmwareUpgradeRequest (c.pid)), c.nineByte);
        EXPECT_EQ (bytesOf (zelko::makeFirmwareUpgradeRequestX (c.pid, 8)), c.eightByte);
        EXPECT_EQ (bytesOf (zelko::makeFirmwareUpgradeRequestX (c.pid, 9)), c.nineByte);
    }
}

TEST (BootLoaderMessages, RequestOfOtherLengthsStaysWithinItsTemplate)
{
    // A short length cuts the message off, even before its closing 0xF7. The next two lines show
    // the limits: 40 is held to 9 bytes, and 0 still yields one.
    EXPECT_EQ (bytesOf (zelko::makeFirmwareUpgradeRequestX (81, 5)), (Bytes { 0xF0, mid, 0x03, 0x00, 0x55 }));
    EXPECT_EQ (bytesOf (zelko::makeFirmwareUpgradeRequestX (81, 40)).size(), 9u);
    EXPECT_EQ (bytesOf (zelko::makeFirmwareUpgradeRequestX (81, 0)), (Bytes { 0xF0 }));
}

TEST (BootLoaderMessages, LeadInAndNibbleNotesKeepVelocityZero)
{
    EXPECT_EQ (bytesOf (zelko::makeLeadIn()), (Bytes { 0x8F, 0x7F, 0x7F }));

    const struct
    {
        std::uint8_t byte;
        Bytes note;
    } cases[] = {
        { 0x00, { 0x9F, 0x00, 0x00 } },
        { 0xA0, { 0x9F, 0x0A, 0x00 } },
        { 0x05, { 0x9F, 0x00, 0x05 } },
        { 0xFF, { 0x9F, 0x0F, 0x0F } },
        { 0x55, { 0x9F, 0x05, 0x05 } },
    };
    // The high half of the byte becomes the note, the low half the velocity: 0xA0 gives 0x0A and
    // 0x00. Velocity 0 must keep the status 0x9F and not turn into a note off.
    for (const auto& c : cases)
        EXPECT_EQ (bytesOf (zelko::makeNibbleNote (c.byte)), c.note) << (int) c.byte;
}

TEST (BootLoaderMessages, CommandPacketsAndTheirChecksums)
{
    if (! defaultIdentifier())
        GTEST_SKIP() << "golden checksums assume manufacturer identifier 0x7D";

    // The last byte is the low byte of the sum of all before it: 10 * 0x55 = 0x352, header 0xC9
    // and tail 0x7F make 0x49A, hence 0x9A.
    EXPECT_EQ (bytesOf (zelko::makeConnectPacket()), leadThenHeader ({ 0x7F, 0x00, 0x9A }));
    EXPECT_EQ (bytesOf (zelko::makeErasePacket (81)), leadThenHeader ({ 0x00, 0x70, 0x8B }));
    EXPECT_EQ (bytesOf (zelko::makeErasePacket (94)), leadThenHeader ({ 0x00, 0x71, 0x8C }));
    EXPECT_EQ (bytesOf (zelko::makeResetPacket()), leadThenHeader ({ 0x02, 0x00, 0x1D }));
}

TEST (BootLoaderMessages, EraseCodes)
{
    for (int pid : { 94, 130, 182, 183 })
        EXPECT_EQ (zelko::eraseCodeFor (pid), 0x71) << pid;
    // 93 and 95 show that 94 is picked singly and not as part of a range; unknown and negative ids
    // get the same code.
    for (int pid : { 0, 81, 26, 93, 95, 199, 200, 2000, -1 })
        EXPECT_EQ (zelko::eraseCodeFor (pid), 0x70) << pid;
}

TEST (BootLoaderMessages, WritePacketCoversBlockNumberAndEveryDataByte)
{
    if (! defaultIdentifier())
        GTEST_SKIP() << "golden checksums assume manufacturer identifier 0x7D";

    std::array<std::uint8_t, 512> data {};
    auto first = zelko::makeWritePacket (0, data.data());
    EXPECT_EQ (Bytes (first.begin(), first.begin() + 17), leadThenHeader ({ 0x01, 0x00, 0x00 }));
    EXPECT_EQ (first[529], 0x1C);

    // Changes the first and last data bytes, at 17 and 17 + 511 = 528, so a checksum that stops
    // short of either end is noticed.
    data[0] = 0xAB;
    data[511] = 0x05;
    const auto third = zelko::makeWritePacket (3, data.data());
    EXPECT_EQ (third.size(), 530u);
    EXPECT_EQ (third[15], 3);
    EXPECT_EQ (third[16], 0);
    EXPECT_EQ (third[17], 0xAB);
    EXPECT_EQ (third[528], 0x05);
    // Adds the changes to the checksum of the empty block 0: 0x1C + 3 + 0xAB + 0x05 = 0xCF.
    EXPECT_EQ (third[529], (0x1C + 3 + 0xAB + 0x05) & 0xFF);
}
