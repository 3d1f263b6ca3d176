#pragma once

#include "ports/DeviceHost.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

/** The emulated K-Dorn in normal operation: ports "K-Dorn" (in and out) on its host.

    It is as strict as the device: it checks every mapping message it receives on its own, from
    the wire format, and keeps the last good one per mode; of the other System Exclusive messages
    it takes only the upgrade-mode request for its own boot loader, in the 8-byte form. Whatever
    it refuses goes unanswered and changes nothing. Messages arrive on the sender's thread; the
    readers may be called from any thread. */
class KDornDevice
{
public:
    static constexpr const char* portName = "K-Dorn";
    static constexpr int mappingSize = 40;
    static constexpr int bootLoaderId = 85;
    using Mapping = std::array<std::uint8_t, mappingSize>;

    /** Plugged in at once unless `plugged` is false (a unit that starts in its boot loader). */
    explicit KDornDevice (MidiPorts::DeviceHost& bus, bool plugged = true);
    ~KDornDevice();

    /** Shows or removes the device's ports (unplugging, restarting into the boot loader). */
    void attachPorts();
    void detachPorts();
    bool isAttached() const;

    /** The last good mapping message received for a mode (0-6), if any. */
    std::optional<Mapping> lastMapping (int mode) const;

    /** What the unit works by: the last good mapping message it received, whatever its mode;
        before any, the factory assignment of mode GTR. */
    Mapping currentMapping() const;

    /** Button `button` (1-8, the surface's order) pressed: sends on the device's port what the
        button sends under the current mapping (a note on and its note off, a controller, or a
        program change). False when the button does not exist or the ports are absent. */
    bool press (int button);

    int acceptedCount() const;
    int rejectedCount() const;

    /** Called, on the sender's thread, for the upgrade-mode request the device takes (the device
        then restarts into its boot loader). Set it before messages arrive. */
    std::function<void (const juce::MidiMessage&)> onUpgradeRequest;

    /** Called, on the sender's thread, halfway through storing a mapping: a test holds the store
        open there to see that no reader gets a mapping half-written. Set it before messages arrive. */
    std::function<void()> midStore;

    /** Whether a message is a mapping message the editor could have made: framed, every field in
        its range, the message type the mode's, the reserved bytes zero. */
    static bool isValidMapping (const std::uint8_t* data, int size);

    /** Whether a message is the 8-byte upgrade-mode request for this device's boot loader. */
    static bool isOwnUpgradeRequest (const std::uint8_t* data, int size);

    MidiPorts::DeviceHost& getHost() { return bus; }

private:
    void receive (const juce::MidiMessage& message);

    MidiPorts::DeviceHost& bus;
    mutable std::mutex mutex;
    int endpoint = 0; // 0 while detached
    std::array<std::optional<Mapping>, 7> kept;
    std::optional<Mapping> current;
    int accepted = 0, rejected = 0;
};
