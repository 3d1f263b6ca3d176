/*
 * Builds the MIDI messages that put a device into its boot loader and the packets the boot loader
 * is then sent. Packets start as constant templates; the make functions copy one, fill in its
 * fields and set the checksum last. Since packet bytes can exceed the 7 bits of a MIDI data byte,
 * each travels as two nibbles in a note message. Two functions also send by themselves, blocking
 * the calling thread with short sleeps: the upgrade-mode request and the reset of all listed boot
 * loaders.
 */
#include "BootLoaderMessages.h"

#include "ports/MidiPorts.h"

#include <LumoBuildConfig.h>

#include <algorithm>
#include <numeric>

namespace zelko
{
    namespace
    {
        constexpr std::uint8_t mid = LumoBuild::manufacturerId;

        // Ten bytes of 0x55, a fixed four-byte header and the command at index 14; the rest stays
        // zero for the fields and the checksum. N must be at least 15.
        template <size_t N>
        constexpr std::array<std::uint8_t, N> packetTemplate (std::uint8_t command)
        {
            std::array<std::uint8_t, N> p {};
            for (size_t i = 0; i < 10; ++i)
                p[i] = 0x55;
            p[10] = mid;
            p[11] = 0x03;
            p[12] = 0x00;
            p[13] = 0x49;
            p[14] = command;
            return p;
        }

        // Fills a namespace-scope constant, so Product::infoFor() must not rely on objects another
        // source file initialises at start-up.
        std::array<std::uint8_t, 200> makeEraseTable()
        {
            std::array<std::uint8_t, 200> t {};
            for (size_t pid = 0; pid < t.size(); ++pid)
                t[pid] = Product::infoFor ((int) pid).eraseCode;
            return t;
        }

        // The last byte covers all those before it, so this must follow every other change to the
        // packet.
        template <size_t N>
        void setChecksum (std::array<std::uint8_t, N>& packet)
        {
            packet[N - 1] = checksumOf (packet.data(), N - 1);
        }
    } // namespace

    const std::array<std::uint8_t, 9> firmwareUpgradeRequest { 0xF0, mid, 0x03, 0x00, 0x00, 0x00, 0x7F, 0x7F, 0xF7 };
    const std::array<std::uint8_t, 8> firmwareUpgradeRequest8 { 0xF0, mid, 0x03, 0x00, 0x00, 0x55, 0x7F, 0xF7 };
    const std::array<std::uint8_t, 3> midiExtra { 0x8F, 0x7F, 0x7F };
    const std::array<std::uint8_t, 3> midiTemp { 0x9F, 0x00, 0x00 };
    const std::array<std::uint8_t, commandPacketSize> midiConnect = packetTemplate<commandPacketSize> (connectCommand);
    const std::array<std::uint8_t, commandPacketSize> midiErase = packetTemplate<commandPacketSize> (eraseCommand);
    const std::array<std::uint8_t, commandPacketSize> midiReset = packetTemplate<commandPacketSize> (resetCommand);
    const std::array<std::uint8_t, writePacketSize> midiWrite = packetTemplate<writePacketSize> (writeCommand);
    const std::array<std::uint8_t, 200> erase15 = makeEraseTable();

    int bootLoaderIdFor (int productId)
    {
        return Product::infoFor (productId).bootLoaderId;
    }

    // Ids 0 to 199 come from the table; others, such as -1 or 200, get 0x70.
    std::uint8_t eraseCodeFor (int productId)
    {
        return juce::isPositiveAndBelow (productId, (int) erase15.size()) ? erase15[(size_t) productId] : 0x70;
    }

    juce::MidiMessage makeFirmwareUpgradeRequestX (int productId, int length)
    {
        std::uint8_t bytes[9];
        if (length <= 8)
            std::copy (firmwareUpgradeRequest8.begin(), firmwareUpgradeRequest8.end(), bytes);
        else
            std::copy (firmwareUpgradeRequest.begin(), firmwareUpgradeRequest.end(), bytes);

        const int p = bootLoaderIdFor (productId);
        // The id is split into 7-bit halves, high part first: 300 gives 2 and 44, as 2 * 128 + 44
        // = 300. An id has to be below 16384 for the high part to be a valid data byte.
        bytes[3] = (std::uint8_t) ((p >> 7) & 0xFF);
        bytes[4] = (std::uint8_t) (p & 0x7F);

        // Only the template's bytes exist; a length outside them would read past it.
        return juce::MidiMessage (bytes, juce::jlimit (1, 9, length), 0.0);
    }

    juce::MidiMessage makeFirmwareUpgradeRequest (int productId)
    {
        return makeFirmwareUpgradeRequestX (productId, 9);
    }

    juce::MidiMessage makeLeadIn()
    {
        return juce::MidiMessage (midiExtra[0], midiExtra[1], midiExtra[2], 0.0);
    }

    // The high nibble becomes the note and the low one the velocity: 0xC3 goes out as 0x9F 0x0C
    // 0x03.
    juce::MidiMessage makeNibbleNote (std::uint8_t byte)
    {
        // The three-byte constructor keeps the bytes as given: velocity 0 stays a Note On.
        return juce::MidiMessage (midiTemp[0], byte >> 4, byte & 0x0F, 0.0);
    }

    // The sum modulo 256: ten bytes of 0x55 add up to 850, which gives 82 (0x52). No bytes give 0.
    std::uint8_t checksumOf (const std::uint8_t* bytes, size_t count)
    {
        return (std::uint8_t) (std::accumulate (bytes, bytes + count, 0u) & 0xFF);
    }

    CommandPacket makeConnectPacket()
    {
        auto p = midiConnect;
        setChecksum (p);
        return p;
    }

    CommandPacket makeErasePacket (int productId)
    {
        auto p = midiErase;
        p[15] = eraseCodeFor (productId);
        setChecksum (p);
        return p;
    }

    CommandPacket makeResetPacket()
    {
        auto p = midiReset;
        setChecksum (p);
        return p;
    }

    // Reads blockSize bytes from `data` even for a short last block, which is why the image is
    // followed by zeros. The block number travels in one byte, so only 0 to 255 stay distinct.
    WritePacket makeWritePacket (int blockNumber, const std::uint8_t* data)
    {
        auto p = midiWrite;
        p[15] = (std::uint8_t) blockNumber;
        p[16] = 0x00;
        std::copy (data, data + blockSize, p.begin() + 17);
        setChecksum (p);
        return p;
    }

    void sendUpgradeModeRequest (MidiPorts::Output& output, int productId)
    {
        auto sendWithLeadIn = [&output] (const juce::MidiMessage& request)
        {
            output.sendMessageNow (request);
            output.sendMessageNow (makeLeadIn());
            juce::Thread::sleep (2);
        };

        const auto form = Product::infoFor (productId).request;
        sendWithLeadIn (form == Product::RequestForm::eightBytes ? makeFirmwareUpgradeRequestX (productId, 8)
                                                                 : makeFirmwareUpgradeRequest (productId));
        // These devices get both forms, the nine-byte one first, each followed by the lead-in and
        // a 2 ms sleep.
        if (form == Product::RequestForm::nineThenEight)
            sendWithLeadIn (makeFirmwareUpgradeRequestX (productId, 8));
    }

    // Returns how many ports the packet was sent to, not how many devices confirmed it; a port
    // that can't be opened is skipped and not counted.
    int resetAllBootLoaders()
    {
        auto& service = MidiPorts::service();
        const auto names = service.getOutputNames();
        const auto reset = makeResetPacket();
        int count = 0;

        // By position, so that two devices whose ports share a name are both reset.
        for (int i = 0; i < names.size(); ++i)
        {
            if (! PortNames::isBootLoaderPort (names[i]))
                continue;

            auto output = service.openOutput (i);
            if (output == nullptr)
                continue;

            output->sendMessageNow (makeLeadIn());
            juce::Thread::sleep (1);
            for (auto byte : reset)
            {
                // One message and at least 1 ms per packet byte, so the call's duration grows with
                // the number of boot-loader ports.
                output->sendMessageNow (makeNibbleNote (byte));
                juce::Thread::sleep (1);
            }
            ++count;
        }
        return count;
    }
} // namespace zelko
