#pragma once

#include <memory>
#include <string>
#include <vector>

/** Fails the running test when a flow keeps the message thread from its loop for `limitMs` or
    more: a thread of its own posts a heartbeat to the message thread and, when one is late,
    records where the message thread is (the test, the step, and its stack on Linux).

    Only time inside a Watch counts, and none inside a Pause: a Watch covers what the message
    thread does for the flow (a click and the work it starts, the loop that carries its
    continuations); a Pause covers the test's own waits, which are the user's, not the program's.
    Make one per test, on the message thread; what it found fails the test when the outermost
    Watch ends and when it is destroyed. */
class MessageThreadWatchdog
{
public:
    /** `limitMs` of 0 or less: off (the sanitizer builds set it so; see `defaultLimitMs`). */
    explicit MessageThreadWatchdog (int limitMs = defaultLimitMs());
    ~MessageThreadWatchdog();

    /** 300 ms in the plain build, scaled by the build's slowness, 0 where it cannot be told
        from a loaded machine (ThreadSanitizer, Wine). */
    static int defaultLimitMs();

    /** Every stall so far, as text, and forgets them (they then fail nothing). */
    std::vector<std::string> takeFindings();

    /** The longest time a heartbeat waited while watched, in milliseconds. */
    double longestWaitMs() const;

    class Watch
    {
    public:
        explicit Watch (std::string step);
        ~Watch();
        Watch (const Watch&) = delete;
        Watch& operator= (const Watch&) = delete;
    };

    class Pause
    {
    public:
        Pause();
        ~Pause();
        Pause (const Pause&) = delete;
        Pause& operator= (const Pause&) = delete;
    };

    struct State;

private:
    void reportFindings();
    std::shared_ptr<State> state;
};
