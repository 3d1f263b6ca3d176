#include "SendAll.h"

namespace SendAll
{
    namespace
    {
        // A little over the gap, so that a clock tick's rounding never brings two messages closer.
        constexpr double gapWithMarginMs = minGapMs + 1.5;
    }

    juce::Result sendBlocking (SteloPlus& state, const std::vector<MappingMessage>& messages)
    {
        double last = 0.0;
        for (size_t i = 0; i < messages.size(); ++i)
        {
            if (i > 0)
                while (juce::Time::getMillisecondCounterHiRes() - last < gapWithMarginMs)
                    juce::Thread::sleep (juce::jmax (1, (int) (gapWithMarginMs - (juce::Time::getMillisecondCounterHiRes() - last))));

            const auto sent = state.sendMessage (messages[i]);
            // Counted from the end of the send, so that the gap holds whatever the send took.
            last = juce::Time::getMillisecondCounterHiRes();
            if (sent.failed())
                return sent;
        }
        return juce::Result::ok();
    }

    Job::Job (std::vector<MappingMessage> m, std::function<void (juce::Result)> d)
        : messages (std::move (m)), done (std::move (d))
    {
        sendNext();
    }

    Job::~Job()
    {
        stopTimer();
    }

    void Job::timerCallback()
    {
        if (juce::Time::getMillisecondCounterHiRes() - lastSentAt >= gapWithMarginMs)
            sendNext();
    }

    void Job::sendNext()
    {
        auto* state = SteloPlus::singletonHolder.get();
        auto result = state != nullptr ? juce::Result::ok() : juce::Result::fail ("The editor state is gone");
        if (result.wasOk() && next < messages.size())
        {
            result = state->sendMessage (messages[next++]);
            lastSentAt = juce::Time::getMillisecondCounterHiRes();
        }

        if (result.wasOk() && next < messages.size())
        {
            if (! isTimerRunning())
                startTimer (5);
            return;
        }

        stopTimer();
        running = false;
        if (done)
            done (result); // may delete this job
    }
} // namespace SendAll
