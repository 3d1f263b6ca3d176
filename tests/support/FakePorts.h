#pragma once

#include "ports/MidiPorts.h"

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>

/** The tests' MIDI service where port names are what matters: names that the test may change
    while the service is installed (as ports come and go), the list reads counted, and inputs that
    open only at the positions the test allows (none by default). Outputs never open; tests that
    send go through the emulated devices instead. The test changes it on the message thread while
    the port worker may read it. */
class FakePorts final : public MidiPorts::Service
{
public:
    /** Names the test sets while another thread may read them. */
    class Names
    {
    public:
        explicit Names (juce::StringArray n) : names (std::move (n)) {}
        Names& operator= (const Names&) = delete;
        Names& operator= (std::initializer_list<const char*> n) { return *this = juce::StringArray (n); }
        Names& operator= (const juce::StringArray& n)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            names = n;
            return *this;
        }
        juce::StringArray get() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return names;
        }

    private:
        mutable std::mutex mutex;
        juce::StringArray names;
    };

    /** A count that reads as an int. */
    struct Count
    {
        Count() = default;
        Count (const Count& other) : n (other.n.load()) {}
        operator int() const { return n; }
        std::atomic<int> n { 0 };
    };

    struct State
    {
        Names outputs { {} }, inputs { {} };
        Count outputListReads;
        /** The input positions that open (set before anything opens), and how many are open now. */
        std::function<bool (int)> inputOpens = [] (int) { return false; };
        Count openInputs;
    };

    explicit FakePorts (juce::StringArray outputs, juce::StringArray inputs = {})
    {
        state->outputs = outputs;
        state->inputs = inputs;
    }

    /** Installs a service with these names as the process's; the state stays the test's to change. */
    static std::shared_ptr<State> install (juce::StringArray outputs, juce::StringArray inputs = {})
    {
        auto service = std::make_unique<FakePorts> (std::move (outputs), std::move (inputs));
        auto shared = service->state;
        MidiPorts::install (std::move (service));
        return shared;
    }

    juce::StringArray getOutputNames() override
    {
        ++state->outputListReads.n;
        return state->outputs.get();
    }

    juce::StringArray getInputNames() override { return state->inputs.get(); }
    std::unique_ptr<MidiPorts::Output> openOutput (int) override { return nullptr; }

    std::unique_ptr<MidiPorts::Input> openInput (int index, juce::MidiInputCallback*) override
    {
        if (! state->inputOpens (index))
            return nullptr;
        return std::make_unique<OpenInput> (state, state->inputs.get()[index]);
    }

    const std::shared_ptr<State> state = std::make_shared<State>();

private:
    struct OpenInput final : MidiPorts::Input
    {
        OpenInput (std::shared_ptr<State> s, juce::String n) : state (std::move (s)), name (std::move (n)) { ++state->openInputs.n; }
        ~OpenInput() override { --state->openInputs.n; }
        juce::String getName() const override { return name; }
        void start() override {}
        void stop() override {}

        std::shared_ptr<State> state;
        juce::String name;
    };
};
