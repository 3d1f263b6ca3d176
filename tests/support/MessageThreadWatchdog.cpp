/*
 * Finds out when a watched test step keeps the message thread from its loop. A watcher thread
 * posts one heartbeat at a time and measures how long it goes unanswered, less the time spent
 * waiting for a processor. Past the limit it marks a stall, which the message thread itself turns
 * into a finding, or drops, once it is free. Watch and Pause reach the live State through
 * `current` and do nothing without one. The State's mutex guards what the two threads share, and
 * shared ownership keeps it alive for heartbeats still queued after the watchdog is gone.
 */
#include "MessageThreadWatchdog.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <utility>
#include <thread>

#if JUCE_LINUX
 #include "ThreadStack.h"
 #include <fstream>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace
{
    using Clock = std::chrono::steady_clock;

    double msBetween (Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double, std::milli> (to - from).count();
    }

    /** How long the thread has waited, runnable, for a processor, in ms (0 where unknown). A
        loaded machine delays a thread so: that time is the machine's, not the flow's. */
    double runQueueMs ([[maybe_unused]] long thread)
    {
#if JUCE_LINUX
        // The first two numbers are the time on a processor and the time in the run queue, in
        // nanoseconds; dividing by 1.0e6 gives milliseconds.
        std::ifstream in ("/proc/self/task/" + std::to_string (thread) + "/schedstat");
        unsigned long long onCpu = 0, waiting = 0;
        if (in >> onCpu >> waiting)
            return (double) waiting / 1.0e6;
#endif
        return 0;
    }

} // namespace

struct MessageThreadWatchdog::State
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;

    int limitMs = 0;
    std::string test;
    std::vector<std::string> steps; // the open Watches, outermost first
    int paused = 0;
    bool armed = false;
    Clock::time_point armedAt;
    double queuedAtArm = 0;

    bool heartbeatOut = false;
    unsigned heartbeat = 0;
    Clock::time_point postedAt;
    double queuedAtPost = 0;

    long threadId = 0; // the message thread's, for its run-queue time

    // A stall seen and not yet over.
    bool stalled = false;
    // Lets the watcher tell, after it has let go of the lock, whether the stall it was describing
    // is still the open one.
    unsigned stall = 0; // counts the stalls seen
    Clock::time_point stallFrom;
    double queuedAtStall = 0;
    std::string where;

    std::vector<std::string> findings;
    double longestMs = 0;

#if JUCE_LINUX
    pthread_t messageThread {};
#endif

    // Called with the lock held after steps or paused has changed. Only a change of state has an
    // effect: arming starts the measurement at `now`, disarming closes an open stall, and a nested
    // Watch leaves armedAt alone.
    void rearm (Clock::time_point now)
    {
        const bool shouldBe = ! steps.empty() && paused == 0;
        if (shouldBe && ! armed)
        {
            armedAt = now;
            queuedAtArm = runQueueMs (threadId);
        }
        if (! shouldBe && armed)
            endStall (now, "it returned");
        armed = shouldBe;
    }

    /** Called with the lock held, on the message thread, once it is free again. */
    void endStall (Clock::time_point now, const char* how)
    {
        if (! stalled)
            return;
        stalled = false;
        // Read on the message thread, now running: its time in the run queue is accounted only
        // once it runs, so the watcher may have seen a stall that was the machine's.
        const double queued = runQueueMs (threadId) - queuedAtStall;
        // With a limit of 300 ms, a stall of 450 ms that includes 200 ms in the run queue counts
        // as 250 and is dropped; with 100 ms in the queue it counts as 350 and is kept.
        if (msBetween (stallFrom, now) - queued < limitMs)
            return;
        std::ostringstream text;
        text << "the message thread was blocked for " << (int) (msBetween (stallFrom, now) - queued) << " ms (limit " << limitMs
             << " ms, until " << how << "; not counted: " << (int) queued << " ms waiting for a processor)\n"
             << where;
        findings.push_back (text.str());
    }

    std::string describeStep() const
    {
        std::string s;
        for (const auto& step : steps)
            s += (s.empty() ? "" : " > ") + step;
        return s;
    }
};

namespace
{
    std::mutex currentLock;
    std::shared_ptr<MessageThreadWatchdog::State> current;

    // Returns a shared owner, so the State outlives the caller's use of it even if the watchdog is
    // destroyed meanwhile.
    std::shared_ptr<MessageThreadWatchdog::State> currentState()
    {
        const std::lock_guard<std::mutex> lock (currentLock);
        return current;
    }

    std::thread& watcher()
    {
        static std::thread t;
        return t;
    }

    // The watcher thread's loop. It holds the lock except while it sleeps or takes a stack. The
    // period is a quarter of the limit, kept between 1 and 20 ms: a limit of 40 gives 10 ms, one
    // of 300 gives 20.
    void watch (std::shared_ptr<MessageThreadWatchdog::State> s)
    {
        // Several beats within the limit, so that a stall just over it is seen.
        const auto period = std::chrono::milliseconds (std::clamp (s->limitMs / 4, 1, 20));
        std::unique_lock<std::mutex> lock (s->mutex);
        while (! s->stopping)
        {
            s->wake.wait_for (lock, period);
            if (s->stopping || ! s->armed)
                continue;

            const auto now = Clock::now();
            // At most one heartbeat is under way, so a blocked loop does not collect a queue of
            // them.
            if (! s->heartbeatOut)
            {
                s->heartbeatOut = true;
                s->postedAt = now;
                s->queuedAtPost = runQueueMs (s->threadId);
                const unsigned beat = ++s->heartbeat;
                juce::MessageManager::callAsync ([s, beat]
                {
                    const std::lock_guard<std::mutex> l (s->mutex);
                    if (beat != s->heartbeat)
                        return;
                    const auto at = Clock::now();
                    s->heartbeatOut = false;
                    if (s->armed)
                    {
                        // Time before the Watch opened must not count. If the beat was posted at
                        // 100 ms, the Watch opened at 250 and the beat ran at 400, the wait is 150
                        // ms, not 300.
                        const bool fromPost = s->postedAt > s->armedAt;
                        const double queued = runQueueMs (s->threadId) - (fromPost ? s->queuedAtPost : s->queuedAtArm);
                        s->longestMs = std::max (s->longestMs, msBetween (fromPost ? s->postedAt : s->armedAt, at) - queued);
                    }
                    s->endStall (at, "the loop ran again");
                });
                continue;
            }

            // From the later of the beat and the arming, less the time the thread waited for a
            // processor meanwhile.
            const bool fromPost = s->postedAt > s->armedAt;
            const auto since = fromPost ? s->postedAt : s->armedAt;
            const double queuedSince = fromPost ? s->queuedAtPost : s->queuedAtArm;
            // A stall already marked is not marked again, so one long block gives one finding.
            if (s->stalled || msBetween (since, now) - (runQueueMs (s->threadId) - queuedSince) < s->limitMs)
                continue;

            s->stalled = true;
            s->queuedAtStall = queuedSince;
            const auto stall = ++s->stall;
            // Compared again once the stack is known: one finding more means that this stall was
            // written up meanwhile, and the stack is added to it. If the stall was dropped, the
            // count is unchanged and the stack is discarded.
            const auto findingsBefore = s->findings.size();
            s->stallFrom = since;
            s->where = "in " + s->test + ", at " + s->describeStep() + "\n";
#if JUCE_LINUX
            const auto thread = s->messageThread;
            // Taking the stack can be slow, and the message thread needs this mutex to end the
            // stall or to open and close steps.
            lock.unlock();
            const auto trace = "where the message thread was:\n" + ThreadStack::describe (ThreadStack::of (thread));
            lock.lock();
            // The stall may have ended meanwhile, its finding written without the stack.
            if (s->stalled && s->stall == stall)
                s->where += trace;
            else if (s->findings.size() == findingsBefore + 1)
                s->findings.back() += trace;
#else
            juce::ignoreUnused (stall, findingsBefore);
#endif
        }
    }
} // namespace

int MessageThreadWatchdog::defaultLimitMs()
{
#ifdef LUMO_WATCHDOG_LIMIT_MS
    return LUMO_WATCHDOG_LIMIT_MS;
#else
    return 300;
#endif
}

MessageThreadWatchdog::MessageThreadWatchdog (int limitMs) : state (std::make_shared<State>())
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    // When off, no State is published and no thread is started, so each Watch and Pause has no
    // effect.
    if (limitMs <= 0)
        return;
    state->limitMs = limitMs;
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        state->test = std::string (info->test_suite_name()) + "." + info->name();
#if JUCE_LINUX
    // The constructor runs on the message thread, so these identify that thread for the watcher.
    state->messageThread = pthread_self();
    state->threadId = (long) syscall (SYS_gettid);
#endif
    {
        const std::lock_guard<std::mutex> lock (currentLock);
        jassert (current == nullptr); // one at a time
        current = state;
    }
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (watcher().joinable())
        watcher().join();
    watcher() = std::thread (watch, state);
}

MessageThreadWatchdog::~MessageThreadWatchdog()
{
    if (state->limitMs <= 0)
        return;
    {
        // Withdrawn first, so that a Watch or Pause used from here on no longer finds this State.
        const std::lock_guard<std::mutex> lock (currentLock);
        current = nullptr;
    }
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->stopping = true;
        // Closes a stall still open, since no later heartbeat or Watch will do it.
        state->endStall (Clock::now(), "the test ended");
    }
    state->wake.notify_all();
    // The mutex is free by now, as the watcher needs it to leave its wait. Joining before the
    // report also lets it finish adding a stack to the last finding.
    watcher().join();
    reportFindings();
}

std::vector<std::string> MessageThreadWatchdog::takeFindings()
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return std::exchange (state->findings, {});
}

double MessageThreadWatchdog::longestWaitMs() const
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->longestMs;
}

void MessageThreadWatchdog::reportFindings()
{
    for (const auto& finding : takeFindings())
        ADD_FAILURE() << finding;
}

MessageThreadWatchdog::Watch::Watch (std::string step)
{
    if (auto s = currentState())
    {
        const std::lock_guard<std::mutex> lock (s->mutex);
        s->steps.push_back (std::move (step));
        s->rearm (Clock::now());
    }
}

MessageThreadWatchdog::Watch::~Watch()
{
    if (auto s = currentState())
    {
        std::vector<std::string> found;
        {
            const std::lock_guard<std::mutex> lock (s->mutex);
            // The list can be empty when this Watch was opened before the watchdog was made.
            if (! s->steps.empty())
                s->steps.pop_back();
            // Must come before the findings are taken: closing the outermost Watch ends an open
            // stall, which may add one.
            s->rearm (Clock::now());
            if (s->steps.empty())
                found = std::exchange (s->findings, {});
        }
        // Reported outside the lock, so the watcher is not held up by the test framework.
        for (const auto& finding : found)
            ADD_FAILURE() << finding;
    }
}

MessageThreadWatchdog::Pause::Pause()
{
    if (auto s = currentState())
    {
        const std::lock_guard<std::mutex> lock (s->mutex);
        // A count rather than a flag, so that Pauses can nest.
        ++s->paused;
        s->rearm (Clock::now());
    }
}

MessageThreadWatchdog::Pause::~Pause()
{
    if (auto s = currentState())
    {
        const std::lock_guard<std::mutex> lock (s->mutex);
        --s->paused;
        // Once the last Pause ends inside a Watch, this arms again from now, so the paused time is
        // not counted.
        s->rearm (Clock::now());
    }
}
