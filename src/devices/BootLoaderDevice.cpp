#include "BootLoaderDevice.h"

#include <LumoBuildConfig.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

// The device decodes the wire from first principles, with facts of its own: a check of the host's
// packet builders (src/upgrade) that reused them would agree with any mistake in them. It shares
// only the manufacturer identifier and the port name with the host.
namespace
{
    constexpr std::uint8_t bootHeader[] = { LumoBuild::manufacturerId, 0x03, 0x00, 0x49 };
    constexpr size_t leadBytes = 10;
    constexpr size_t commandPacket = 17, writePacket = 530, blockBytes = 512;

    // Answer notes; velocity 0 is a Note On here, as a boot loader sends it.
    constexpr int connectNote = 0x7F, eraseNote = 0x00, blockNote = 0x01, resetNote = 0x02;
    constexpr int answerVelocity = 0x00, restartVelocity = 0x7F;

    constexpr size_t imageSpace = 0xF7FF + 1;
    constexpr int maxBlock = (int) (imageSpace / blockBytes) - 1;

    using Clock = std::chrono::steady_clock;
} // namespace

struct BootLoaderDevice::Core : std::enable_shared_from_this<Core>
{
    MidiPorts::DeviceHost* bus;
    const Fault fault;
    const Timing timing;
    const int eraseCode;

    mutable std::mutex mutex; // everything below
    mutable std::condition_variable attachedChanged;
    bool alive = true;
    int endpoint = 0; // 0 while detached
    std::function<void()> onNormalOperation;
    std::vector<std::uint8_t> packet;
    std::vector<std::uint8_t> flash;
    bool connected = false, erased = false;
    bool broken = false;        // no firmware to run: a reset alone keeps the boot loader
    bool writtenWhole = false;  // blocks from 0 in order since the last erase
    int nextBlock = 0, lastBlock = -1;
    int pullOutBlock = -1;     // the unit is pulled out when this block arrives, once
    bool leadIn = false;       // the last message was the lead-in
    bool packetLeadIn = false; // the packet being framed followed the lead-in
    double backlog = 0;        // messages in the input buffer, the one being decoded included
    Clock::time_point backlogAt = Clock::now();
    Stats stats;

    Core (MidiPorts::DeviceHost& b, Fault f, Timing t, int code) : bus (&b), fault (f), timing (t), eraseCode (code) {}

    void attachLocked()
    {
        if (! alive || endpoint != 0)
            return;
        endpoint = bus->attach (portName, [self = shared_from_this()] (const juce::MidiMessage& m) { self->receive (m); });
        connected = erased = leadIn = packetLeadIn = false;
        nextBlock = 0;
        lastBlock = -1;
        backlog = 0;
        packet.clear();
        attachedChanged.notify_all();
    }

    void detachLocked()
    {
        if (endpoint != 0)
        {
            bus->detach (std::exchange (endpoint, 0));
            attachedChanged.notify_all();
        }
    }

    void report (const juce::String& event) { bus->report (endpoint, event); }

    /** Answers once the buffer has drained up to this packet's end and the work is done. */
    void answer (int workMs, int note, int velocity = answerVelocity)
    {
        const double drainMs = backlog / messagesPerMs;
        const int delay = (int) std::ceil (drainMs) + workMs + lateMs();
        stats.answerMs += delay;
        bus->sendToProgram (endpoint, juce::MidiMessage (0x9F, note, velocity, 0.0), delay);
    }

    int lateMs() const { return fault.kind == Fault::late ? fault.value : 0; }

    /** Takes a message into the input buffer; false when it is full and the message is lost. */
    bool admit()
    {
        const auto now = Clock::now();
        const double drained = std::chrono::duration<double, std::milli> (now - backlogAt).count() * messagesPerMs;
        backlog = std::max (0.0, backlog - drained);
        backlogAt = now;
        if (backlog >= inputBufferMessages + 1)
        {
            ++stats.lostMessages;
            report ("lost a message: input buffer full");
            return false;
        }
        backlog += 1;
        return true;
    }

    void receive (const juce::MidiMessage& m)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (! alive || endpoint == 0)
            return;

        const auto* d = m.getRawData();
        const int size = m.getRawDataSize();
        const bool isNibble = size == 3 && d[0] == 0x9F && d[1] < 16 && d[2] < 16;

        // The lead-in and other messages are taken by the input handler before the buffer.
        if (! isNibble)
        {
            packet.clear(); // anything that is not a nibble starts framing afresh
            leadIn = size == 3 && d[0] == 0x8F && d[1] == 0x7F && d[2] == 0x7F;
            return;
        }

        if (! admit())
        {
            leadIn = false;
            return;
        }

        if (packet.empty())
            packetLeadIn = leadIn;
        leadIn = false;
        feed ((std::uint8_t) ((d[1] << 4) | d[2]));
    }

    void resync()
    {
        // Keep a trailing run of 0x55: it may be the start of the next packet.
        size_t run = 0;
        while (run < packet.size() && run < leadBytes && packet[packet.size() - 1 - run] == 0x55)
            ++run;
        packet.erase (packet.begin(), packet.end() - (std::ptrdiff_t) run);
        packetLeadIn = false;
    }

    void feed (std::uint8_t b)
    {
        packet.push_back (b);
        const size_t i = packet.size() - 1;

        if (i < leadBytes)
        {
            if (b != 0x55)
            {
                packet.clear();
                packetLeadIn = false;
            }
            return;
        }
        if (i == leadBytes && b == 0x55)
        {
            packet.erase (packet.begin()); // a longer run of 0x55: the packet starts later
            return;
        }
        if (i < leadBytes + sizeof (bootHeader))
        {
            if (b != bootHeader[i - leadBytes])
                resync();
            return;
        }
        if (i == 14 && b != 0x7F && b != 0x00 && b != 0x01 && b != 0x02)
        {
            resync();
            return;
        }

        const size_t expected = packet[14] == 0x01 ? writePacket : commandPacket;
        if (packet.size() < expected)
            return;

        handlePacket();
        packet.clear();
    }

    void handlePacket()
    {
        std::uint8_t sum = 0;
        for (size_t i = 0; i + 1 < packet.size(); ++i)
            sum = (std::uint8_t) (sum + packet[i]);

        // A corrupted packet is dropped without an answer; the host's wait runs out.
        if (sum != packet.back())
        {
            ++stats.badPackets;
            report ("dropped a packet: bad checksum");
            return;
        }

        const int command = packet[14];
        const bool isCommand = command != 0x01;
        const bool inOrder = (! isCommand || packetLeadIn)
                             && (command == 0x7F || command == 0x02 || connected)
                             && (command != 0x00 || packet[15] == eraseCode)
                             && (command != 0x01 || (erased && isExpectedBlock (packet[15])));
        if (! inOrder)
        {
            ++stats.ignoredPackets;
            report ("ignored a packet out of order (command " + juce::String::toHexString (command) + ")");
            return;
        }

        switch (command)
        {
            case 0x7F:
                connected = true;
                erased = false;
                ++stats.connects;
                report ("connected");
                if (fault.kind != Fault::silentConnect)
                    answer (timing.connectMs, connectNote);
                break;

            case 0x00:
                flash.clear();
                erased = true;
                writtenWhole = false;
                nextBlock = 0;
                lastBlock = -1;
                ++stats.erases;
                stats.lastEraseCode = packet[15];
                report ("erased (code " + juce::String::toHexString (packet[15]) + ")");
                if (fault.kind != Fault::silentErase)
                    answer (timing.eraseMs, eraseNote);
                break;

            case 0x01:
                write (packet[15]);
                break;

            case 0x02:
                reset();
                break;

            default:
                break;
        }
    }

    bool isExpectedBlock (int block) const
    {
        return block <= maxBlock && (block == nextBlock || block == lastBlock);
    }

    void write (int block)
    {
        const bool pulledOut = block == pullOutBlock;
        if (pulledOut || (fault.kind == Fault::vanishBlock && block == fault.value))
        {
            if (pulledOut)
            {
                pullOutBlock = -1;
                broken = true; // the old firmware is erased and the new one incomplete
                writtenWhole = false;
            }
            report ("pulled out at block " + juce::String (block));
            detachLocked(); // unplugged mid-write
            return;
        }

        if (block == nextBlock)
            ++nextBlock;
        writtenWhole = true; // blocks only land in order after an erase
        lastBlock = block;

        const size_t offset = (size_t) block * blockBytes;
        if (flash.size() < offset + blockBytes)
            flash.resize (offset + blockBytes, 0xFF);
        std::copy (packet.begin() + 17, packet.begin() + 17 + (std::ptrdiff_t) blockBytes, flash.begin() + (std::ptrdiff_t) offset);
        ++stats.blocksWritten;
        report ("block " + juce::String (block) + " written");

        if (! (fault.kind == Fault::silentBlock && block == fault.value))
            answer (timing.writeMs, blockNote);
    }

    void reset()
    {
        ++stats.resets;
        connected = erased = false;
        report (fault.kind == Fault::restartNeeded ? "reset: restart needed"
                : broken && ! writtenWhole         ? "reset: no firmware to run, stays in the boot loader"
                                                   : "reset: flash " + juce::String ((int) flash.size()) + " bytes, leaving the boot loader");

        if (fault.kind == Fault::restartNeeded)
        {
            // Tells the host to power-cycle the device; until then it stays in the boot loader.
            answer (timing.resetMs, resetNote, restartVelocity);
            return;
        }
        if (fault.kind != Fault::silentReset)
            answer (timing.resetMs, resetNote);

        if (broken && ! writtenWhole)
            return; // nothing to run: it comes up in its boot loader again
        broken = false;

        // Leave after the answer has gone out, then run the new firmware.
        // Under the lock, so the device cannot be removed while the callback runs.
        bus->post ((int) std::ceil (backlog / messagesPerMs) + timing.resetMs + lateMs() + timing.restartMs, [self = shared_from_this()]
        {
            const std::lock_guard<std::mutex> lock (self->mutex);
            if (! self->alive || self->endpoint == 0)
                return;
            self->detachLocked();
            if (self->onNormalOperation && self->fault.kind != Fault::noReturn)
                self->onNormalOperation();
        });
    }
};

//==============================================================================
namespace
{
    struct FaultName
    {
        const char* text;
        BootLoaderDevice::Fault::Kind kind;
        const char* valueName; // what follows the ':' in the help; empty for none
        bool hasValue() const { return *valueName != 0; }
    };
    using F = BootLoaderDevice::Fault;
    constexpr FaultName faultNames[] = {
        { "silent-connect", F::silentConnect, "" },
        { "silent-erase", F::silentErase, "" },
        { "silent-block", F::silentBlock, "N" },
        { "restart-needed", F::restartNeeded, "" },
        { "silent-reset", F::silentReset, "" },
        { "vanish-block", F::vanishBlock, "N" },
        { "late", F::late, "MS" },
        { "no-return", F::noReturn, "" },
    };
} // namespace

juce::StringArray BootLoaderDevice::Fault::names()
{
    juce::StringArray list;
    for (const auto& n : faultNames)
        list.add (juce::String (n.text) + (n.hasValue() ? ":" : ""));
    return list;
}

juce::StringArray BootLoaderDevice::Fault::namesForHelp()
{
    juce::StringArray list;
    for (const auto& n : faultNames)
        list.add (juce::String (n.text) + (n.hasValue() ? ":" + juce::String (n.valueName) : ""));
    return list;
}

std::optional<BootLoaderDevice::Fault> BootLoaderDevice::Fault::parse (const juce::String& text)
{
    if (text.isEmpty())
        return Fault {};

    const auto name = text.upToFirstOccurrenceOf (":", false, false);
    const bool hasColon = text.containsChar (':');
    const auto value = text.fromFirstOccurrenceOf (":", false, false);

    for (const auto& n : faultNames)
    {
        if (name != n.text || hasColon != n.hasValue())
            continue;
        if (! n.hasValue())
            return Fault { n.kind, 0 };
        if (value.isEmpty() || value.length() > 6 || ! value.containsOnly ("0123456789"))
            return std::nullopt;
        return Fault { n.kind, value.getIntValue() };
    }
    return std::nullopt;
}

bool BootLoaderDevice::isUpgradeRequest (const juce::MidiMessage& message, int bootLoaderId)
{
    const auto* d = message.getRawData();
    const int size = message.getRawDataSize();
    const bool framed = size >= 8 && d[0] == 0xF0 && d[1] == LumoBuild::manufacturerId && d[2] == 0x03 && d[size - 1] == 0xF7;
    if (! framed || ((d[3] << 7) | d[4]) != bootLoaderId)
        return false;

    if (size == 8)
        return d[5] == 0x55 && d[6] == 0x7F;
    return size == 9 && d[5] == 0x00 && d[6] == 0x7F && d[7] == 0x7F;
}

BootLoaderDevice::BootLoaderDevice (MidiPorts::DeviceHost& bus, Fault fault, Timing timing, int eraseCode)
    : core (std::make_shared<Core> (bus, fault, timing, eraseCode))
{
}

BootLoaderDevice::~BootLoaderDevice()
{
    // Waits for a job that is running; later jobs and late messages find the device gone.
    const std::lock_guard<std::mutex> lock (core->mutex);
    core->detachLocked();
    core->alive = false;
}

void BootLoaderDevice::attachPorts()
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    core->attachLocked();
}

void BootLoaderDevice::attachPortsAfter (int delayMs)
{
    core->bus->post (delayMs, [self = core]
    {
        const std::lock_guard<std::mutex> lock (self->mutex);
        self->attachLocked();
    });
}

void BootLoaderDevice::detachPorts()
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    core->detachLocked();
}

bool BootLoaderDevice::isAttached() const
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    return core->endpoint != 0;
}

void BootLoaderDevice::setBrokenFirmware (bool b)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    core->broken = b;
    if (b)
        core->writtenWhole = false;
}

bool BootLoaderDevice::hasBrokenFirmware() const
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    return core->broken;
}

void BootLoaderDevice::pullOutAtBlock (int block)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    core->pullOutBlock = block;
}

void BootLoaderDevice::setOnNormalOperation (std::function<void()> callback)
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    core->onNormalOperation = std::move (callback);
}

std::vector<std::uint8_t> BootLoaderDevice::getFlash() const
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    return core->flash;
}

BootLoaderDevice::Stats BootLoaderDevice::getStats() const
{
    const std::lock_guard<std::mutex> lock (core->mutex);
    return core->stats;
}

BootLoaderDevice::Fault BootLoaderDevice::getFault() const
{
    return core->fault;
}

BootLoaderDevice::Timing BootLoaderDevice::getTiming() const
{
    return core->timing;
}

bool BootLoaderDevice::waitUntilAttached (bool attached, int ms) const
{
    std::unique_lock<std::mutex> lock (core->mutex);
    return core->attachedChanged.wait_for (lock, std::chrono::milliseconds (ms), [&] { return (core->endpoint != 0) == attached; });
}
