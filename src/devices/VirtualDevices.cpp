#include "VirtualDevices.h"

#include "BootLoaderDevice.h"
#include "upgrade/Product.h"

namespace
{
    MidiPorts::VirtualBus* installedBus = nullptr;
    // Not a static owner: the bus lives in the port layer's own static, which may go first at exit.
    KDornDevice* installedKDorn = nullptr;
    BootLoaderDevice* installedBootLoader = nullptr;

    // Facts of the product table; the devices decode the packets themselves.
    const auto kdornFacts = zelko::Product::infoFor (zelko::Product::KDorn);
} // namespace

namespace VirtualDevices
{
    juce::Result install (const juce::String& fault, BootLoaderDevice::Timing timing)
    {
        const auto parsedFault = BootLoaderDevice::Fault::parse (fault);
        if (! parsedFault)
            return juce::Result::fail ("unknown virtual fault: " + fault);

        uninstall();

        auto newBus = std::make_unique<MidiPorts::VirtualBus>();
        installedBus = newBus.get();
        installedKDorn = new KDornDevice (*newBus);
        installedBootLoader = new BootLoaderDevice (*newBus, *parsedFault, timing, kdornFacts.eraseCode);

        // The K-Dorn restarts into its boot loader on request, and comes back after a reset.
        installedKDorn->onUpgradeRequest = [k = installedKDorn, b = installedBootLoader] (const juce::MidiMessage& m)
        {
            if (BootLoaderDevice::isUpgradeRequest (m, kdornFacts.bootLoaderId))
            {
                k->detachPorts();
                b->attachPortsAfter (b->getTiming().startMs);
            }
        };
        installedBootLoader->setOnNormalOperation ([k = installedKDorn] { k->attachPorts(); });
        MidiPorts::install (std::move (newBus));
        return juce::Result::ok();
    }

    void uninstall()
    {
        if (installedBus != nullptr)
        {
            delete installedBootLoader; // before the K-Dorn, which it brings back after a reset
            installedBootLoader = nullptr;
            delete installedKDorn; // its ports go before the bus does
            installedKDorn = nullptr;
            installedBus = nullptr;
            MidiPorts::install (nullptr);
        }
    }

    MidiPorts::VirtualBus* bus() { return installedBus; }

    KDornDevice* kdorn() { return installedKDorn; }

    BootLoaderDevice* bootLoader() { return installedBootLoader; }
} // namespace VirtualDevices
