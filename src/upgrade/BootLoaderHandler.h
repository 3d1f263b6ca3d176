#pragma once

#include "BootLoaderExchange.h"
#include "ports/MidiPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace zelko
{
    /** The operating-system type code less the macOS base (15 for macOS 10.15, far above it on
        Linux and Windows). The handler sets it from the system before every exchange, so no front
        end can start one unpaced: from 15 on, the boot loader is sent at most two messages per
        millisecond. */
    extern int _mac_major;

    /** What _mac_major is set to on this system. */
    int macMajorOfThisSystem();

    /** Talks to a device's boot loader: opens its ports, loads an image and runs the exchange
        (BootLoaderExchange) over them on the real clock. sendProgram() blocks the thread that
        calls it (the upgrade session's worker); the answers arrive on the MIDI thread. The wizard
        knows it as FirmwareUpgradeComponent::MidiInputHandler. */
    class BootLoaderHandler : public juce::MidiInputCallback
    {
    public:
        /** What the handler shows while it sends: the wizard panel, lumo or a test. */
        struct Owner
        {
            virtual ~Owner() = default;
            virtual void setStatusText (const juce::String& text) = 0;
            /** 0 to 1; values above 1 show as a full bar. */
            virtual void setProgress (double progress) = 0;
            /** Image bytes sent so far while writing, within a block too. */
            virtual void setBytesSent (std::uint64_t /*sent*/, std::uint64_t /*total*/) {}
            /** Just before the erase leaves: from then on a cut leaves the device without firmware. */
            virtual void aboutToErase() {}
        };

        // The owner is called on the thread that runs sendProgram().

        /** The exchange's timing; tests shorten the slice to run time-outs quickly. */
        using Timing = BootLoaderExchange::Timing;

        /** `owner` may be null; the handler does not own it. */
        BootLoaderHandler (Owner* owner, int productId);
        BootLoaderHandler (Owner* owner, int productId, Timing timing);
        ~BootLoaderHandler() override;

        /** Opens the input and the output named exactly `portName` (either may stay closed). */
        void start (const juce::String& portName);
        void stop();

        bool hasInput() const { return midiInput != nullptr; }
        bool hasOutput() const { return midiOutput != nullptr; }

        /** Loads an image. At most maxProgramSize + 1 bytes are read, which is enough to know that a
            file is too large; an unreadable file gives size 0. */
        void openProgram (const juce::File& file);

        /** Runs the boot-loader exchange; fails with the text the user is shown. */
        juce::Result sendProgram();

        /** Makes a running or later sendProgram() give up at its next wait or message; for good,
            whatever the phase (the program is quitting). */
        void cancel();

        /** As cancel(), but refused (false) while the boot loader is being erased or written: in
            one step with the phase, so once a cancel is accepted no erase or block packet leaves. */
        bool tryCancel();
        bool isCancelled() const { return cancelled; }

        using Phase = BootLoaderExchange::Phase;
        /** Where the running exchange is; any thread. */
        Phase getPhase() const { return phase; }

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
        void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

        const juce::File& getProgramFile() const { return programFile; }
        std::uint64_t getProgramSize() const { return programSize; }
        const std::uint8_t* getProgramData() const { return programData.getData(); }
        int getProductId() const { return productId; }

        /** Image bytes written so far in the running exchange (whole blocks answered). */
        std::uint64_t getBytesWritten() const { return bytesWritten; }

        /** Pauses made by the pacing in the last exchange, and the shortest time from a message
            before a pause to the message after it (0 with no pause). */
        std::int64_t getPauseCount() const { return pauseCount; }
        double getMinPauseGapMs() const { return minPauseGapMs; }
        /** How long the last sendProgram() took, in ms. */
        double getLastExchangeMs() const { return lastExchangeMs; }

        static bool isValidProgramSize (std::uint64_t size);

        /** How often a running exchange looks whether its port is still there: a unit pulled out
            is reported within about this, not once an answer's budget has run out. */
        static constexpr int portPollMs = 250;

    private:
        /** Waits until `untilMs` of the exchange's clock, or until an answer or a cancel comes first. */
        void waitForAnswer (std::unique_lock<std::mutex>& lock, double untilMs);
        /** Whether the opened output is still listed by the service (by identifier where it has one). */
        bool portIsListed() const;
        /** Looks at the port list every portPollMs while an exchange runs, off the sending
            thread; a port gone ends the exchange as a disconnected unit's. */
        void watchPort (std::stop_token stop);

        Owner* owner;
        std::unique_ptr<MidiPorts::Input> midiInput;
        std::unique_ptr<MidiPorts::Output> midiOutput;
        juce::String portName, portIdentifier; // of the opened output
        juce::File programFile;
        juce::HeapBlock<std::uint8_t> programData;
        std::uint64_t programSize = 0;
        const int productId;
        const Timing timing;

        // The exchange, its answers and a cancel meet under this lock: a cancel and a change of
        // phase are one step each, and an answer is judged by the phase it arrives in.
        std::mutex mutex;
        std::condition_variable answerArrived;
        std::unique_ptr<BootLoaderExchange> exchange;
        std::uint64_t answersTaken = 0;
        std::atomic<bool> cancelled { false };
        bool portGone = false;

        using Clock = std::chrono::steady_clock;
        Clock::time_point exchangeStart;

        // What the running exchange has reached, for any thread.
        std::atomic<Phase> phase { Phase::idle };
        std::atomic<std::int64_t> pauseCount { 0 };
        std::atomic<double> minPauseGapMs { 0 }, lastExchangeMs { 0 };
        std::atomic<std::uint64_t> bytesWritten { 0 };

        JUCE_DECLARE_NON_COPYABLE (BootLoaderHandler)
    };
} // namespace zelko
