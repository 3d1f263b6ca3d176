#include "Commands.h"
#include "MappingSteps.h"
#include "UnitInput.h"

#include "app/EditorSession.h"
#include "app/UnitCheck.h"
#include "midi/Presses.h"

#include <iostream>
#include <mutex>
#include <vector>

int Cli::check (const Values& values)
{
    const auto port = values.text ("--port");
    const double silenceMs = values.integer ("--timeout", (int) (UnitCheck::defaultSilenceMs / 1000)) * 1000.0;

    // What the editor would show after the steps; the check itself needs no editor state.
    Presses::Assignment shown;
    const auto ran = MappingSteps::from (values).run ([&shown] (EditorSession&)
    {
        shown = EditorSession::shownAssignment();
        return juce::Result::ok();
    });
    if (ran.failed())
        return fail (ran.getErrorMessage());
    UnitCheck check (shown, silenceMs);

    // From the service's thread to this one.
    std::mutex lock;
    std::vector<std::pair<double, std::vector<std::uint8_t>>> arrived, taking;
    UnitInput input ([&] (const std::uint8_t* data, int size)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const std::lock_guard<std::mutex> held (lock);
        arrived.emplace_back (now, std::vector<std::uint8_t> (data, data + size));
    });
    if (const auto opened = input.open (port); opened.failed())
        return fail (opened.getErrorMessage());

    auto prompt = [&check] { std::cerr << check.prompt() << std::endl; };
    check.start (juce::Time::getMillisecondCounterHiRes());
    prompt();

    const bool stayed = input.runUntil ([&check] { return check.isOver(); }, [&]
    {
        {
            const std::lock_guard<std::mutex> held (lock);
            std::swap (arrived, taking);
        }
        for (const auto& [at, bytes] : taking)
        {
            const int before = check.currentButton();
            const auto taken = check.take (bytes.data(), (int) bytes.size(), at);
            if (taken.kind == UnitCheck::Taken::ignored)
                continue;
            printLine (taken.line);
            if (! check.isOver() && check.currentButton() != before)
                prompt();
        }
        taking.clear();
        // A terminal has no skip key: silence ends the check.
        if (check.tick (juce::Time::getMillisecondCounterHiRes()))
        {
            const auto button = juce::String (check.currentButton());
            check.fail (port + " sent nothing for " + juce::String (juce::roundToInt (silenceMs / 1000)) + " s at button " + button
                        + ": the check ended");
        }
    });
    if (! stayed)
        check.fail (port + " was unplugged: the check ended");
    else if (UnitInput::interrupted())
        check.end();

    if (check.getState() == UnitCheck::State::failed)
        return fail (check.summary());
    printLine (check.summary());
    printLine (UnitCheck::notChecked());
    return check.allMatched() ? Exit::ok : Exit::failure;
}
