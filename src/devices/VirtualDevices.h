#pragma once

#include "EmulatedUnits.h"
#include "ports/VirtualBus.h"

/** The emulated devices, for trying the program and for tests on a machine without MIDI hardware. */
namespace VirtualDevices
{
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
