#pragma once

#include "ports/DeviceHost.h"
#include "upgrade/Product.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The emulated boot loader of a device in firmware upgrade mode: ports "Zelko firmware upgrade".

    It decodes what it receives on its own, from the wire format: nibble notes into bytes, bytes
    into packets framed by their ten 0x55 bytes and header, each checked against its checksum.
    It keeps a flash image and answers as a device's boot loader does, or misbehaves as its fault
    says. Messages arrive on the sender's thread; answers leave on the host's thread; the readers may
    be called from any thread.

    As strict as a device: it takes two messages per millisecond into a 16-message buffer (the
    message being decoded aside, and the lead-in, which only restarts the framing) and loses
    what arrives when the buffer is full; it answers only after the time a device needs; and it
    ignores, without answering, a packet out of the protocol's order: a command packet without
    its lead-in, a write before a connect, a write before an erase, a block other than
    the next one (or a repeat of the last one) or beyond the image space, a foreign erase code. */
class BootLoaderDevice
{
public:
    static constexpr const char* portName = zelko::Product::bootLoaderPortName;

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
            late,          // every answer `value` ms late
            noReturn       // answers the reset, leaves the boot loader, but never comes back
        };

        Kind kind = none;
        int value = 0;

        /** A fault as written on the command line ("silent-block:3", "late:200"); empty is none,
            anything unknown or malformed gives nothing. */
        static std::optional<Fault> parse (const juce::String& text);

        /** The names parse takes, those that need a value ending in ":" (for help and completion). */
        static juce::StringArray names();
        /** The same with what each value is ("silent-block:N", "late:MS"). */
        static juce::StringArray namesForHelp();
    };

    /** How long the device takes, in ms. */
    struct Timing
    {
        int connectMs = 4;    // from the last message of a packet to its answer
        int eraseMs = 450;
        int writeMs = 3;
        int resetMs = 4;
        int startMs = 300;    // from the upgrade-mode request to the boot loader's ports
        int restartMs = 50;   // from the reset answer to normal operation

        /** What a device takes; `--virtual-devices` always uses these. */
        static Timing realistic() { return {}; }
        /** For tests that need speed; the input rate stays a device's. */
        static Timing fast() { return { 1, 5, 1, 1, 20, 10 }; }
    };

    static constexpr int inputBufferMessages = 16;
    static constexpr int messagesPerMs = 2;

    struct Stats
    {
        int connects = 0, erases = 0, blocksWritten = 0, resets = 0;
        int badPackets = 0;     // framed but with a wrong checksum
        int ignoredPackets = 0; // sound, but out of the protocol's order
        int lostMessages = 0;   // arrived at a full input buffer
        int lastEraseCode = -1;
        double answerMs = 0;    // time from each packet's last message to its answer, summed
    };

    /** A reset is answered in any state (after its lead-in and with a sound checksum). */
    BootLoaderDevice (MidiPorts::DeviceHost& bus, Fault fault, Timing timing = Timing::realistic(),
                      int eraseCode = zelko::Product::infoFor (zelko::Product::KDorn).eraseCode);
    ~BootLoaderDevice();

    /** Shows the ports at once, or on the host's thread after a delay (the device restarting). */
    void attachPorts();
    void attachPortsAfter (int delayMs);
    void detachPorts();
    bool isAttached() const;

    /** A unit whose firmware is broken (an upgrade cut short) starts in its boot loader and
        stays there: it answers a reset but leaves only after a complete write since its last
        erase (the erase answered, then blocks from 0 in order, each sound) and that reset. */
    void setBrokenFirmware (bool broken);
    bool hasBrokenFirmware() const;

    /** The unit is pulled out when block `block` arrives, once (its ports go, and its firmware is
        broken from then on, as a unit's cut short is); -1 for never. */
    void pullOutAtBlock (int block);

    /** Called on the host's thread when a reset has taken the boot loader's ports away: the device is
        back in normal operation. */
    void setOnNormalOperation (std::function<void()> callback);

    /** The flash as written: erased bytes are 0xFF, each block lands at 512 × its number. */
    std::vector<std::uint8_t> getFlash() const;
    Stats getStats() const;
    Fault getFault() const;
    Timing getTiming() const;

    /** Waits until the ports are attached (or detached); false when `ms` pass first. */
    bool waitUntilAttached (bool attached, int ms) const;

    /** Whether a System Exclusive message is an upgrade-mode request (8- or 9-byte form) for
        boot-loader identifier `bootLoaderId`. */
    static bool isUpgradeRequest (const juce::MidiMessage& message, int bootLoaderId);

private:
    struct Core;
    std::shared_ptr<Core> core;
};
