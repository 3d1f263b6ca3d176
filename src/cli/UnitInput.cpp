/*
 * Opens a unit's MIDI input by name and keeps the calling thread waiting while messages arrive by
 * callback. The wait ends when the caller is done, a signal sets the shared flag, or the port
 * leaves the service's list. open must come first, since it records the name looked for.
 */
#include "UnitInput.h"

#include <atomic>
#include <csignal>
#include <thread>

namespace
{
    std::atomic<bool> stopAsked { false };

    extern "C" void askToStop (int) { stopAsked = true; }
} // namespace

namespace Cli
{
    juce::Result UnitInput::open (const juce::String& port)
    {
        auto& service = MidiPorts::service();
        if (! service.getInputNames().contains (port))
        {
            if (service.getOutputNames().contains (port))
                return juce::Result::fail (port + ": the unit has no input, so nothing it sends can be seen");
            return juce::Result::fail (port + ": device does not exist");
        }
        input = service.openInput (port, this);
        if (input == nullptr)
            return juce::Result::fail (port + ": could not open its input");
        name = port;
        input->start();
        return juce::Result::ok();
    }

    bool UnitInput::isStillThere()
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // After a look at 1000 ms, calls before 1250 ms return the stored answer instead of
        // listing the ports again.
        if (now - lastLookMs >= 250)
        {
            lastLookMs = now;
            there = MidiPorts::service().getInputNames().contains (name);
        }
        return there;
    }

    bool UnitInput::runUntil (const std::function<bool()>& done, const std::function<void()>& each)
    {
        // Cleared before the handlers go in, so a stop from an earlier run does not end this one.
        stopAsked = false;
        std::signal (SIGINT, askToStop);
        std::signal (SIGTERM, askToStop);
        bool gone = false;
        while (! stopAsked && ! done())
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            each();
            if (! isStillThere())
            {
                gone = true;
                break;
            }
        }
        // stopAsked keeps its value, so interrupted() can still tell a signal from a finished run.
        std::signal (SIGINT, SIG_DFL);
        std::signal (SIGTERM, SIG_DFL);
        return ! gone;
    }

    bool UnitInput::interrupted() { return stopAsked; }
} // namespace Cli
