#include "PortWorker.h"

#include <juce_events/juce_events.h>

namespace MidiPorts
{
    namespace
    {
        /** One thread for every owner: the system's MIDI service is one, and its listings queue anyway. */
        class Pool final : public juce::DeletedAtShutdown
        {
        public:
            ~Pool() override { clearSingletonInstance(); }

            juce::ThreadPool threads { 1 };

            JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Pool)
        };

        JUCE_IMPLEMENT_SINGLETON (Pool)
    } // namespace

    struct Worker::State
    {
        bool alive = true; // both read and written on the message thread only
        bool busy = false;
    };

    Worker::Worker() : state (std::make_shared<State>()) {}

    Worker::~Worker() { state->alive = false; }

    bool Worker::isBusy() const { return state->busy; }

    bool Worker::run (std::function<void()> job, std::function<void()> then)
    {
        if (state->busy)
            return false;
        state->busy = true;
        Pool::getInstance()->threads.addJob ([s = state, job = std::move (job), then = std::move (then)]() mutable
        {
            job();
            juce::MessageManager::callAsync ([s, then = std::move (then)]
            {
                s->busy = false;
                if (s->alive)
                    then();
            });
        });
        return true;
    }
} // namespace MidiPorts
