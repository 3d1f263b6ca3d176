#pragma once

#include "Product.h"

#include "ports/PortNames.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace MidiPorts
{
    class Output;
}

/** What travels on the wire during a firmware upgrade: the System Exclusive request that makes a
    device restart into its boot loader, and the nibble-coded packets the boot loader understands. */
namespace zelko
{
    /** Ports of a device in firmware upgrade mode carry this in their names. */
    inline constexpr const char* bootLoaderPortName = PortNames::bootLoader;

    inline constexpr int commandPacketSize = 17;
    inline constexpr int writePacketSize = 530;
    inline constexpr int writeDataStart = 17; // where a write packet's image bytes begin
    inline constexpr int blockSize = 512;
    inline constexpr int minProgramSize = 512;
    inline constexpr int maxProgramSize = 63487;

    /** Whether an image of `size` bytes can be written. */
    inline constexpr bool isValidImageSize (std::uint64_t size)
    {
        return size >= (std::uint64_t) minProgramSize && size <= (std::uint64_t) maxProgramSize;
    }

    /** Command bytes of the packets (byte 14). */
    enum BootLoaderCommand : std::uint8_t
    {
        connectCommand = 0x7F,
        eraseCommand = 0x00,
        writeCommand = 0x01,
        resetCommand = 0x02
    };

    /** The boot loader answers with a Note On on channel 16 whose note is the command it carried
        out; velocity 0x7F instead says that it must be powered off and on again. */
    inline constexpr std::uint8_t answerStatus = 0x9F;
    inline constexpr std::uint8_t restartNeededVelocity = 0x7F;

    // Templates; bytes 3-4 of the requests, the erase code and the checksums are filled in by the builders.
    extern const std::array<std::uint8_t, 9> firmwareUpgradeRequest;
    extern const std::array<std::uint8_t, 8> firmwareUpgradeRequest8;
    extern const std::array<std::uint8_t, 3> midiExtra;
    extern const std::array<std::uint8_t, 3> midiTemp;
    extern const std::array<std::uint8_t, commandPacketSize> midiConnect;
    extern const std::array<std::uint8_t, commandPacketSize> midiErase;
    extern const std::array<std::uint8_t, commandPacketSize> midiReset;
    extern const std::array<std::uint8_t, writePacketSize> midiWrite;

    /** Erase codes by product number (from the product table); numbers outside it erase with 0x70. */
    extern const std::array<std::uint8_t, 200> erase15;

    using CommandPacket = std::array<std::uint8_t, commandPacketSize>;
    using WritePacket = std::array<std::uint8_t, writePacketSize>;

    /** Several products share one boot loader; the request addresses the boot loader. */
    int bootLoaderIdFor (int productId);

    std::uint8_t eraseCodeFor (int productId);

    /** The 9-byte upgrade-mode request. */
    juce::MidiMessage makeFirmwareUpgradeRequest (int productId);

    /** `length` bytes of the 8-byte form (length 8 or less) or of the 9-byte form, clamped to 1..9. */
    juce::MidiMessage makeFirmwareUpgradeRequestX (int productId, int length);

    /** Note Off, channel 16, note 127: goes ahead of every command packet and after every request. */
    juce::MidiMessage makeLeadIn();

    /** One packet byte as a Note On on channel 16: high nibble as note, low nibble as velocity (0 stays 0). */
    juce::MidiMessage makeNibbleNote (std::uint8_t byte);

    /** The sum of the bytes, modulo 256. */
    std::uint8_t checksumOf (const std::uint8_t* bytes, size_t count);

    CommandPacket makeConnectPacket();
    CommandPacket makeErasePacket (int productId);
    CommandPacket makeResetPacket();

    /** The write packet of one block; `data` holds the block's 512 bytes. */
    WritePacket makeWritePacket (int blockNumber, const std::uint8_t* data);

    /** Asks a device in normal operation to restart into its boot loader, as the wizard's second step
        does: the request (two of them for some products), each followed by the lead-in and 2 ms. */
    void sendUpgradeModeRequest (MidiPorts::Output& output, int productId);

    /** Sends the reset packet, lead-in first and 1 ms after each message, to every output port
        whose name holds the boot-loader port name; no answer is awaited. Returns how many. */
    int resetAllBootLoaders();
} // namespace zelko
