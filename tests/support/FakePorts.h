#pragma once

#include "ports/MidiPorts.h"

#include <memory>

/** The tests' MIDI service where port names are what matters: names that the test may change
    while the service is installed (as ports come and go), the list reads counted, and inputs that
    open only at the positions the test allows (none by default). Outputs never open; tests that
    send go through the emulated devices instead. Message thread only. */
class FakePorts final : public MidiPorts::Service
{
public:
    struct State
    {
        juce::StringArray outputs, inputs;
        int outputListReads = 0;
        /** The input positions that open, and how many of those are open now. */
        std::function<bool (int)> inputOpens = [] (int) { return false; };
        int openInputs = 0;
    };

    explicit FakePorts (juce::StringArray outputs, juce::StringArray inputs = {})
    {
        state->outputs = std::move (outputs);
        state->inputs = std::move (inputs);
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
        ++state->outputListReads;
        return state->outputs;
    }

    juce::StringArray getInputNames() override { return state->inputs; }
    std::unique_ptr<MidiPorts::Output> openOutput (int) override { return nullptr; }

    std::unique_ptr<MidiPorts::Input> openInput (int index, juce::MidiInputCallback*) override
    {
        if (! state->inputOpens (index))
            return nullptr;
        return std::make_unique<OpenInput> (state, state->inputs[index]);
    }

    const std::shared_ptr<State> state = std::make_shared<State>();

private:
    struct OpenInput final : MidiPorts::Input
    {
        OpenInput (std::shared_ptr<State> s, juce::String n) : state (std::move (s)), name (std::move (n)) { ++state->openInputs; }
        ~OpenInput() override { --state->openInputs; }
        juce::String getName() const override { return name; }
        void start() override {}
        void stop() override {}

        std::shared_ptr<State> state;
        juce::String name;
    };
};
