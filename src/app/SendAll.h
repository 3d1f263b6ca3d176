#pragma once

#include "SteloPlus.h"

#include <functional>
#include <vector>

/** Sending several mapping messages to the chosen port, one at a time, with at least minGapMs
    between two of them: a small device's SysEx buffer takes one message at a time. A port that
    has gone ends the sending at once, with its failure. */
namespace SendAll
{
    inline constexpr double minGapMs = 20.0;

    /** Blocks until every message is sent or one failed (for the lumo tool). */
    juce::Result sendBlocking (SteloPlus& state, const std::vector<MappingMessage>& messages);

    /** Sends on the message thread without blocking it: the first message at once, each next one
        from a timer once the gap has passed; `done` is called once at the end, with success or
        the first failure (it must not delete the job). Destroying the job stops it. */
    class Job : private juce::Timer
    {
    public:
        Job (std::vector<MappingMessage> messages, std::function<void (juce::Result)> done);
        ~Job() override;

        bool isRunning() const { return running; }

    private:
        void timerCallback() override;
        void sendNext();

        std::vector<MappingMessage> messages;
        std::function<void (juce::Result)> done;
        size_t next = 0;
        double lastSentAt = 0.0;
        bool running = true;
    };
} // namespace SendAll
