#include "VirtualDevices.h"

#include "BootLoaderDevice.h"
#include "upgrade/Product.h"

#include <cmath>
#include <mutex>

namespace
{
    MidiPorts::VirtualBus* installedBus = nullptr;

    // Not static owners: the bus lives in the port layer's own static, which may go first at exit.
    struct Unit
    {
        KDornDevice* kdorn = nullptr;
        BootLoaderDevice* bootLoader = nullptr;
    };
    std::vector<Unit> installedUnits;

    // A press is a job on the bus thread; it must not find its unit half gone.
    std::mutex unitsMutex;
    int generation = 0;

    // Facts of the product table; the devices decode the packets themselves.
    const auto kdornFacts = zelko::Product::infoFor (zelko::Product::KDorn);

    bool parseCount (const juce::String& text, int low, int high, int& result)
    {
        if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
            return false;
        result = text.getIntValue();
        return result >= low && result <= high;
    }
} // namespace

namespace VirtualDevices
{
    std::optional<Press> Press::parse (const juce::String& text)
    {
        if (! text.containsChar ('@'))
            return std::nullopt;

        Press p;
        auto buttonPart = text.upToFirstOccurrenceOf ("@", false, false);
        const auto secondsPart = text.fromFirstOccurrenceOf ("@", false, false);
        if (buttonPart.containsChar (':'))
        {
            if (! parseCount (buttonPart.upToFirstOccurrenceOf (":", false, false), 1, maxUnits, p.unit))
                return std::nullopt;
            buttonPart = buttonPart.fromFirstOccurrenceOf (":", false, false);
        }
        if (! parseCount (buttonPart, 1, 8, p.button))
            return std::nullopt;

        // Seconds: digits with at most one point, no sign or exponent; a day at most.
        const auto digits = secondsPart.removeCharacters (".");
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || secondsPart.length() - digits.length() > 1
            || secondsPart.startsWithChar ('.') || secondsPart.endsWithChar ('.') || secondsPart.length() > 12)
            return std::nullopt;
        p.seconds = secondsPart.getDoubleValue();
        if (! (p.seconds >= 0 && p.seconds <= 86400))
            return std::nullopt;
        return p;
    }

    juce::Result install (const Setup& setup)
    {
        const auto parsedFault = BootLoaderDevice::Fault::parse (setup.fault);
        if (! parsedFault)
            return juce::Result::fail ("unknown virtual fault: " + setup.fault);
        if (setup.units < 1 || setup.units > maxUnits)
            return juce::Result::fail ("the number of emulated K-Dorns must be 1 to " + juce::String (maxUnits));
        if (setup.stuck < 0 || setup.stuck > setup.units)
            return juce::Result::fail ("there is no emulated K-Dorn " + juce::String (setup.stuck));
        for (const auto& p : setup.unplugs)
            if (p.unit > setup.units)
                return juce::Result::fail ("there is no emulated K-Dorn " + juce::String (p.unit));
        for (const auto& p : setup.presses)
            if (p.unit > setup.units)
                return juce::Result::fail ("there is no emulated K-Dorn " + juce::String (p.unit));

        uninstall();

        auto newBus = std::make_unique<MidiPorts::VirtualBus>();
        installedBus = newBus.get();

        for (int u = 1; u <= setup.units; ++u)
        {
            Unit unit;
            unit.kdorn = new KDornDevice (*newBus);
            unit.bootLoader = new BootLoaderDevice (*newBus, u == 1 ? *parsedFault : BootLoaderDevice::Fault {},
                                                    setup.timing, kdornFacts.eraseCode);

            // The K-Dorn restarts into its boot loader on request, and comes back after a reset.
            unit.kdorn->onUpgradeRequest = [k = unit.kdorn, b = unit.bootLoader] (const juce::MidiMessage& m)
            {
                if (BootLoaderDevice::isUpgradeRequest (m, kdornFacts.bootLoaderId))
                {
                    k->detachPorts();
                    b->attachPortsAfter (b->getTiming().startMs);
                }
            };
            unit.bootLoader->setOnNormalOperation ([k = unit.kdorn] { k->attachPorts(); });

            if (u == setup.stuck)
            {
                unit.kdorn->detachPorts();
                unit.bootLoader->setBrokenFirmware (true);
                unit.bootLoader->attachPorts();
            }
            installedUnits.push_back (unit);
        }

        for (const auto& p : setup.presses)
        {
            const auto delayMs = (int) std::lround (p.seconds * 1000.0);
            newBus->post (delayMs, [k = installedUnits[(size_t) p.unit - 1].kdorn, g = generation, b = p.button]
            {
                const std::lock_guard<std::mutex> lock (unitsMutex);
                if (g == generation)
                    k->press (b);
            });
        }

        for (const auto& u : setup.unplugs)
            newBus->post ((int) std::lround (u.seconds * 1000.0), [k = installedUnits[(size_t) u.unit - 1].kdorn, g = generation]
            {
                const std::lock_guard<std::mutex> lock (unitsMutex);
                if (g == generation)
                    k->detachPorts();
            });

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
            const std::lock_guard<std::mutex> lock (unitsMutex);
            ++generation;
            for (auto& unit : installedUnits)
            {
                delete unit.bootLoader; // before the K-Dorn, which it brings back after a reset
                delete unit.kdorn;      // its ports go before the bus does
            }
            installedUnits.clear();
            installedBus = nullptr;
            MidiPorts::install (nullptr);
        }
    }

    MidiPorts::VirtualBus* bus() { return installedBus; }

    int units() { return (int) installedUnits.size(); }

    KDornDevice* kdorn (int unit)
    {
        return unit >= 1 && unit <= units() ? installedUnits[(size_t) unit - 1].kdorn : nullptr;
    }

    BootLoaderDevice* bootLoader (int unit)
    {
        return unit >= 1 && unit <= units() ? installedUnits[(size_t) unit - 1].bootLoader : nullptr;
    }
} // namespace VirtualDevices
