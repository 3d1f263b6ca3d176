/*
 * Runs one thread that alternates between timed jobs and poll() on the descriptors a derived host
 * supplies. post() queues a job under the mutex and a byte in a pipe breaks the wait, so jobs and
 * device input take turns on that thread. start() and stop() bracket its life, and a derived host
 * stops before its own members go, since the thread calls its overrides.
 */
#include "PollingHost.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

namespace Hosts
{
    namespace
    {
        double now() { return juce::Time::getMillisecondCounterHiRes(); }
    } // namespace

    PollingHost::PollingHost()
    {
        if (pipe2 (wakeFds, O_NONBLOCK | O_CLOEXEC) != 0)
            wakeFds[0] = wakeFds[1] = -1;
    }

    PollingHost::~PollingHost()
    {
        stop();
        for (int fd : wakeFds)
            if (fd >= 0)
                close (fd);
    }

    void PollingHost::start()
    {
        if (thread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quitting = false;
        }
        thread = std::thread ([this] { run(); });
    }

    void PollingHost::stop()
    {
        if (! thread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quitting = true;
        }
        wake();
        thread.join();
        const std::lock_guard<std::mutex> lock (mutex);
        jobs.clear();
    }

    void PollingHost::wake()
    {
        const char b = 1;
        if (wakeFds[1] >= 0)
            (void) ! write (wakeFds[1], &b, 1);
    }

    void PollingHost::post (int delayMs, std::function<void()> job)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Keyed by due time, then by sequence, so jobs due at the same moment run in the order
            // they were posted; a negative delay counts as 0.
            jobs.emplace (std::make_pair (now() + juce::jmax (0, delayMs), sequence++), std::move (job));
        }
        // On the host's own thread no poll() is under way, and run() looks at the jobs again
        // before the next one.
        if (! isOwnThread())
            wake();
    }

    void PollingHost::sendToProgram (int endpointId, const juce::MidiMessage& message, int delayMs)
    {
        post (delayMs, [this, endpointId, message] { deliver (endpointId, message); });
    }

    void PollingHost::run()
    {
        for (;;)
        {
            int timeoutMs = -1;
            {
                std::unique_lock<std::mutex> lock (mutex);
                if (quitting)
                    return;
                if (! jobs.empty())
                {
                    const auto wait = jobs.begin()->first.first - now();
                    if (wait <= 0)
                    {
                        // The job leaves the map and the lock is released before it runs, so it
                        // can call post() itself without a deadlock.
                        auto job = std::move (jobs.begin()->second);
                        jobs.erase (jobs.begin());
                        lock.unlock();
                        job();
                        continue;
                    }
                    // Rounded up: a wait of 0.4 ms cut to 0 would spin until the job is due.
                    timeoutMs = (int) std::ceil (wait);
                }
            }

            auto fds = descriptors();
            // Last in the list, so back() finds it and pop_back() keeps it from readable().
            fds.push_back ({ wakeFds[0], POLLIN, 0 });
            const int n = poll (fds.data(), (nfds_t) fds.size(), timeoutMs);
            if (n <= 0)
                continue;

            if (fds.back().revents != 0)
            {
                char drain[64];
                while (read (wakeFds[0], drain, sizeof drain) > 0) {}
            }
            fds.pop_back();
            for (const auto& p : fds)
            {
                if (p.revents != 0)
                {
                    readable (fds);
                    break;
                }
            }
        }
    }
} // namespace Hosts
