#include "VirtualDevices.h"

namespace
{
    // Not an owner: install hands the bus itself to MidiPorts. Non-null also tells uninstall that
    // there is something to remove.
    MidiPorts::VirtualBus* installedBus = nullptr;

    // Not a static owner: the bus lives in the port layer's own static, which may go first at exit.
    VirtualDevices::EmulatedUnits* installedUnits = nullptr;
} // namespace

namespace VirtualDevices
{
    juce::Result install (const Setup& setup)
    {
        if (const auto checked = setup.check(); checked.failed())
            return checked;

        uninstall();

        auto newBus = std::make_unique<MidiPorts::VirtualBus> (setup.usbNames);
        installedBus = newBus.get();
        installedUnits = new EmulatedUnits (*newBus, setup);
        MidiPorts::install (std::move (newBus));
        return juce::Result::ok();
    }

    juce::Result install (const juce::String& fault, BootLoaderDevice::Timing timing)
    {
        Setup setup;
        setup.fault = fault;
        setup.timing = timing;
        return install (setup);
    }

    void uninstall()
    {
        if (installedBus != nullptr)
        {
            delete std::exchange (installedUnits, nullptr); // their ports go before the bus does
            installedBus = nullptr;
            MidiPorts::install (nullptr);
        }
    }

    MidiPorts::VirtualBus* bus() { return installedBus; }

    int units() { return installedUnits != nullptr ? installedUnits->size() : 0; }

    KDornDevice* kdorn (int unit) { return installedUnits != nullptr ? installedUnits->kdorn (unit) : nullptr; }

    BootLoaderDevice* bootLoader (int unit) { return installedUnits != nullptr ? installedUnits->bootLoader (unit) : nullptr; }
} // namespace VirtualDevices
