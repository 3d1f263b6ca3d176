#pragma once

#include <functional>
#include <memory>

namespace MidiPorts
{
    /** Runs port work (listing ports, opening them) on a thread of the port layer's own and hands
        the result back to the message thread, so that a system whose port list takes seconds (as
        it may while a unit is plugged in) never holds a click. One job at a time for each owner.
        Make, use and destroy it on the message thread. */
    class Worker
    {
    public:
        Worker();
        /** Returns at once: a job under way ends on its own, and its `then` is dropped. */
        ~Worker();

        /** Runs `job` off the message thread, then `then` on it while this lives; false, and
            nothing done, while an earlier job of this owner is under way. `job` outlives this,
            so it must hold what it uses. */
        bool run (std::function<void()> job, std::function<void()> then);

        bool isBusy() const;

    private:
        struct State;
        std::shared_ptr<State> state;
    };
} // namespace MidiPorts
