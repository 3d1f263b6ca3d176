#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <thread>

/** The tests' two ways to wait for a condition: with the message loop running (what a flow posts
    arrives so), or from a thread that leaves the message thread alone. Each returns whether the
    condition held in time, so that a miss fails where it is checked. */

/** Runs the message loop until `condition` holds or `ms` have passed. */
inline bool runLoopUntil (const std::function<bool()>& condition, int ms = 20000)
{
    for (const auto until = juce::Time::getMillisecondCounterHiRes() + ms; ! condition() && juce::Time::getMillisecondCounterHiRes() < until;)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    return condition();
}

/** Polls `condition` without running the message loop until it holds or `ms` have passed. */
inline bool waitOffMessageThread (const std::function<bool()>& condition, int ms = 20000)
{
    for (const auto until = juce::Time::getMillisecondCounterHiRes() + ms; ! condition() && juce::Time::getMillisecondCounterHiRes() < until;)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    return condition();
}
