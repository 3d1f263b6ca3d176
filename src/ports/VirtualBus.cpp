/*
 * Runs timed jobs on one thread and passes MIDI messages between emulated devices and the ports a
 * program has opened. Messages to the program are queued as jobs and handed to the started inputs
 * of their endpoint; messages from the program skip the queue and call the device directly.
 * Endpoints are shared objects, so an open output outlives a detach and just goes quiet. One mutex
 * guards the lists and the queue, a second is held during program callbacks. The second must not
 * be taken while the first is held, as a callback may itself call the bus.
 */
#include "VirtualBus.h"

#include "UsbNames.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace MidiPorts
{
    // Shared by the bus's list and the open outputs, so it can outlive its detach. Apart from
    // `attached`, its fields are set before it joins the list and only read from then on, so
    // reading them needs no lock.
    struct Endpoint
    {
        int id;
        int slot; // the card it took: identifiers come of it
        juce::String name;
        VirtualBus::Receiver fromProgram;
        // Seen from the device: one that receives is listed among the program's outputs, one that
        // sends among its inputs.
        bool receives, sends;
        std::atomic<bool> attached { true };
    };

    // Held by both the bus's list and the program's BusInput. Once listed, `started` is guarded by
    // the bus mutex and `callback` by the delivery mutex.
    struct OpenInput
    {
        std::weak_ptr<Endpoint> endpoint;
        juce::MidiInputCallback* callback;
        bool started = false;
    };

    struct VirtualBus::Impl
    {
        std::mutex mutex; // endpoints, inputs, jobs
        std::vector<std::shared_ptr<Endpoint>> endpoints;
        std::vector<std::shared_ptr<OpenInput>> inputs;
        int nextId = 1;
        bool usbNames = false;
        std::vector<bool> slotsTaken;

        /** The lowest free card, as the system's USB driver gives a unit plugged in. */
        int takeSlot()
        {
            // The caller holds the mutex. With slots 0 and 2 taken this stops at 1; with 0 and 1
            // taken it reaches the end, and the new slot is 2. The number is worked out before
            // push_back, which invalidates the iterator.
            const auto free = std::find (slotsTaken.begin(), slotsTaken.end(), false);
            const auto slot = (int) (free - slotsTaken.begin());
            if (free == slotsTaken.end())
                slotsTaken.push_back (true);
            else
                *free = true;
            return slot;
        }

        // Jobs due at a time; equal times keep their order through the sequence number.
        std::multimap<std::pair<double, std::uint64_t>, std::function<void()>> jobs;
        std::uint64_t sequence = 0;
        std::condition_variable wake;
        bool quitting = false;
        bool running = false; // a job is being run

        // Held while a message is handed to a program callback, so closing an input waits for it.
        std::recursive_mutex deliveryMutex;

        std::thread thread;

        static double now() { return juce::Time::getMillisecondCounterHiRes(); }

        // The mutex is held except while waiting or running a job, so a job may itself post,
        // attach or detach. Jobs still queued when `quitting` is set are not run.
        void run()
        {
            std::unique_lock<std::mutex> lock (mutex);
            while (! quitting)
            {
                if (jobs.empty())
                {
                    wake.wait (lock);
                    continue;
                }
                const auto due = jobs.begin()->first.first;
                const auto t = now();
                if (due > t)
                {
                    // A job posted meanwhile wakes this wait, and the loop then picks the earliest
                    // job anew. With 2.5 ms to go it waits 2500 microseconds.
                    wake.wait_for (lock, std::chrono::microseconds ((long long) ((due - t) * 1000.0)));
                    continue;
                }
                // Taken out of the map before unlocking, since other threads may change the map
                // while the job runs.
                auto job = std::move (jobs.begin()->second);
                jobs.erase (jobs.begin());
                running = true;
                lock.unlock();
                job();
                lock.lock();
                running = false;
                // Wakes flush(), which waits on the same condition.
                wake.notify_all();
            }
        }

        void post (int delayMs, std::function<void()> job)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                // A negative delay counts as 0. Two jobs due at 1000.0 get keys such as (1000.0,
                // 4) and (1000.0, 5), so the one posted first runs first.
                jobs.emplace (std::make_pair (now() + juce::jmax (0, delayMs), sequence++), std::move (job));
            }
            wake.notify_all();
        }

        std::vector<std::shared_ptr<Endpoint>> attachedEndpoints (bool wantReceivers)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            std::vector<std::shared_ptr<Endpoint>> result;
            for (auto& e : endpoints)
                if (wantReceivers ? e->receives : e->sends)
                    result.push_back (e);
            return result;
        }

        // Targets are looked up when the job runs, not when it was posted: a message sent with a
        // 50 ms delay is dropped if its device detaches after 20.
        void deliver (int endpointId, const juce::MidiMessage& message)
        {
            std::vector<std::shared_ptr<OpenInput>> targets;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                for (auto& in : inputs)
                    if (auto e = in->endpoint.lock(); e != nullptr && e->id == endpointId && e->attached && in->started)
                        targets.push_back (in);
            }

            // Recursive, so that a callback may stop or close its own input from within the
            // delivery without locking itself out.
            const std::lock_guard<std::recursive_mutex> delivery (deliveryMutex);
            for (auto& in : targets)
                if (in->callback != nullptr) // cleared when the input closes
                    in->callback->handleIncomingMidiMessage (nullptr, message);
        }
    };

    //==============================================================================
    namespace
    {
        class BusOutput : public Output
        {
        public:
            explicit BusOutput (std::shared_ptr<Endpoint> e) : endpoint (std::move (e)) {}
            juce::String getName() const override { return endpoint->name; }

            void sendMessageNow (const juce::MidiMessage& m) override
            {
                if (endpoint->attached && endpoint->fromProgram)
                    endpoint->fromProgram (m);
            }

        private:
            std::shared_ptr<Endpoint> endpoint;
        };

        class BusInput : public Input
        {
        public:
            BusInput (std::shared_ptr<VirtualBus::Impl> b, std::shared_ptr<OpenInput> i, juce::String n)
                : bus (std::move (b)), input (std::move (i)), name (std::move (n)) {}

            // The order matters. Leaving the list first keeps later deliveries from picking this
            // input; one that has already picked it is then waited for, or finds the callback
            // cleared. After that the bus no longer uses the callback, and its owner may destroy
            // it.
            ~BusInput() override
            {
                {
                    const std::lock_guard<std::mutex> lock (bus->mutex);
                    input->started = false;
                    auto& v = bus->inputs;
                    v.erase (std::remove (v.begin(), v.end(), input), v.end());
                }
                const std::lock_guard<std::recursive_mutex> delivery (bus->deliveryMutex);
                input->callback = nullptr;
            }

            juce::String getName() const override { return name; }

            void start() override
            {
                const std::lock_guard<std::mutex> lock (bus->mutex);
                input->started = true;
            }

            void stop() override
            {
                {
                    const std::lock_guard<std::mutex> lock (bus->mutex);
                    input->started = false;
                }
                const std::lock_guard<std::recursive_mutex> delivery (bus->deliveryMutex); // wait out a delivery
            }

        private:
            // Keeps the lists and mutexes alive for an input that is closed after the bus itself
            // has gone.
            std::shared_ptr<VirtualBus::Impl> bus;
            std::shared_ptr<OpenInput> input;
            juce::String name;
        };
    } // namespace

    //==============================================================================
    VirtualBus::VirtualBus (bool usbNames) : impl (std::make_shared<Impl>())
    {
        impl->usbNames = usbNames;
        impl->thread = std::thread ([i = impl.get()] { i->run(); });
    }

    // Waits for a job under way, then ends the thread. It must not run on the bus thread, which
    // cannot join itself.
    VirtualBus::~VirtualBus()
    {
        {
            const std::lock_guard<std::mutex> lock (impl->mutex);
            impl->quitting = true;
        }
        impl->wake.notify_all();
        impl->thread.join();
    }

    int VirtualBus::attach (const juce::String& name, Receiver fromProgram, bool receives, bool sends)
    {
        const std::lock_guard<std::mutex> lock (impl->mutex);
        auto e = std::make_shared<Endpoint>();
        e->id = impl->nextId++;
        e->slot = impl->takeSlot();
        // Names are not checked for duplicates: two units of one name are told apart by their
        // identifiers.
        e->name = impl->usbNames ? UsbNames::port (UsbNames::client (name)) : name;
        e->fromProgram = std::move (fromProgram);
        e->receives = receives;
        e->sends = sends;
        impl->endpoints.push_back (e);
        return e->id;
    }

    // An unknown id changes nothing. Clearing `attached` is what silences outputs still open, as
    // they hold the endpoint after it leaves the list.
    void VirtualBus::detach (int endpointId)
    {
        const std::lock_guard<std::mutex> lock (impl->mutex);
        auto& v = impl->endpoints;
        for (auto it = v.begin(); it != v.end(); ++it)
        {
            if ((*it)->id == endpointId)
            {
                (*it)->attached = false;
                impl->slotsTaken[(size_t) (*it)->slot] = false;
                v.erase (it);
                return;
            }
        }
    }

    void VirtualBus::sendToProgram (int endpointId, const juce::MidiMessage& message, int delayMs)
    {
        // The plain pointer is enough, as the destructor joins the thread before letting go of
        // `impl`; a shared one would make the queue own itself.
        impl->post (delayMs, [i = impl.get(), endpointId, message] { i->deliver (endpointId, message); });
    }

    void VirtualBus::post (int delayMs, std::function<void()> job) { impl->post (delayMs, std::move (job)); }

    // The time limit is taken once, on entry, so jobs due later are not waited for. Calling it
    // from a job would wait forever, as `running` stays true until that job returns.
    void VirtualBus::flush()
    {
        std::unique_lock<std::mutex> lock (impl->mutex);
        const auto limit = Impl::now();
        impl->wake.wait (lock, [&] {
            return ! impl->running && (impl->jobs.empty() || impl->jobs.begin()->first.first > limit);
        });
    }

    namespace
    {
        std::vector<Port> portsOf (const std::vector<std::shared_ptr<Endpoint>>& endpoints)
        {
            std::vector<Port> ports;
            for (auto& e : endpoints)
            {
                // A USB unit's sequencer client is 16 + 4 × its card, from card 1 (card 0 is the
                // machine's own); the card of one that left goes to the next one plugged in.
                const juce::String client (20 + 4 * e->slot);
                // Slot 0 gives client "20" and identifier "20-0"; slot 2 gives "28" and "28-0".
                ports.push_back ({ e->name, client + "-0", client });
            }
            return ports;
        }
    } // namespace

    std::vector<Port> VirtualBus::getOutputs() { return portsOf (impl->attachedEndpoints (true)); }
    std::vector<Port> VirtualBus::getInputs() { return portsOf (impl->attachedEndpoints (false)); }

    juce::StringArray VirtualBus::getOutputNames()
    {
        juce::StringArray names;
        for (auto& e : impl->attachedEndpoints (true))
            names.add (e->name);
        return names;
    }

    juce::StringArray VirtualBus::getInputNames()
    {
        juce::StringArray names;
        for (auto& e : impl->attachedEndpoints (false))
            names.add (e->name);
        return names;
    }

    std::unique_ptr<Output> VirtualBus::openOutput (int index)
    {
        // The index counts in the list as it is now. With A, B and C attached, 1 is B; once A has
        // detached, it is C.
        auto list = impl->attachedEndpoints (true);
        if (! juce::isPositiveAndBelow (index, (int) list.size()))
            return nullptr;
        return std::make_unique<BusOutput> (list[(size_t) index]);
    }

    std::unique_ptr<Input> VirtualBus::openInput (int index, juce::MidiInputCallback* callback)
    {
        auto list = impl->attachedEndpoints (false);
        if (! juce::isPositiveAndBelow (index, (int) list.size()))
            return nullptr;

        // The input is listed at once but gets nothing until start() is called on it.
        auto in = std::make_shared<OpenInput>();
        in->endpoint = list[(size_t) index];
        in->callback = callback;
        {
            const std::lock_guard<std::mutex> lock (impl->mutex);
            impl->inputs.push_back (in);
        }
        return std::make_unique<BusInput> (impl, in, list[(size_t) index]->name);
    }
} // namespace MidiPorts
