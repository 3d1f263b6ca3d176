#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>

/** "Send Changes at Once": every edit asks for the current mode to go to the chosen unit, but a
    small device takes one message at a time. So no two messages go to one unit closer than the
    gap, at most one waits, and what goes is the state at the moment of sending: a selector
    scrolled through sixteen channels sends a few messages and ends on the last state.

    The policy alone, on the caller's clock (milliseconds from any origin): the caller calls `tick`
    by `deadline()` (a timer in the editor). The gap runs from the clock's reading once a send has
    returned, so that a message's own time on the wire cannot shorten it. */
class SendCoalescer
{
public:
    static constexpr double defaultGapMs = 20.0;

    /** Sends the current state to the port; its failure is the caller's to show. */
    using Send = std::function<juce::Result (const juce::String& port)>;

    using Clock = std::function<double()>;

    SendCoalescer (Send send, Clock clock, double gapMs = defaultGapMs);

    /** The state changed: sends to `port` now when its gap has passed, else lets one wait (a
        waiting send for another port is dropped: only the chosen unit is sent to). Returns the
        failure of a send made now; a failure drops what waits. */
    juce::Result changed (const juce::String& port);

    /** Sends what waits once its time has come; the failure as `changed`. */
    juce::Result tick();

    /** When `tick` sends what waits; nothing when nothing waits. */
    std::optional<double> deadline() const;
    bool isWaiting() const { return waiting.has_value(); }

    /** Drops what waits (the setting turned off). */
    void cancel() { waiting.reset(); }

    int sentCount() const { return sent; }

private:
    juce::Result sendNow (const juce::String& port);

    Send send;
    Clock clock;
    const double gapMs;
    std::map<juce::String, double> lastSentAt;
    std::optional<juce::String> waiting;
    int sent = 0;
};
