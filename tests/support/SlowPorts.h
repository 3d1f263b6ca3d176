#pragma once

#include "ports/MidiPorts.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

/** Another MIDI service (the in-process bus, say) whose port lists take as long as the test says
    for a while, as a system's may for seconds while a unit is being plugged in. Opening is
    forwarded as it is. */
class SlowPorts final : public MidiPorts::Service
{
public:
    struct Slowness
    {
        /** From now on for `forMs`, each list takes `delayMs`. */
        void slowFor (int delayMs, int forMs)
        {
            until = juce::Time::getMillisecondCounterHiRes() + forMs;
            this->delayMs = delayMs;
        }

        std::atomic<int> delayMs { 0 };
        std::atomic<double> until { 0 };
    };

    SlowPorts (std::unique_ptr<MidiPorts::Service> service, std::shared_ptr<Slowness> s) : inner (std::move (service)), slowness (std::move (s)) {}

    /** Installs `service` as the process's, quick until the test slows it. */
    static std::shared_ptr<Slowness> install (std::unique_ptr<MidiPorts::Service> service)
    {
        auto slowness = std::make_shared<Slowness>();
        MidiPorts::install (std::make_unique<SlowPorts> (std::move (service), slowness));
        return slowness;
    }

    std::vector<MidiPorts::Port> getOutputs() override { return wait(), inner->getOutputs(); }
    std::vector<MidiPorts::Port> getInputs() override { return wait(), inner->getInputs(); }
    juce::StringArray getOutputNames() override { return wait(), inner->getOutputNames(); }
    juce::StringArray getInputNames() override { return wait(), inner->getInputNames(); }
    std::unique_ptr<MidiPorts::Output> openOutput (int index) override { return inner->openOutput (index); }
    std::unique_ptr<MidiPorts::Input> openInput (int index, juce::MidiInputCallback* callback) override
    {
        return inner->openInput (index, callback);
    }

private:
    void wait() const
    {
        if (juce::Time::getMillisecondCounterHiRes() < slowness->until)
            std::this_thread::sleep_for (std::chrono::milliseconds (slowness->delayMs.load()));
    }

    std::unique_ptr<MidiPorts::Service> inner;
    std::shared_ptr<Slowness> slowness;
};
