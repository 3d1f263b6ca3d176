/*
 * Runs the whole upgrade conversation as one coroutine that next() advances a step at a time, so
 * sends and waits read in order though no thread blocks here. A resume runs to the next co_yield,
 * which leaves an Action in the promise for next() to hand out. Between steps, take() and cancel()
 * only set flags, and the script looks at them once it is resumed. The time given to next() is the
 * sole clock for waits, pauses and the budget the blocks share.
 */
#include "BootLoaderExchange.h"

#include "BootLoaderMessages.h"

#include <exception>

namespace zelko
{
    /** The exchange's steps in the order the protocol takes them, each action one co_yield. */
    struct BootLoaderExchange::Script
    {
        struct promise_type
        {
            // Lives in the coroutine frame, so the exchange's pointer to it holds until the frame
            // is destroyed.
            std::optional<Action> current;

            Script get_return_object() { return { std::coroutine_handle<promise_type>::from_promise (*this) }; }
            // Building an exchange runs none of the script: even a bad image is reported by the
            // first next().
            std::suspend_always initial_suspend() noexcept { return {}; }
            // Keeps the frame after the script ends, so that the destructor can destroy it.
            std::suspend_always final_suspend() noexcept { return {}; }
            std::suspend_always yield_value (Action a)
            {
                current = std::move (a);
                return {};
            }
            void return_void() {}
            void unhandled_exception() { std::terminate(); }
        };

        std::coroutine_handle<promise_type> handle;
    };

    using Exchange = BootLoaderExchange;
    using Action = Exchange::Action;

    // The coroutine keeps `this`, so the exchange must not move. The stored handle has no promise
    // type, hence the separate pointer to the promise's action.
    Exchange::BootLoaderExchange (int pid, const std::uint8_t* data, std::uint64_t bytes, bool paced, Timing t)
        : productId (pid), image (data), size (bytes), pacing (paced), timing (t)
    {
        const auto s = run();
        script = s.handle;
        current = &s.handle.promise().current;
    }

    Exchange::~BootLoaderExchange()
    {
        script.destroy();
    }

    Action Exchange::next (double nowMs)
    {
        now = nowMs;
        // The script is not resumed after its result; further calls repeat that result.
        if (finished)
            return *finished;

        // A pause is a floor: the next message leaves no sooner than one pause after the last one.
        if (pauseUntil)
        {
            // A message sent at 10 ms with a 1 ms pause holds the script until 11 ms. A cancel
            // does not shorten this.
            if (now < *pauseUntil)
                return waitAction (*pauseUntil, true);
            pauseUntil.reset();
        }

        current->reset();
        script.resume();
        jassert (current->has_value());
        auto action = std::move (**current);
        if (action.kind == Action::Kind::finished)
            finished = action;
        return action;
    }

    void Exchange::take (const juce::MidiMessage& message)
    {
        // Raw bytes: the answers are Note Ons whose velocity may be 0.
        const auto* d = message.getRawData();
        // The length is checked before any byte is read. The status must match exactly, channel
        // included.
        if (message.getRawDataSize() < 3 || d[0] != answerStatus)
            return;

        // Only the awaited answer counts; "restart needed" is told by its velocity, whatever the note.
        if (d[2] == restartNeededVelocity)
        {
            // A message with this velocity never sets an acknowledgement, even if its note is the
            // awaited command.
            if (awaited == Awaited::reset)
                restartNeeded = true;
        }
        else if (d[1] == connectCommand && awaited == Awaited::connect)
            connectAck = true;
        else if (d[1] == eraseCommand && awaited == Awaited::erase)
            eraseAck = true;
        else if (d[1] == writeCommand && awaited == Awaited::block)
            blockAck = true;
        else if (d[1] == resetCommand && awaited == Awaited::reset)
            resetAck = true;
    }

    // Only sets the flag. The script acts on it at a later next(), and a result already reached
    // stays as it is.
    void Exchange::cancel()
    {
        cancelled = true;
    }

    bool Exchange::tryCancel()
    {
        if (phase == Phase::erasing || phase == Phase::writing)
            return false;
        cancelled = true;
        return true;
    }

    // Tests for a cancel and changes the phase with no yield between, so under the driver's lock
    // tryCancel() sees either the old phase or the new one.
    bool Exchange::enter (Phase nextPhase)
    {
        if (cancelled)
            return false;
        phase = nextPhase;
        return true;
    }

    Action Exchange::waitAction (double until, bool pacingPause)
    {
        Action a;
        a.kind = Action::Kind::wait;
        a.untilMs = until;
        a.pacingPause = pacingPause;
        return a;
    }

    // Must be called just as the message is yielded, since it takes `now` as the sending time. The
    // counter starts at 1, so the 1st, 3rd and 5th counted messages open a pause. It advances even
    // with pacing off.
    Action Exchange::send (const juce::MidiMessage& message, bool counted)
    {
        if (pausedAfter)
        {
            const double gap = now - *pausedAfter;
            // The minimum starts at 0, so the first gap has to replace it whatever its length.
            if (pauseCount == 1 || gap < minPauseGapMs)
                minPauseGapMs = gap;
            pausedAfter.reset();
        }

        // The count runs on across every packet of the exchange; odd counts are followed by a pause.
        if (counted && pauseCounter++ % 2 == 1 && pacing && ! cancelled)
        {
            pausedAfter = now;
            pauseUntil = now + timing.pauseMs;
            ++pauseCount;
        }

        Action a;
        a.kind = Action::Kind::send;
        a.message = message;
        return a;
    }

    // The bar starts at 0.8 here. If size + 3 is 1000, step 500 gives 0.8 + 0.2 * 0.5 = 0.9. The
    // last block's padding counts too, so the value can pass 1.
    Action Exchange::showProgress (std::uint64_t k) const
    {
        Action a;
        a.kind = Action::Kind::progress;
        a.progress = 0.8 + 0.2 * (double) k / (double) (size + 3);
        return a;
    }

    Action Exchange::status (const char* text) const
    {
        Action a;
        a.kind = Action::Kind::status;
        a.text = text;
        return a;
    }

    // An Action is of kind finished by default, so only the result needs setting. With nothing
    // awaited, late answers are ignored.
    Action Exchange::fail (const char* text)
    {
        connectAck = eraseAck = blockAck = resetAck = restartNeeded = false;
        awaited = Awaited::nothing;
        phase = Phase::idle;
        Action a;
        a.result = juce::Result::fail (text);
        return a;
    }

    Exchange::Script Exchange::run()
    {
        if (! isValidImageSize (size) || image == nullptr)
        {
            co_yield fail ("Firmware Error!");
            co_return;
        }

        const char* const cancelledText = "Cancelled";
        const double slice = timing.sliceMs;
        // With the default timing, 33 * 180 = 5940 ms.
        const double budget = slice * timing.budgetSlices;

        // A command packet: every nibble note but the last, then the last once its answer is
        // awaited. The device answers only once it has the whole packet, and an answer arriving
        // while the packet is still being sent is not this one's.
        const auto packetNotes = [] (const CommandPacket& p, size_t i) { return makeNibbleNote (p[i]); };

        if (! enter (Phase::connecting))
        {
            co_yield fail (cancelledText);
            co_return;
        }
        co_yield showProgress (0);
        co_yield status ("Connecting...");

        {
            const auto connect = makeConnectPacket();
            // Not counted for pacing, unlike the lead-ins of the erase and the reset, so the first
            // pause follows the first nibble note.
            co_yield send (makeLeadIn(), false);
            for (size_t i = 0; i + 1 < connect.size() && ! cancelled; ++i)
                co_yield send (packetNotes (connect, i), true);
            // Set in the same step that hands out the last note, so even an immediate answer finds
            // it in place.
            awaited = Awaited::connect;
            if (! cancelled)
                co_yield send (packetNotes (connect, connect.size() - 1), true);
        }
        // The wait starts at the first next() after the last note. An unrelated answer may wake
        // the driver early, but the same deadline is yielded again, so it cannot prolong the wait.
        for (const auto w = beginWait (budget); ! waitIsOver (w, connectAck);)
            co_yield waitAction (w.deadline);
        // Tested before the answer: a cancel wins even if both have arrived.
        if (cancelled)
        {
            co_yield fail (cancelledText);
            co_return;
        }
        if (! connectAck)
        {
            co_yield fail ("Could not connect to hardware");
            co_return;
        }

        // With `done` false no answer ends this gap, only its deadline or a cancel.
        for (const auto w = beginWait (timing.gapMs); ! waitIsOver (w, false);)
            co_yield waitAction (w.deadline);
        // From here until the last block is answered tryCancel() refuses, while cancel() still
        // stops the script.
        if (! enter (Phase::erasing))
        {
            co_yield fail (cancelledText);
            co_return;
        }
        co_yield showProgress (1);
        co_yield status ("Erasing...");
        {
            const auto erase = makeErasePacket (productId);
            co_yield send (makeLeadIn(), true);
            for (size_t i = 0; i + 1 < erase.size() && ! cancelled; ++i)
                co_yield send (packetNotes (erase, i), true);
            awaited = Awaited::erase;
            if (! cancelled)
                co_yield send (packetNotes (erase, erase.size() - 1), true);
        }

        // Time spent waiting, carried from the erase into the block waits as a count of slices.
        double counter = 0;
        {
            const auto w = beginWait (budget);
            while (! waitIsOver (w, eraseAck))
                co_yield waitAction (w.deadline);
            // In milliseconds. An erase answered after 4000 ms leaves the blocks 5907 - 4000 =
            // 1907 ms of the default limit.
            counter = now - w.start;
        }
        if (cancelled)
        {
            co_yield fail (cancelledText);
            co_return;
        }
        if (! eraseAck)
        {
            co_yield fail ("Could not erase existing firmware");
            co_return;
        }

        awaited = Awaited::nothing;
        if (! enter (Phase::writing))
        {
            co_yield fail (cancelledText);
            co_return;
        }
        for (const auto w = beginWait (timing.gapMs); ! waitIsOver (w, false);)
            co_yield waitAction (w.deadline);
        co_yield showProgress (2);
        co_yield status ("Installing...");

        const double counterLimit = slice * (timing.budgetSlices - 1);
        // An image one byte longer than a block takes two blocks. The last packet is built from a
        // full block, which is why the image needs zeros after its end.
        for (int block = 0; (std::uint64_t) block * blockSize < size; ++block)
        {
            // Clears the previous block's answer. Nothing is yielded before `awaited` is reset
            // below, so a duplicate cannot slip in between.
            blockAck = false;
            const auto packet = makeWritePacket (block, image + (size_t) block * blockSize);
            const std::uint64_t blockStart = (std::uint64_t) block * blockSize;

            // Byte by byte, so that the bar moves within a block.
            awaited = Awaited::nothing;
            for (int i = 0; i < writePacketSize && ! cancelled; ++i)
            {
                if (i == writePacketSize - 1)
                    awaited = Awaited::block;
                co_yield send (makeNibbleNote (packet[(size_t) i]), true);
                // Data bytes sent so far in this block. It is zero or less in the packet's header
                // and above blockSize after the data, and neither is reported.
                const int inBlock = i + 1 - writeDataStart;
                if (inBlock > 0 && inBlock <= blockSize && inBlock % 64 == 0)
                {
                    co_yield showProgress (blockStart + (std::uint64_t) inBlock);
                    Action sent;
                    sent.kind = Action::Kind::bytesSent;
                    // Leaves the last block's padding out of the count.
                    sent.sent = juce::jmin (blockStart + (std::uint64_t) inBlock, size);
                    sent.total = size;
                    co_yield sent;
                }
            }

            {
                // Blocks draw on one allowance: with 4000 ms used, a block answered in 100 ms
                // leaves the next one 1807. Once it is spent this is 0, and the wait ends without
                // a yield.
                const auto w = beginWait (juce::jmax (0.0, counterLimit - counter));
                while (! waitIsOver (w, blockAck))
                    co_yield waitAction (w.deadline);
                if (blockAck && ! cancelled)
                    counter += now - w.start;
            }
            if (cancelled)
            {
                co_yield fail (cancelledText);
                co_return;
            }
            if (! blockAck)
            {
                // The counter has run out: it starts again, and after the slice that noticed,
                // the block gets a whole budget of its own.
                const auto w = beginWait (slice + budget);
                while (! waitIsOver (w, blockAck))
                    co_yield waitAction (w.deadline);
                if (cancelled)
                {
                    co_yield fail (cancelledText);
                    co_return;
                }
                if (! blockAck)
                {
                    co_yield fail ("Could not write new firmware");
                    co_return;
                }
                // An answer 500 ms into this wait restarts the counter at 500 - 33 = 467; one
                // within the first slice restarts it at 0.
                counter = juce::jmax (0.0, now - w.start - slice);
            }

            // Moves only once the block is answered, unlike the reports made during sending.
            bytesWritten = juce::jmin (blockStart + blockSize, size);
            co_yield showProgress (blockStart + blockSize);
            Action written;
            written.kind = Action::Kind::bytesSent;
            written.sent = bytesWritten;
            written.total = size;
            co_yield written;
        }

        // Past the write: a close may now be accepted, and the reset still goes out.
        awaited = Awaited::nothing;
        phase = Phase::resetting;
        for (const auto w = beginWait (timing.gapMs); ! waitIsOver (w, false);)
            co_yield waitAction (w.deadline);
        co_yield status ("Resetting...");
        resetAck = false;
        restartNeeded = false;
        {
            const auto reset = makeResetPacket();
            co_yield send (makeLeadIn(), true);
            for (size_t i = 0; i + 1 < reset.size() && ! cancelled; ++i)
                co_yield send (packetNotes (reset, i), true);
            awaited = Awaited::reset;
            if (! cancelled)
                co_yield send (packetNotes (reset, reset.size() - 1), true);
        }
        // Running out of time is not a failure here, unlike in the earlier waits.
        for (const auto w = beginWait (budget); ! waitIsOver (w, resetAck || restartNeeded);)
            co_yield waitAction (w.deadline);
        if (cancelled)
        {
            co_yield fail (cancelledText);
            co_return;
        }

        // A boot loader that stays silent on reset has restarted already.
        if (restartNeeded && ! resetAck)
        {
            // Reported as a failure although every block was answered, so the driver receives the
            // text. A plain reset answer takes precedence over this.
            co_yield fail ("Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect");
            co_return;
        }

        connectAck = eraseAck = blockAck = resetAck = restartNeeded = false;
        awaited = Awaited::nothing;
        // A cancel now only shortens the gap; the result is still success.
        for (const auto w = beginWait (timing.gapMs); ! waitIsOver (w, false);)
            co_yield waitAction (w.deadline);
        phase = Phase::idle;
        // A default Action is finished with an ok result.
        co_yield Action {};
    }
} // namespace zelko
