/*
 * Runs the units on a host while the calling thread sleeps on a pipe that the signal handler
 * writes to. Work on the units is posted to the host as jobs, and the log shares one mutex with
 * the periodic flush. The order at the end matters: the host stops, the units are destroyed, then
 * the stream is flushed.
 */
#include "Emulation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

namespace Hosts
{
    namespace
    {
        int signalPipe[2] = { -1, -1 };

        // A handler may call only async-signal-safe functions, which write is and locking or
        // logging is not, so it passes the signal's number on as one byte.
        void onSignal (int number)
        {
            const char b = (char) number;
            (void) ! write (signalPipe[1], &b, 1);
        }

        double monotonicSeconds()
        {
            return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
        }
    } // namespace

    juce::String logLine (double seconds, int unit, const juce::String& what)
    {
        return juce::String (seconds, 6) + " unit " + juce::String (unit) + ": " + what;
    }

    int serve (PollingHost& host, const VirtualDevices::Setup& setup, std::ostream& out,
               VirtualDevices::EmulatedUnits::ImageSink images)
    {
        // Made on the first call and kept, so a later serve() reuses it.
        if (signalPipe[0] < 0 && pipe2 (signalPipe, O_CLOEXEC) != 0)
            return 1;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset (&action.sa_mask);
        for (int s : { SIGINT, SIGTERM, SIGUSR1 })
            sigaction (s, &action, nullptr);

        std::mutex outMutex;
        auto log = [&out, &outMutex] (int unit, const juce::String& what)
        {
            // Timed before the lock, so waiting for the stream does not shift the time.
            const auto line = logLine (monotonicSeconds(), unit, what);
            const std::lock_guard<std::mutex> lock (outMutex);
            out << line << '\n'; // flushed by the job below: a block is hundreds of lines
        };

        // Every line is out within a tenth of a second, for a reader that follows the log.
        std::function<void()> flush;
        // Reposts itself and refers to locals, itself included, so host.stop() must come before
        // they go.
        flush = [&out, &outMutex, &host, &flush]
        {
            {
                const std::lock_guard<std::mutex> lock (outMutex);
                out.flush();
            }
            host.post (100, flush);
        };

        {
            VirtualDevices::EmulatedUnits units (host, setup, log, std::move (images));
            host.post (0, flush);
            host.start();

            for (;;)
            {
                char s = 0;
                if (read (signalPipe[0], &s, 1) != 1)
                {
                    // Without SA_RESTART a signal can interrupt the read; its byte is then picked
                    // up on the next turn.
                    if (errno == EINTR)
                        continue;
                    break;
                }
                if (s == SIGUSR1)
                {
                    host.post (0, [&units, &log]
                    {
                        for (int u = 1; u <= units.size(); ++u)
                            if (units.replug (u))
                                log (u, "plugged back in");
                    });
                    continue;
                }
                break;
            }

            host.stop(); // then the units unplug, on this thread
        }
        // The flush job has ended with the host, so lines logged since its last run go out here.
        out.flush();

        action.sa_handler = SIG_DFL;
        for (int s : { SIGINT, SIGTERM, SIGUSR1 })
            sigaction (s, &action, nullptr);
        return 0;
    }
} // namespace Hosts
