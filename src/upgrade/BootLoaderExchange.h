#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <coroutine>
#include <cstdint>
#include <optional>

namespace zelko
{
    /** The connect, erase, write and reset exchange with a boot loader, as a protocol alone: it
        takes the device's answers and the time, and says what to send and until when to wait. It
        owns no port, thread or clock, so the same rules run on the MIDI ports in real time
        (BootLoaderHandler) and on a simulated clock in tests.

        Call next() with the time; do what the action says, then call it again: at once after a
        send or a report, at the wait's deadline or as soon as an answer has been given to take().
        Not thread-safe: the driver serialises the calls. */
    class BootLoaderExchange
    {
    public:
        /** The exchange's timing. */
        struct Timing
        {
            enum class Pacing { bySystem, on, off };

            int sliceMs = 33;        // a wait's budget is counted in slices of this length
            int budgetSlices = 180;  // slices a wait may take
            int gapMs = 18;          // before erase, write and reset, and after success
            double pauseMs = 1.0;    // least gap after every second message when pacing
            Pacing pacing = Pacing::bySystem; // bySystem: as the system needs (see BootLoaderHandler)
        };

        enum class Phase { idle, connecting, erasing, writing, resetting };

        struct Action
        {
            enum class Kind
            {
                send,      // `message`, now
                wait,      // until `untilMs`, or until an answer has been taken
                status,    // show `text`
                progress,  // show `progress` (0 to 1; above 1 a full bar)
                bytesSent, // `sent` of `total` image bytes have gone out
                finished   // `result` is the exchange's
            };

            Kind kind = Kind::finished;
            juce::MidiMessage message;
            double untilMs = 0;
            bool pacingPause = false; // a wait no answer ends early: it must never end before untilMs
            juce::String text;
            double progress = 0;
            std::uint64_t sent = 0, total = 0;
            juce::Result result = juce::Result::ok();
        };

        /** `image` holds `size` bytes followed by zeros up to the end of its last block; it must
            outlive the exchange. */
        BootLoaderExchange (int productId, const std::uint8_t* image, std::uint64_t size, bool pacing, Timing timing);
        ~BootLoaderExchange();

        /** The next thing to do at `nowMs` (any origin, never going back). */
        Action next (double nowMs);

        /** An answer from the boot loader, as it arrives: only the one the exchange awaits counts. */
        void take (const juce::MidiMessage& answer);

        /** Gives up at the next wait or message, whatever the phase. */
        void cancel();
        /** As cancel(), but refused (false) while the boot loader is being erased or written. */
        bool tryCancel();
        bool isCancelled() const { return cancelled; }

        Phase getPhase() const { return phase; }
        bool hasFinished() const { return finished.has_value(); }

        /** Image bytes written so far (whole blocks answered). */
        std::uint64_t getBytesWritten() const { return bytesWritten; }
        /** Pauses made by the pacing, and the shortest time from a message before a pause to the
            message after it (0 with no pause). */
        std::int64_t getPauseCount() const { return pauseCount; }
        double getMinPauseGapMs() const { return minPauseGapMs; }

    private:
        struct Script;
        enum class Awaited { nothing, connect, erase, block, reset };

        Script run();
        Action send (const juce::MidiMessage& message, bool counted);
        Action showProgress (std::uint64_t k) const;
        Action status (const char* text) const;
        Action fail (const char* text);
        bool enter (Phase next);

        /** A wait for `done` of at most `ms` from now. */
        struct Wait
        {
            double start, deadline;
        };
        Wait beginWait (double ms) const { return { now, now + ms }; }
        bool waitIsOver (const Wait& w, bool done) const { return done || cancelled || now >= w.deadline; }
        static Action waitAction (double until, bool pacingPause = false);

        const int productId;
        const std::uint8_t* const image;
        const std::uint64_t size;
        const bool pacing;
        const Timing timing;

        double now = 0;
        Phase phase = Phase::idle;
        Awaited awaited = Awaited::nothing;
        bool connectAck = false, eraseAck = false, blockAck = false, resetAck = false, restartNeeded = false;
        bool cancelled = false;

        std::int64_t pauseCounter = 1, pauseCount = 0;
        double minPauseGapMs = 0;
        std::optional<double> pauseUntil, pausedAfter;
        std::uint64_t bytesWritten = 0;

        std::coroutine_handle<> script;
        std::optional<Action>* current = nullptr;
        std::optional<Action> finished;

        JUCE_DECLARE_NON_COPYABLE (BootLoaderExchange)
    };
} // namespace zelko
