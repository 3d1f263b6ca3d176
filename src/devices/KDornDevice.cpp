/*
 * Plays a K-Dorn in normal operation: receive() sorts the incoming messages, stores a mapping that
 * passes a check of its bytes, hands the device's own upgrade request to a callback and counts
 * other System Exclusive messages as refused. press() turns the mapping in force into the MIDI
 * messages a button sends. The readers, the store and press() share one non-recursive mutex, so
 * code that holds it must not call a public reader.
 */
#include "KDornDevice.h"

#include <LumoBuildConfig.h>

#include <algorithm>

namespace
{
    // F0, the maker's identifier, then the fixed header of every mapping message.
    constexpr std::uint8_t mappingHeader[] = { 0xF0, LumoBuild::manufacturerId, 0x03, 0x00, 0x4E, 0x4E };
    constexpr int mappingHeaderSize = (int) sizeof (mappingHeader);
    // Offsets from 0. Eight channels fill 6-13 and eight values 14-21; with the header at 0-5, the
    // reserved bytes at 25-28 and 30-38 and the closing F7 at 39, they account for all 40 bytes.
    constexpr int channelBytes = 6, valueBytes = 14, typeByte = 22, triggerByte = 23, statusByte = 24, modeByte = 29;

    // The message type each mode sends: its template's for the factory modes, then note, control
    // change and program change for the three user modes.
    constexpr std::uint8_t typeForMode[] = { 11, 9, 9, 9, 9, 11, 12 };

    // What the unit does before it has received any mapping: mode GTR's factory controllers.
    constexpr std::uint8_t factoryControllers[] = { 23, 24, 20, 21, 16, 17, 18, 19 };
    constexpr int noteOffDelayMs = 120; // a quick press and release

    bool isReserved (int offset)
    {
        return (offset >= 25 && offset <= 28) || (offset >= 30 && offset <= 38);
    }

    bool hasMappingHeader (const std::uint8_t* data, int size)
    {
        if (size < mappingHeaderSize)
            return false;
        for (int i = 0; i < mappingHeaderSize; ++i)
            if (data[i] != mappingHeader[i])
                return false;
        return true;
    }
} // namespace

KDornDevice::KDornDevice (MidiPorts::DeviceHost& b, bool plugged) : bus (b)
{
    if (plugged)
        attachPorts();
}

KDornDevice::~KDornDevice()
{
    // The receiver given to the host captures `this`, so the endpoint must go before the object
    // does.
    detachPorts();
}

void KDornDevice::attachPorts()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Does nothing while attached, so a repeated call cannot leave a second endpoint behind.
    if (endpoint == 0)
        endpoint = bus.attach (portName, [this] (const juce::MidiMessage& m) { receive (m); });
}

void KDornDevice::detachPorts()
{
    int id = 0;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Of two threads detaching at once, only one gets the nonzero id, so the endpoint is
        // detached once. The host is called after the lock is released, so a message being
        // delivered meanwhile can still take the mutex in receive().
        std::swap (id, endpoint);
    }
    if (id != 0)
        bus.detach (id);
}

bool KDornDevice::isAttached() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return endpoint != 0;
}

bool KDornDevice::isValidMapping (const std::uint8_t* data, int size)
{
    // The size is tested first; the fixed offsets used below rely on it.
    if (size != mappingSize || ! hasMappingHeader (data, size) || data[mappingSize - 1] != 0xF7)
        return false;

    // Skips the F0 and F7 at the ends, which have the top bit set; the bytes between them must be
    // 7-bit data.
    for (int i = 1; i < mappingSize - 1; ++i)
        if (data[i] >= 0x80 || (isReserved (i) && data[i] != 0))
            return false;

    for (int i = channelBytes; i < channelBytes + 8; ++i)
        if (data[i] > 15)
            return false;

    // `mode < 7` must stay ahead of the table lookup, which it keeps in bounds. Mode 6, for
    // example, passes only with type 12.
    const int mode = data[modeByte];
    return mode < 7
        && data[typeByte] == typeForMode[mode]
        && (data[triggerByte] == 0 || data[triggerByte] == 0x55)
        && (data[statusByte] == 0 || data[statusByte] == 1);
}

bool KDornDevice::isOwnUpgradeRequest (const std::uint8_t* data, int size)
{
    // The identifier travels as two 7-bit halves, high first: 85 gives 00 and 55.
    const std::uint8_t request[] = { 0xF0, LumoBuild::manufacturerId, 0x03,
                                     (std::uint8_t) (bootLoaderId >> 7), (std::uint8_t) (bootLoaderId & 0x7F),
                                     0x55, 0x7F, 0xF7 };
    return size == (int) sizeof (request) && std::equal (request, request + size, data);
}

void KDornDevice::receive (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (size < 1 || data[0] != 0xF0)
        return; // notes, controllers and the like mean nothing to the editor side

    // Anything of the mapping message's length or with its header is a mapping message, good or bad.
    if (size == mappingSize || hasMappingHeader (data, size))
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (isValidMapping (data, size))
        {
            // In two halves, as a device's own copy would be: the lock keeps readers out between them.
            auto& slot = kept[data[modeByte]];
            // The mode is a valid index here because isValidMapping has limited it to 0-6.
            if (! slot.has_value())
                slot.emplace();
            std::copy (data, data + mappingSize / 2, slot->begin());
            // Runs with the mutex held: a reader on another thread waits until the store is
            // complete, but one called from the callback itself would deadlock.
            if (midStore)
                midStore();
            std::copy (data + mappingSize / 2, data + mappingSize, slot->begin() + mappingSize / 2);
            // Replaces the mapping in force whatever its mode, so the next press follows the
            // newest message.
            current = *slot;
            ++accepted;
            bus.report (endpoint, "kept the mapping of mode " + juce::String (data[modeByte]));
        }
        else
        {
            ++rejected;
            bus.report (endpoint, "refused a malformed mapping message");
        }
        return;
    }

    if (isOwnUpgradeRequest (data, size))
    {
        bus.report (endpoint, "upgrade-mode request: restarting into the boot loader");
        // Called without the mutex, because the callback may call detachPorts(), which locks it.
        if (onUpgradeRequest)
            onUpgradeRequest (message);
        return;
    }

    const std::lock_guard<std::mutex> lock (mutex);
    ++rejected;
    bus.report (endpoint, "refused a System Exclusive message");
}

std::optional<KDornDevice::Mapping> KDornDevice::lastMapping (int mode) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (mode < 0 || mode >= (int) kept.size())
        return std::nullopt;
    return kept[(size_t) mode];
}

int KDornDevice::acceptedCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return accepted;
}

int KDornDevice::rejectedCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return rejected;
}

KDornDevice::Mapping KDornDevice::currentMapping() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (current)
        return *current;

    // The zeros matter: they leave all eight buttons on the first MIDI channel and the mode byte
    // at 0, whose message type is the 11 set below.
    Mapping m {};
    std::copy (std::begin (mappingHeader), std::end (mappingHeader), m.begin());
    std::copy (std::begin (factoryControllers), std::end (factoryControllers), m.begin() + valueBytes);
    m[typeByte] = 11;
    m[mappingSize - 1] = 0xF7;
    return m;
}

bool KDornDevice::press (int button)
{
    if (button < 1 || button > 8)
        return false;

    // Read before the lock below, since currentMapping() takes the same mutex. It is a copy, so a
    // mapping that arrives now affects only later presses.
    const auto m = currentMapping();
    const int slot = button - 1;
    // With the factory mapping, button 3 is slot 2: byte 8 gives channel 0 and byte 16 gives
    // number 20, so B0 14 7F is sent.
    const int channel = m[(size_t) (channelBytes + slot)] & 0x0F;
    const int number = m[(size_t) (valueBytes + slot)] & 0x7F;

    // Held until the messages are handed over, so that detachPorts() cannot take the endpoint
    // between the test and the sends.
    const std::lock_guard<std::mutex> lock (mutex);
    if (endpoint == 0)
        return false;

    switch (m[typeByte])
    {
        case 9:
            bus.sendToProgram (endpoint, juce::MidiMessage (0x90 | channel, number, 127));
            // Handed over right away with its delay, so press() does not wait for the release.
            bus.sendToProgram (endpoint, juce::MidiMessage (0x80 | channel, number, 0), noteOffDelayMs);
            break;
        case 11:
            bus.sendToProgram (endpoint, juce::MidiMessage (0xB0 | channel, number, 127));
            break;
        case 12:
            // A program change has a single data byte, hence no 127.
            bus.sendToProgram (endpoint, juce::MidiMessage (0xC0 | channel, number));
            break;
        default:
            return false;
    }
    bus.report (endpoint, "button " + juce::String (button) + " pressed");
    return true;
}
