#pragma once

// The message thread's stall meter of the benchmarks, and its probe against a plain thread.

#include "support/ThreadStack.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace Bench
{
    inline double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** The longest the message thread kept a message waiting: a probe thread posts one every
        millisecond and times how long it waits to be run. (A timer's gaps cannot show less than its
        period.) */
    struct StallMeter : juce::Thread
    {
        StallMeter() : juce::Thread ("stall meter") {}
        ~StallMeter() override { stopThread (2000); }

        std::atomic<double> longest { 0 }, longestEndedAt { 0 }, longestBusy { 0 }, longestBusyEndedAt { 0 };
        double start = 0;
        clockid_t messageThreadClock {};
        bool busyKnown = false;

        // A message that waits `sampleAfterMs` has the message thread's stack taken: in poll(), the
        // thread was waiting to be run after its wake-up; anywhere else, it was at work.
        static constexpr int sampleAfterMs = 4;
        int sampledInWait = 0, sampledInWork = 0; // read once the thread has stopped
        double longestInWork = 0;
        std::string longestInWorkStack;

        /** Called on the message thread. */
        void begin()
        {
            messageThread = pthread_self();
            start = nowMs();
            busyKnown = pthread_getcpuclockid (pthread_self(), &messageThreadClock) == 0;
            startThread();
        }

        static double cpuMs (clockid_t clock)
        {
            timespec t {};
            clock_gettime (clock, &t);
            return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
        }

        void run() override
        {
            while (! threadShouldExit())
            {
                auto ran = std::make_shared<juce::WaitableEvent>();
                const double posted = nowMs();
                const double messageCpuAtPost = busyKnown ? cpuMs (messageThreadClock) : 0.0;
                auto waited = std::make_shared<std::atomic<double>> (0.0);
                juce::MessageManager::callAsync ([this, ran, posted, messageCpuAtPost, waited]
                {
                    const double now = nowMs();
                    *waited = now - posted;
                    if (now - posted > longest)
                    {
                        longest = now - posted;
                        longestEndedAt = now - start;
                    }
                    const double busy = busyKnown ? cpuMs (CLOCK_THREAD_CPUTIME_ID) - messageCpuAtPost : 0.0;
                    if (busy > longestBusy)
                    {
                        longestBusy = busy;
                        longestBusyEndedAt = now - start;
                    }
                    ran->signal();
                });
                if (ran->wait (sampleAfterMs))
                {
                    wait (1);
                    continue;
                }
                const auto stack = ThreadStack::of (messageThread);
                while (! ran->wait (50))
                    if (threadShouldExit())
                        return;
                if (ThreadStack::isWaitingInPoll (stack))
                {
                    ++sampledInWait;
                }
                else
                {
                    ++sampledInWork;
                    if (*waited > longestInWork)
                    {
                        longestInWork = *waited;
                        longestInWorkStack = ThreadStack::describe (stack);
                    }
                }
                wait (1);
            }
        }

    private:
        pthread_t messageThread {};
    };

    /** The stall meter's probe against a plain thread that only waits in poll() on a pipe: every
        millisecond a time is written, and the thread takes how late it read it. */
    class WakeProbe
    {
    public:
        std::atomic<double> longest { 0 };

        WakeProbe()
        {
            if (::pipe (toWaiter) != 0 || ::pipe (back) != 0)
                return;
            waiter = std::thread ([this] { waitAndRead(); });
            sender = std::thread ([this] { send(); });
        }

        ~WakeProbe() { stop(); }

        void stop()
        {
            if (! sender.joinable())
                return;
            stopping = true;
            sender.join();
            const double end = -1;
            juce::ignoreUnused (::write (toWaiter[1], &end, sizeof end));
            waiter.join();
            for (int fd : { toWaiter[0], toWaiter[1], back[0], back[1] })
                ::close (fd);
        }

    private:
        int toWaiter[2] { -1, -1 }, back[2] { -1, -1 };
        std::thread sender, waiter;
        std::atomic<bool> stopping { false };

        void send()
        {
            while (! stopping)
            {
                const double posted = nowMs();
                char ack = 0;
                if (::write (toWaiter[1], &posted, sizeof posted) != sizeof posted || ::read (back[0], &ack, 1) != 1)
                    return;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }

        void waitAndRead()
        {
            for (;;)
            {
                pollfd in { toWaiter[0], POLLIN, 0 };
                double posted = 0;
                if (::poll (&in, 1, -1) < 0 || ::read (toWaiter[0], &posted, sizeof posted) != sizeof posted || posted < 0)
                    return;
                longest = std::max (longest.load(), nowMs() - posted);
                const char ack = 1;
                juce::ignoreUnused (::write (back[1], &ack, 1));
            }
        }
    };
} // namespace Bench
