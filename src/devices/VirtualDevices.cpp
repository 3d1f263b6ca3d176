#include "VirtualDevices.h"

namespace
{
    MidiPorts::VirtualBus* installedBus = nullptr;
}

namespace VirtualDevices
{
    juce::Result install (const juce::String& fault)
    {
        if (fault.isNotEmpty())
            return juce::Result::fail ("unknown virtual fault: " + fault);

        auto bus = std::make_unique<MidiPorts::VirtualBus>();
        installedBus = bus.get();
        MidiPorts::install (std::move (bus));
        return juce::Result::ok();
    }

    void uninstall()
    {
        if (installedBus != nullptr)
        {
            installedBus = nullptr;
            MidiPorts::install (nullptr);
        }
    }

    MidiPorts::VirtualBus* bus() { return installedBus; }
} // namespace VirtualDevices
