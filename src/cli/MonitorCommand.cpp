/*
 * Prints what a unit sends until a count, a time limit, Ctrl+C or unplugging ends it. The input's
 * callback pushes raw bytes into the store, and the wait loop drains the store and prints the new
 * lines. The device image is set up first, because the shown presses are taken from it.
 */
#include "Commands.h"
#include "UnitInput.h"

#include "app/MonitorStore.h"
#include "midi/DeviceImage.h"
#include "midi/Presses.h"
#include "model/CtMode.h"

#include <iostream>

int Cli::monitor (const Values& values)
{
    const auto port = values.text ("--port");
    const bool withHex = values.has ("--hex");
    const double seconds = values.integer ("--seconds", 0);
    const auto count = (std::uint64_t) values.integer ("--count", 0);

    // The buttons named are those of the mode's factory assignment (a user mode: GTR's values).
    const auto mode = CtMode::fromUserText (values.text ("--mode")).value_or (CtMode (0));
    DeviceImage::restoreInitial();
    DeviceImage::loadDefaults();
    DeviceImage::selectMode (mode.type);
    const auto shown = Presses::ofImage();

    MonitorStore store;
    store.setShown (&shown);
    // Declared after the store, so the input closes before the store it pushes into is destroyed.
    UnitInput input ([&store, port] (const std::uint8_t* data, int size) { store.push (MonitorStore::Direction::in, port, data, size); });
    if (const auto opened = input.open (port); opened.failed())
        return fail (opened.getErrorMessage());

    std::uint64_t printed = 0, messages = 0;
    auto show = [&]
    {
        store.drain();
        for (; printed < store.linesAdded(); ++printed)
        {
            // Counts back from the newest: with 5 held, 12 added and 10 printed, 5 - (12 - 10)
            // gives index 3.
            const auto& line = store[store.size() - (size_t) (store.linesAdded() - printed)];
            if (count > 0 && messages >= count)
                continue;
            // Notes do not use up --count.
            if (! line.isNote())
                ++messages;
            std::cout << line.text (withHex) << "\n";
        }
        std::cout.flush();
    };
    const auto endMs = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    const bool stayed = input.runUntil ([&] { return (count > 0 && messages >= count)
                                                     || (seconds > 0 && juce::Time::getMillisecondCounterHiRes() >= endMs); },
                                        show);
    // Prints what arrived after the loop's last call.
    show();
    if (! stayed)
        return fail (port + " was unplugged");
    return Exit::ok;
}
