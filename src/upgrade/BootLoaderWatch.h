#pragma once

#include <juce_core/juce_core.h>

#include <set>

namespace zelko
{
    /** The boot-loader ports listed before an upgrade-mode request. A unit that restarts into its
        boot loader shows new ports; one that was there before is another unit's (stuck in its
        boot loader, say), and must not be written to. Ports are known by the system's identifier
        where it gives one (names of repeated ports may be renumbered meanwhile), else by name. */
    class BootLoaderWatch
    {
    public:
        /** Nothing noted: no port counts as new or as another unit's. */
        BootLoaderWatch() = default;

        /** Notes the boot-loader ports listed now. */
        static BootLoaderWatch noteNow();

        /** The boot-loader ports listed now (input and output of one name), in the system's order. */
        struct Ports
        {
            juce::StringArray appeared; // since the note: the restarted unit's, when there is one
            juce::StringArray before;   // there at the note: other units'
        };
        Ports portsNow() const;

        bool wasNoted() const { return noted; }

        /** Whether `port` is a boot-loader port that was listed at the note. */
        bool belongsToAnotherUnit (const juce::String& port) const;

    private:
        bool noted = false;
        std::set<juce::String> inputs, outputs;
    };
} // namespace zelko
