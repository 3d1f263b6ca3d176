#pragma once

#include "ports/DeviceHost.h"

#include <poll.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Hosts
{
    /** A host whose one thread waits on the system's descriptors and on timed jobs: everything
        the devices receive, send and post runs on it, one thing at a time.

        Attach and detach from another thread only while the host is stopped; on its own thread
        (a device restarting) they may come at any time. */
    class PollingHost : public MidiPorts::DeviceHost
    {
    public:
        PollingHost();
        ~PollingHost() override; // a derived host stops first

        void start();
        /** Waits for the thread to end; jobs not yet run are dropped. */
        void stop();
        bool isOwnThread() const { return std::this_thread::get_id() == thread.get_id(); }

        void post (int delayMs, std::function<void()> job) override;
        void sendToProgram (int endpointId, const juce::MidiMessage& message, int delayMs) override;

    protected:
        /** What to wait on; called on the host's thread before each wait. */
        virtual std::vector<pollfd> descriptors() = 0;
        /** Called after a wait in which any of them woke; reads what is there. */
        virtual void readable (const std::vector<pollfd>& ready) = 0;
        /** Hands a message to the program now, from the endpoint's port; nothing when detached. */
        virtual void deliver (int endpointId, const juce::MidiMessage& message) = 0;

        /** Makes the thread ask for its descriptors again. */
        void wake();

    private:
        void run();

        std::mutex mutex;
        std::multimap<std::pair<double, std::uint64_t>, std::function<void()>> jobs;
        std::uint64_t sequence = 0;
        bool quitting = false;
        int wakeFds[2] = { -1, -1 };
        std::thread thread;
    };
} // namespace Hosts
