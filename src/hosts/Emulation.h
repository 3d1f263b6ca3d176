#pragma once

#include "PollingHost.h"
#include "devices/EmulatedUnits.h"

#include <ostream>

namespace Hosts
{
    /** Runs emulated units on a host until SIGINT or SIGTERM, then unplugs them. Writes one line
        for everything a unit receives, sends and does: "<seconds on the monotonic clock> unit N:
        <what>". SIGUSR1 plugs units that were pulled out back in. `images` gets each unit's flash
        after a reset that leaves its boot loader. Returns the exit status. */
    int serve (PollingHost& host, const VirtualDevices::Setup& setup, std::ostream& out,
               VirtualDevices::EmulatedUnits::ImageSink images = {});

    /** The line serve() writes, for tests. */
    juce::String logLine (double seconds, int unit, const juce::String& what);
} // namespace Hosts
