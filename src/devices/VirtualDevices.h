#pragma once

#include "BootLoaderDevice.h"
#include "KDornDevice.h"
#include "ports/VirtualBus.h"

/** The emulated devices, for trying the program and for tests on a machine without MIDI hardware. */
namespace VirtualDevices
{
    /** Installs a virtual bus with the emulated K-Dorn as the process's MIDI service.
        `fault` makes the emulated boot loader misbehave (empty for none); an unknown fault fails.
        `timing` is the boot loader's; tests may shorten it, the program never does. */
    juce::Result install (const juce::String& fault = {},
                          BootLoaderDevice::Timing timing = BootLoaderDevice::Timing::realistic());

    /** Removes the emulated devices and puts the system's service back. */
    void uninstall();

    /** The installed bus, or null. */
    MidiPorts::VirtualBus* bus();

    /** The emulated K-Dorn on the installed bus, or null. */
    KDornDevice* kdorn();

    /** The emulated boot loader the K-Dorn restarts into, or null; its ports are absent until then. */
    BootLoaderDevice* bootLoader();
} // namespace VirtualDevices
