#pragma once

#include "BootLoaderDevice.h"
#include "KDornDevice.h"
#include "ports/DeviceHost.h"

#include <memory>
#include <optional>
#include <vector>

namespace VirtualDevices
{
    /** A button pressed on a unit some time after the start ("[U:]B@S" on the command line). */
    struct Press
    {
        int unit = 1;       // 1-based
        int button = 1;     // 1-8, the surface's order
        double seconds = 0; // after the devices were installed

        /** "3@2.5", "2:8@0"; nothing for anything else. */
        static std::optional<Press> parse (const juce::String& text);
    };

    static constexpr int maxUnits = 16;

    struct Setup
    {
        juce::String fault;  // unit 1's boot loader misbehaves; empty for none
        int units = 1;       // identical K-Dorns, each with its own boot loader
        int stuck = 0;       // this unit (1-based) starts in its boot loader with broken firmware; 0 for none
        std::vector<Press> presses;
        BootLoaderDevice::Timing timing = BootLoaderDevice::Timing::realistic();
        int pullOutAtBlock = -1; // unit 1 is pulled out when this block of a write arrives, once; -1 for never
        bool usbNames = false;   // on the virtual bus, ports named as the Linux USB driver names them

        /** Fails with a reason for the user on an unknown fault or a unit that does not exist. */
        juce::Result check() const;
    };

    class UnitHost;

    /** Emulated K-Dorns, each with the boot loader it restarts into, wired as a unit is, on any
        host: the upgrade-mode request takes the K-Dorn's ports away and brings the boot loader's,
        a reset the other way round. */
    class EmulatedUnits
    {
    public:
        /** One line of what a unit received, sent or did (`unit` 1-based), on the host's threads. */
        using Log = std::function<void (int unit, const juce::String& line)>;
        /** A unit's flash after a reset that leaves its boot loader, on the host's thread. */
        using ImageSink = std::function<void (int unit, const std::vector<std::uint8_t>& flash)>;

        /** `setup` must have passed check(). With a log, every message and event of every unit is
            logged ("received F0 7D ...", "plugged in as \"K-Dorn\"", "block 3 written"). */
        EmulatedUnits (MidiPorts::DeviceHost& host, const Setup& setup, Log log = {}, ImageSink images = {});
        ~EmulatedUnits();

        int size() const;
        KDornDevice* kdorn (int unit) const;          // null when there is no such unit
        BootLoaderDevice* bootLoader (int unit) const;

        /** Plugs a unit that was pulled out back in: in its boot loader when its firmware is broken
            (pulled out mid-write), else as a K-Dorn. False when the unit is plugged in (as either). */
        bool replug (int unit);

        /** The bytes as two-digit upper-case hex, space-separated, as logs show them. */
        static juce::String hex (const std::uint8_t* data, int size);

    private:
        friend class UnitHost;
        struct Unit;
        struct State;
        std::shared_ptr<State> state;
        std::vector<std::unique_ptr<Unit>> units;
    };
} // namespace VirtualDevices
