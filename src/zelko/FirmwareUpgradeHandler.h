#pragma once

#include "FirmwareUpgradeComponent.h"
#include "ports/MidiPorts.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace zelko
{
    /** The macOS major version (15 for 10.15), set when the wizard starts; below 15 elsewhere.
        From 15 on, the boot loader is sent at most two messages per millisecond. */
    extern int _mac_major;

    /** Talks to a device's boot loader: opens its ports, loads an image and runs the whole
        connect, erase, write and reset exchange on the message thread. */
    class FirmwareUpgradeComponent::MidiInputHandler : public juce::MidiInputCallback
    {
    public:
        /** What the handler shows while it sends: the wizard panel, lumo or a test. */
        struct Owner
        {
            virtual ~Owner() = default;
            virtual void setStatusText (const juce::String& text) = 0;
            /** 0 to 1; values above 1 show as a full bar. */
            virtual void setProgress (double progress) = 0;
        };

        /** The exchange's timing; tests shorten the slice to run time-outs quickly. */
        struct Timing
        {
            int sliceMs = 33;        // a wait runs the message loop for at most this long between tests of its budget
            int budgetSlices = 180;  // slices a wait may take
            int gapMs = 18;          // before erase, write and reset, and after success
            double pauseMs = 1.0;    // after every second message when pacing
            bool alwaysPace = false; // pace whatever _mac_major says
        };

        /** `owner` may be null; the handler does not own it. */
        MidiInputHandler (Owner* owner, int productId);
        MidiInputHandler (Owner* owner, int productId, Timing timing);
        ~MidiInputHandler() override;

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

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
        void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

        const juce::File& getProgramFile() const { return programFile; }
        std::uint64_t getProgramSize() const { return programSize; }
        int getProductId() const { return productId; }

        /** Image bytes written so far in the running exchange. */
        std::uint64_t getBytesWritten() const { return bytesWritten; }

        /** Pauses made by the pacing in the last exchange. */
        std::int64_t getPauseCount() const { return pauseCount; }

        static bool isValidProgramSize (std::uint64_t size);

    private:
        void clearFlags();
        /** Hands one message to the output; counted messages are paced. */
        void send (const juce::MidiMessage& message, bool counted);
        void sendPacketBytes (const std::uint8_t* bytes, size_t count);
        void pause();
        void showProgress (std::uint64_t k);
        void sleepMs (double ms);
        /** Runs the message loop until `done` holds or `ms` have passed; returns the time waited. */
        double waitUntil (const std::function<bool()>& done, double ms);

        Owner* owner;
        std::unique_ptr<MidiPorts::Input> midiInput;
        std::unique_ptr<MidiPorts::Output> midiOutput;
        juce::File programFile;
        juce::HeapBlock<std::uint8_t> programData;
        std::uint64_t programSize = 0;
        const int productId;
        const Timing timing;

        std::atomic<bool> resetAck { false }, blockAck { false }, eraseAck { false }, connectAck { false }, restartNeeded { false };

        // Wakes a wait as soon as an answer arrives.
        std::mutex answerMutex;
        std::condition_variable answerArrived;

        bool pacing = false;
        std::int64_t pauseCounter = 0, pauseCount = 0;
        double pauseDeadline = 0; // ms on the high-resolution counter
        std::uint64_t bytesWritten = 0;

        JUCE_DECLARE_NON_COPYABLE (MidiInputHandler)
    };
} // namespace zelko
