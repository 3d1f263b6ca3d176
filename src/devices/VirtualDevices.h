#pragma once

#include "BootLoaderDevice.h"
#include "KDornDevice.h"
#include "ports/VirtualBus.h"

#include <optional>
#include <vector>

/** The emulated devices, for trying the program and for tests on a machine without MIDI hardware. */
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
        std::vector<Press> unplugs; // the unit's ports go at the time (its button is not read)
        BootLoaderDevice::Timing timing = BootLoaderDevice::Timing::realistic();
    };

    /** Installs a virtual bus with the emulated K-Dorns as the process's MIDI service. Fails with
        a reason for the user on an unknown fault or a unit that does not exist. */
    juce::Result install (const Setup& setup);

    /** One emulated K-Dorn. `fault` makes its boot loader misbehave (empty for none); an unknown
        fault fails. `timing` is the boot loader's; tests may shorten it, the program never does. */
    juce::Result install (const juce::String& fault = {},
                          BootLoaderDevice::Timing timing = BootLoaderDevice::Timing::realistic());

    /** Removes the emulated devices and puts the system's service back. */
    void uninstall();

    /** The installed bus, or null. */
    MidiPorts::VirtualBus* bus();

    /** How many units are installed (0 when none). */
    int units();

    /** Unit `unit`'s K-Dorn (1-based), or null. */
    KDornDevice* kdorn (int unit = 1);

    /** The boot loader unit `unit` restarts into, or null; its ports are absent until then. */
    BootLoaderDevice* bootLoader (int unit = 1);
} // namespace VirtualDevices
