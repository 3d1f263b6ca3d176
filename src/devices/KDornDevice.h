#pragma once

#include "ports/VirtualBus.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

/** The emulated K-Dorn in normal operation: ports "K-Dorn" (in and out) on the virtual bus.

    It checks every mapping message it receives on its own, from the wire format, and keeps the
    last good one per mode. Messages arrive on the sender's thread; the readers may be called
    from any thread. */
class KDornDevice
{
public:
    static constexpr const char* portName = "K-Dorn";
    static constexpr int mappingSize = 40;
    using Mapping = std::array<std::uint8_t, mappingSize>;

    explicit KDornDevice (MidiPorts::VirtualBus& bus);
    ~KDornDevice();

    /** Shows or removes the device's ports (unplugging, restarting into the boot loader). */
    void attachPorts();
    void detachPorts();
    bool isAttached() const;

    /** The last good mapping message received for a mode (0-6), if any. */
    std::optional<Mapping> lastMapping (int mode) const;

    int acceptedCount() const;
    int rejectedCount() const;

    /** Called, on the sender's thread, for every System Exclusive message that is not a mapping
        message (the upgrade-mode request, say). Set it before messages arrive. */
    std::function<void (const juce::MidiMessage&)> onOtherSysEx;

    /** Whether a message is framed as a mapping message and every byte is in range. */
    static bool isValidMapping (const std::uint8_t* data, int size);

    MidiPorts::VirtualBus& getBus() { return bus; }

private:
    void receive (const juce::MidiMessage& message);

    MidiPorts::VirtualBus& bus;
    mutable std::mutex mutex;
    int endpoint = 0; // 0 while detached
    std::array<std::optional<Mapping>, 7> kept;
    int accepted = 0, rejected = 0;
};
