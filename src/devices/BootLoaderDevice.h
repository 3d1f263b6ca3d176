#pragma once

#include "ports/VirtualBus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The emulated boot loader of a device in firmware upgrade mode: ports "Zelko firmware upgrade".

    It decodes what it receives on its own, from the wire format: nibble notes into bytes, bytes
    into packets framed by their ten 0x55 bytes and header, each checked against its checksum.
    It keeps a flash image and answers as a device's boot loader does, or misbehaves as its fault
    says. Messages arrive on the sender's thread; answers leave on the bus thread; the readers may
    be called from any thread. */
class BootLoaderDevice
{
public:
    static constexpr const char* portName = "Zelko firmware upgrade";

    struct Fault
    {
        enum Kind
        {
            none,
            silentConnect, // no answer to connect
            silentErase,   // no answer to erase
            silentBlock,   // no answer to block `value`
            restartNeeded, // reset answered with "restart needed"; stays in the boot loader
            silentReset,   // no answer to reset, but restarts
            vanishBlock,   // the ports disappear on block `value`
            late           // every answer `value` ms late
        };

        Kind kind = none;
        int value = 0;

        /** A fault as written on the command line ("silent-block:3", "late:200"); empty is none,
            anything unknown or malformed gives nothing. */
        static std::optional<Fault> parse (const juce::String& text);
    };

    struct Stats
    {
        int connects = 0, erases = 0, blocksWritten = 0, resets = 0;
        int badPackets = 0; // framed but with a wrong checksum
        int lastEraseCode = -1;
    };

    BootLoaderDevice (MidiPorts::VirtualBus& bus, Fault fault);
    ~BootLoaderDevice();

    /** Shows the ports at once, or on the bus thread after a delay (the device restarting). */
    void attachPorts();
    void attachPortsAfter (int delayMs);
    void detachPorts();
    bool isAttached() const;

    /** Called on the bus thread when a reset has taken the boot loader's ports away: the device is
        back in normal operation. */
    void setOnNormalOperation (std::function<void()> callback);

    /** The flash as written: erased bytes are 0xFF, each block lands at 512 × its number. */
    std::vector<std::uint8_t> getFlash() const;
    Stats getStats() const;
    Fault getFault() const;

    /** Whether a System Exclusive message is an upgrade-mode request (8- or 9-byte form) for
        boot-loader identifier `bootLoaderId`. */
    static bool isUpgradeRequest (const juce::MidiMessage& message, int bootLoaderId);

private:
    struct Core;
    std::shared_ptr<Core> core;
};
