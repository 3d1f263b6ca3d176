#include "BootLoaderDevice.h"

#include <LumoBuildConfig.h>

#include <mutex>

namespace
{
    constexpr std::uint8_t header[] = { LumoBuild::manufacturerId, 0x03, 0x00, 0x49 };
    constexpr size_t leadBytes = 10;
    constexpr size_t commandPacket = 17, writePacket = 530, blockBytes = 512;

    // Answer notes; velocity 0 is a Note On here, as a boot loader sends it.
    constexpr int connectNote = 0x7F, eraseNote = 0x00, blockNote = 0x01, resetNote = 0x02;
    constexpr int answerVelocity = 0x00, restartVelocity = 0x7F;

    // How long the device takes to leave the boot loader after its reset answer.
    constexpr int restartDelayMs = 50;
} // namespace

struct BootLoaderDevice::Core : std::enable_shared_from_this<Core>
{
    MidiPorts::VirtualBus* bus;
    const Fault fault;

    mutable std::mutex mutex; // everything below
    bool alive = true;
    int endpoint = 0; // 0 while detached
    std::function<void()> onNormalOperation;
    std::vector<std::uint8_t> packet;
    std::vector<std::uint8_t> flash;
    bool connected = false;
    Stats stats;

    Core (MidiPorts::VirtualBus& b, Fault f) : bus (&b), fault (f) {}

    void attachLocked()
    {
        if (! alive || endpoint != 0)
            return;
        endpoint = bus->attach (portName, [self = shared_from_this()] (const juce::MidiMessage& m) { self->receive (m); });
        connected = false;
        packet.clear();
    }

    void detachLocked()
    {
        if (endpoint != 0)
            bus->detach (std::exchange (endpoint, 0));
    }

    void answer (int note, int velocity = answerVelocity)
    {
        bus->sendToProgram (endpoint, juce::MidiMessage (0x9F, note, velocity, 0.0), lateMs());
    }

    int lateMs() const { return fault.kind == Fault::late ? fault.value : 0; }

    void receive (const juce::MidiMessage& m)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (! alive || endpoint == 0)
            return;

        const auto* d = m.getRawData();
        if (m.getRawDataSize() == 3 && d[0] == 0x9F && d[1] < 16 && d[2] < 16)
            feed ((std::uint8_t) ((d[1] << 4) | d[2]));
        else
            packet.clear(); // the lead-in, or anything else that is not a nibble, starts framing afresh
    }

    void resync()
    {
        // Keep a trailing run of 0x55: it may be the start of the next packet.
        size_t run = 0;
        while (run < packet.size() && run < leadBytes && packet[packet.size() - 1 - run] == 0x55)
            ++run;
        packet.erase (packet.begin(), packet.end() - (std::ptrdiff_t) run);
    }

    void feed (std::uint8_t b)
    {
        packet.push_back (b);
        const size_t i = packet.size() - 1;

        if (i < leadBytes)
        {
            if (b != 0x55)
                packet.clear();
            return;
        }
        if (i == leadBytes && b == 0x55)
        {
            packet.erase (packet.begin()); // a longer run of 0x55: the packet starts later
            return;
        }
        if (i < leadBytes + sizeof (header))
        {
            if (b != header[i - leadBytes])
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
            return;
        }

        switch (packet[14])
        {
            case 0x7F:
                connected = true;
                ++stats.connects;
                if (fault.kind != Fault::silentConnect)
                    answer (connectNote);
                break;

            case 0x00:
                if (! connected)
                    break;
                flash.clear();
                ++stats.erases;
                stats.lastEraseCode = packet[15];
                if (fault.kind != Fault::silentErase)
                    answer (eraseNote);
                break;

            case 0x01:
                if (connected)
                    write (packet[15]);
                break;

            case 0x02:
                reset();
                break;

            default:
                break;
        }
    }

    void write (int block)
    {
        if (fault.kind == Fault::vanishBlock && block == fault.value)
        {
            detachLocked(); // unplugged mid-write
            return;
        }

        const size_t offset = (size_t) block * blockBytes;
        if (flash.size() < offset + blockBytes)
            flash.resize (offset + blockBytes, 0xFF);
        std::copy (packet.begin() + 17, packet.begin() + 17 + (std::ptrdiff_t) blockBytes, flash.begin() + (std::ptrdiff_t) offset);
        ++stats.blocksWritten;

        if (! (fault.kind == Fault::silentBlock && block == fault.value))
            answer (blockNote);
    }

    void reset()
    {
        ++stats.resets;
        connected = false;

        if (fault.kind == Fault::restartNeeded)
        {
            // Tells the host to power-cycle the device; until then it stays in the boot loader.
            answer (resetNote, restartVelocity);
            return;
        }
        if (fault.kind != Fault::silentReset)
            answer (resetNote);

        // Leave after the answer has gone out, then run the new firmware.
        // Under the lock, so the device cannot be removed while the callback runs.
        bus->post (lateMs() + restartDelayMs, [self = shared_from_this()]
        {
            const std::lock_guard<std::mutex> lock (self->mutex);
            if (! self->alive || self->endpoint == 0)
                return;
            self->detachLocked();
            if (self->onNormalOperation)
                self->onNormalOperation();
        });
    }
};

//==============================================================================
std::optional<BootLoaderDevice::Fault> BootLoaderDevice::Fault::parse (const juce::String& text)
{
    struct Name
    {
        const char* text;
        Kind kind;
        bool hasValue;
    };
    static constexpr Name names[] = {
        { "silent-connect", silentConnect, false },
        { "silent-erase", silentErase, false },
        { "silent-block", silentBlock, true },
        { "restart-needed", restartNeeded, false },
        { "silent-reset", silentReset, false },
        { "vanish-block", vanishBlock, true },
        { "late", late, true },
    };

    if (text.isEmpty())
        return Fault {};

    const auto name = text.upToFirstOccurrenceOf (":", false, false);
    const bool hasColon = text.containsChar (':');
    const auto value = text.fromFirstOccurrenceOf (":", false, false);

    for (const auto& n : names)
    {
        if (name != n.text || hasColon != n.hasValue)
            continue;
        if (! n.hasValue)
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

BootLoaderDevice::BootLoaderDevice (MidiPorts::VirtualBus& bus, Fault fault)
    : core (std::make_shared<Core> (bus, fault))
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
