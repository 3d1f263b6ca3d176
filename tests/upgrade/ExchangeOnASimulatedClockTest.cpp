// The exchange's timing rules, exactly, in milliseconds of test time: the protocol core runs on a
// clock of the test's own, against a boot loader that answers by script.

#include "upgrade/BootLoaderExchange.h"
#include "upgrade/BootLoaderMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace
{
    using Exchange = zelko::BootLoaderExchange;
    using Action = Exchange::Action;
    using Phase = Exchange::Phase;

    constexpr double slice = 33, budget = 180 * 33, gap = 18;
    const juce::String restartText = "Your firmware has been upgraded! Power off your unit and wait for 5 seconds, then turn back on for changes to take effect";

    // Messages of a two-block exchange: connect 1-18 (lead-in first), erase 19-36, block 0 37-566,
    // block 1 567-1096, reset 1097-1114.
    constexpr int connectEnd = 18, eraseEnd = 36, block0End = 566, block1End = 1096, resetEnd = 1114;

    struct Answer
    {
        int note;
        double delayMs = 0;  // after the message that draws it
        int velocity = 0;
    };

    /** What a boot loader does: after the n-th message it receives, these answers. It counts, it
        does not decode: what it checks is the host's taking of answers and its clock. */
    using Script = std::map<int, std::vector<Answer>>;

    /** Answers every packet, `delayMs` after its last message. */
    Script answeringEverything (int blocks, double delayMs)
    {
        Script s { { connectEnd, { { 0x7F, delayMs } } }, { eraseEnd, { { 0x00, delayMs } } } };
        for (int b = 0; b < blocks; ++b)
            s[eraseEnd + 530 * (b + 1)] = { { 0x01, delayMs } };
        s[eraseEnd + 530 * blocks + 18] = { { 0x02, delayMs } };
        return s;
    }

    struct Sent
    {
        double atMs;
        std::vector<std::uint8_t> bytes;
    };

    struct Run
    {
        std::vector<Sent> sent;
        juce::StringArray statuses;
        std::vector<double> statusAtMs;
        std::map<int, double> answeredAtMs; // by the message that drew the answer
        juce::Result result = juce::Result::ok();
        double endMs = 0;
        std::vector<double> progress;
        std::uint64_t bytesWritten = 0, lastBytesSent = 0, bytesTotal = 0;
        std::int64_t pauses = 0;
        std::optional<bool> cancelAccepted;
        Phase phaseAtCancel = Phase::idle;
    };

    /** Runs an exchange to its end on the test's clock, trying to cancel it at `cancelAtMs`. */
    Run runOnTheClock (Exchange& exchange, const Script& script, std::optional<double> cancelAtMs = {})
    {
        Run run;
        double now = 0;
        std::multimap<double, std::pair<int, Answer>> due; // arrival -> (drawn by, answer)

        auto deliverUntil = [&] (double t)
        {
            while (! due.empty() && due.begin()->first <= t)
            {
                const auto [drawnBy, answer] = due.begin()->second;
                exchange.take (juce::MidiMessage (zelko::answerStatus, answer.note, answer.velocity));
                run.answeredAtMs.emplace (drawnBy, due.begin()->first);
                due.erase (due.begin());
            }
        };

        for (int steps = 0; steps < 1000000; ++steps)
        {
            deliverUntil (now);
            if (cancelAtMs && ! run.cancelAccepted && now >= *cancelAtMs)
            {
                run.phaseAtCancel = exchange.getPhase();
                run.cancelAccepted = exchange.tryCancel();
            }
            const auto action = exchange.next (now);
            switch (action.kind)
            {
                case Action::Kind::send:
                {
                    const auto* d = action.message.getRawData();
                    run.sent.push_back ({ now, { d, d + action.message.getRawDataSize() } });
                    const auto drawn = script.find ((int) run.sent.size());
                    if (drawn != script.end())
                        for (const auto& answer : drawn->second)
                            due.emplace (now + answer.delayMs, std::make_pair ((int) run.sent.size(), answer));
                    break;
                }
                case Action::Kind::wait:
                {
                    // Time runs to the deadline, the next answer or the cancel, whichever comes first.
                    EXPECT_GE (action.untilMs, now);
                    double until = action.untilMs;
                    if (! due.empty())
                        until = std::min (until, std::max (now, due.begin()->first));
                    if (cancelAtMs && ! run.cancelAccepted)
                        until = std::min (until, std::max (now, *cancelAtMs));
                    now = until;
                    break;
                }
                case Action::Kind::status:
                    run.statuses.add (action.text);
                    run.statusAtMs.push_back (now);
                    break;
                case Action::Kind::progress:
                    run.progress.push_back (action.progress);
                    break;
                case Action::Kind::bytesSent:
                    run.lastBytesSent = action.sent;
                    run.bytesTotal = action.total;
                    break;
                case Action::Kind::finished:
                    run.result = action.result;
                    run.endMs = now;
                    run.bytesWritten = exchange.getBytesWritten();
                    run.pauses = exchange.getPauseCount();
                    return run;
            }
        }
        ADD_FAILURE() << "the exchange never ended";
        return run;
    }

    std::vector<std::uint8_t> image (size_t size)
    {
        std::vector<std::uint8_t> bytes (size + zelko::blockSize, 0);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (std::uint8_t) (i * 7 + 3);
        return bytes;
    }

    Exchange::Timing realTiming() { return {}; }

    /** An exchange of `size` bytes for the K-Dorn with the real timing. */
    struct Flash
    {
        explicit Flash (size_t size, bool paced = true, Exchange::Timing timing = realTiming())
            : bytes (image (size)), exchange (81, bytes.data(), size, paced, timing)
        {
        }

        std::vector<std::uint8_t> bytes;
        Exchange exchange;
    };

    bool isLeadIn (const Sent& s) { return s.bytes == std::vector<std::uint8_t> { 0x8F, 0x7F, 0x7F }; }
} // namespace

// The lead-in of connect is not counted; every other message is, from 1, and each odd one is
// followed by exactly one pause of 1 ms: pairs leave together, a millisecond apart. Between the
// packets: 18 ms after the connect's and the erase's answers, none between blocks, 18 ms after the
// last block's answer and after the reset's.
TEST (ExchangeClock, PacedMessagesAndTheGapsBetweenPackets)
{
    constexpr double answerDelay = 3;
    Flash flash (1024);
    const auto run = runOnTheClock (flash.exchange, answeringEverything (2, answerDelay));
    ASSERT_TRUE (run.result.wasOk()) << run.result.getErrorMessage();
    ASSERT_EQ ((int) run.sent.size(), resetEnd);

    const int counted = resetEnd - 1;
    EXPECT_EQ (run.pauses, (counted + 1) / 2);

    // Message n + 1 leaves after message n: at once within a pair, one pause later between pairs,
    // and after the answer and the packet's gap where a packet ended.
    const std::map<int, double> packetStarts {
        { connectEnd + 1, run.answeredAtMs.at (connectEnd) + gap },
        { eraseEnd + 1, run.answeredAtMs.at (eraseEnd) + gap },
        { block0End + 1, run.answeredAtMs.at (block0End) },
        { block1End + 1, run.answeredAtMs.at (block1End) + gap },
    };
    for (int n = 2; n <= resetEnd; ++n)
    {
        const double gapBefore = run.sent[(size_t) n - 1].atMs - run.sent[(size_t) n - 2].atMs;
        const auto start = packetStarts.find (n);
        if (start != packetStarts.end())
            EXPECT_EQ (run.sent[(size_t) n - 1].atMs, start->second) << "message " << n;
        else if (n == 2)
            EXPECT_EQ (gapBefore, 0) << "the connect's lead-in is not counted";
        else
            EXPECT_EQ (gapBefore, (n - 1) % 2 == 0 ? 1.0 : 0.0) << "message " << n;
    }

    // Each answer arrives 3 ms after its packet's last message, whose pause has ended by then.
    EXPECT_EQ (run.answeredAtMs.at (connectEnd), run.sent[connectEnd - 1].atMs + answerDelay);
    EXPECT_EQ (run.endMs, run.answeredAtMs.at (resetEnd) + gap);
    EXPECT_EQ (run.statuses, juce::StringArray ({ "Connecting...", "Erasing...", "Installing...", "Resetting..." }));
    EXPECT_EQ (run.statusAtMs[1], run.answeredAtMs.at (connectEnd) + gap);
    EXPECT_EQ (run.statusAtMs[2], run.answeredAtMs.at (eraseEnd) + gap);
    EXPECT_EQ (run.bytesWritten, 1024u);
    EXPECT_EQ (flash.exchange.getMinPauseGapMs(), 1.0);
}

// The largest image, in test time: every block in order with its number, its bytes (the last one
// padded with zeros) and its checksum, and the bar through each block. The emulated boot loader
// takes this size on the real clock once, through lumo (tests/cli).
TEST (ExchangeClock, TheLargestImageGoesOutBlockByBlock)
{
    constexpr size_t size = zelko::maxProgramSize, blocks = (size + 511) / 512;
    Flash flash (size);
    const auto run = runOnTheClock (flash.exchange, answeringEverything ((int) blocks, 3));
    ASSERT_TRUE (run.result.wasOk()) << run.result.getErrorMessage();
    EXPECT_EQ (run.bytesWritten, size);
    EXPECT_EQ (run.lastBytesSent, size);
    EXPECT_EQ (run.bytesTotal, size);
    EXPECT_EQ (run.statuses, juce::StringArray ({ "Connecting...", "Erasing...", "Installing...", "Resetting..." }));

    // The packets' bytes, read back from the nibble notes: connect, erase, the blocks, reset.
    std::vector<std::uint8_t> wire;
    for (const auto& m : run.sent)
        if (! isLeadIn (m))
        {
            ASSERT_EQ (m.bytes.size(), 3u);
            ASSERT_EQ (m.bytes[0], 0x9F);
            wire.push_back ((std::uint8_t) (m.bytes[1] << 4 | m.bytes[2]));
        }
    ASSERT_EQ (wire.size(), 17 + 17 + blocks * 530 + 17);
    for (size_t b = 0; b < blocks; ++b)
    {
        SCOPED_TRACE ((int) b);
        const auto* packet = wire.data() + 34 + b * 530;
        EXPECT_EQ (packet[14], 0x01);
        EXPECT_EQ (packet[15], b);
        for (size_t i = 0; i < 512; ++i)
            ASSERT_EQ (packet[17 + i], b * 512 + i < size ? flash.bytes[b * 512 + i] : 0) << "byte " << i;
        std::uint8_t sum = 0;
        for (size_t i = 0; i < 529; ++i)
            sum = (std::uint8_t) (sum + packet[i]);
        EXPECT_EQ (packet[529], sum);
    }
    EXPECT_EQ (wire[34 + blocks * 530 + 14], 0x02);

    // Every 64 bytes sent, then the block's answer; the last step short of a full bar.
    ASSERT_EQ (run.progress.size(), 3u + blocks * (8u + 1u));
    EXPECT_DOUBLE_EQ (run.progress.front(), 0.8);
    EXPECT_DOUBLE_EQ (run.progress.back(), 0.8 + 0.2 * 63488.0 / 63490.0);
    EXPECT_TRUE (std::is_sorted (run.progress.begin(), run.progress.end()));
    EXPECT_EQ (flash.exchange.getMinPauseGapMs(), 1.0);
}

TEST (ExchangeClock, UnpacedEveryPacketLeavesAtOnce)
{
    Flash flash (600, false);
    const auto run = runOnTheClock (flash.exchange, answeringEverything (2, 5));
    ASSERT_TRUE (run.result.wasOk());
    EXPECT_EQ (run.pauses, 0);
    EXPECT_EQ (run.sent[connectEnd - 1].atMs, 0);
    EXPECT_EQ (run.sent[eraseEnd - 1].atMs, run.sent[eraseEnd - 18].atMs);
    EXPECT_EQ (run.sent[block0End - 1].atMs, run.sent[eraseEnd].atMs);
    EXPECT_EQ (run.sent[eraseEnd].atMs, 5 + gap + 5 + gap);
}

// Each wait fails with its text exactly when its 180 slices of 33 ms have passed, counted from the
// end of its packet's last pause; a silent reset counts as success at the same moment plus the gap.
TEST (ExchangeClock, EveryFailureTextAtItsBudgetsEnd)
{
    const struct
    {
        const char* what;
        Script script;
        int lastMessage;
        juce::String result;
        double afterBudget;
        const char* lastStatus;
    } cases[] = {
        { "silent connect", {}, connectEnd, "Could not connect to hardware", 0, "Connecting..." },
        { "silent erase", { { connectEnd, { { 0x7F } } } }, eraseEnd, "Could not erase existing firmware", 0, "Erasing..." },
        { "silent reset", answeringEverything (1, 0), 566 + 18, {}, gap, "Resetting..." },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.what);
        c.script.erase (c.lastMessage);
        Flash flash (512);
        const auto run = runOnTheClock (flash.exchange, c.script);
        EXPECT_EQ (run.result.getErrorMessage(), c.result);
        EXPECT_EQ (run.statuses[run.statuses.size() - 1], c.lastStatus);
        ASSERT_EQ ((int) run.sent.size(), c.lastMessage);
        // The last message is odd-counted in each packet, so its pause of 1 ms comes first.
        EXPECT_EQ (run.endMs, run.sent.back().atMs + 1 + budget + c.afterBudget);
    }
}

TEST (ExchangeClock, RestartNeededIsTakenOnlyDuringTheResetWait)
{
    // Velocity 0x7F says "restart needed" whatever the note; before the reset it is not awaited.
    auto script = answeringEverything (1, 2);
    script[connectEnd].push_back ({ 0x7F, 1, 0x7F });
    script[566 + 18] = { { 0x02, 40, 0x7F } };
    Flash flash (512);
    const auto run = runOnTheClock (flash.exchange, script);
    EXPECT_EQ (run.result.getErrorMessage(), restartText);
    EXPECT_EQ (run.endMs, run.answeredAtMs.at (566 + 18));
    EXPECT_EQ (run.bytesWritten, 512u);
}

// The block waits carry the erase's wait on: a block wait lasts until the counter reaches 179
// slices, then, after the slice that noticed, a whole budget of 180 more. An answer in that second
// wait leaves the counter at what it took less one slice.
TEST (ExchangeClock, BlockWaitsCarryTheCounterOfTheEraseOn)
{
    // Times are from the start of each wait, which is 1 ms (a pause) after the packet's last message.
    constexpr double eraseWaited = 1000;
    const double counterLimit = 179 * slice;
    const struct
    {
        const char* what;
        double block0Waited; // < 0: no answer
        double block1Left;   // what block 1's first wait has left of the counter
    } cases[] = {
        { "block 0 silent", -1, 0 },
        { "block 0 answered within the carried counter", 4900, counterLimit - eraseWaited - 4900 },
        // The counter runs out after 4907 ms; an answer 100 ms into the further wait leaves it at 100 - 33.
        { "block 0 answered in its further wait", counterLimit - eraseWaited + 100, counterLimit - (100 - slice) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Script script { { connectEnd, { { 0x7F } } }, { eraseEnd, { { 0x00, 1 + eraseWaited } } } };
        if (c.block0Waited >= 0)
            script[block0End] = { { 0x01, 1 + c.block0Waited } };
        Flash flash (1024);
        const auto run = runOnTheClock (flash.exchange, script);
        EXPECT_EQ (run.result.getErrorMessage(), "Could not write new firmware");

        if (c.block0Waited < 0)
        {
            EXPECT_EQ (run.bytesWritten, 0u);
            EXPECT_EQ (run.endMs, run.sent[block0End - 1].atMs + 1 + (counterLimit - eraseWaited) + slice + budget);
        }
        else
        {
            EXPECT_EQ (run.bytesWritten, 512u);
            ASSERT_EQ ((int) run.sent.size(), block1End);
            EXPECT_EQ (run.sent[block0End].atMs, run.answeredAtMs.at (block0End));
            EXPECT_EQ (run.endMs, run.sent[block1End - 1].atMs + 1 + c.block1Left + slice + budget);
        }
    }
}

// An answer is taken only in its own phase and only once its packet has gone out whole.
TEST (ExchangeClock, AnswersOfAnotherPhaseAreNotTaken)
{
    const struct
    {
        const char* what;
        Script script;
        const char* result;
        std::uint64_t bytesWritten;
    } cases[] = {
        { "an erase answer along with the connect's", { { connectEnd, { { 0x7F }, { 0x00 } } } }, "Could not erase existing firmware", 0 },
        { "a late connect answer during the erase", { { connectEnd, { { 0x7F } } }, { eraseEnd, { { 0x7F } } } }, "Could not erase existing firmware", 0 },
        { "block 0's answer again while block 1 is sent",
          { { connectEnd, { { 0x7F } } }, { eraseEnd, { { 0x00 } } }, { block0End, { { 0x01 } } }, { block0End + 100, { { 0x01 } } } },
          "Could not write new firmware", 512 },
        { "a connect answer before the packet's last message", { { connectEnd - 1, { { 0x7F } } } }, "Could not connect to hardware", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Flash flash (1024);
        const auto run = runOnTheClock (flash.exchange, c.script);
        EXPECT_EQ (run.result.getErrorMessage(), c.result);
        EXPECT_EQ (run.bytesWritten, c.bytesWritten);
    }
}

// A cancel is accepted or refused in one step with the phase: once accepted, the running wait ends
// at once and no erase or block packet leaves; refused while the boot loader is erased or written.
TEST (ExchangeClock, CancelIsRefusedDuringEraseAndWriteAndEndsAWaitAtOnce)
{
    // Every answer 200 ms after its packet: connect's at 208, erase's at 435, the blocks' about
    // 465 ms apart, the reset's at about 2540.
    const struct
    {
        double atMs;
        Phase phase;
        bool accepted;
    } cases[] = {
        { 100, Phase::connecting, true },
        { 300, Phase::erasing, false },
        { 1000, Phase::writing, false },
        { 2400, Phase::resetting, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.atMs);
        Flash flash (4 * 512);
        const auto run = runOnTheClock (flash.exchange, answeringEverything (4, 200), c.atMs);

        ASSERT_TRUE (run.cancelAccepted.has_value());
        EXPECT_EQ (run.phaseAtCancel, c.phase);
        EXPECT_EQ (*run.cancelAccepted, c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ (run.result.getErrorMessage(), "Cancelled");
            EXPECT_EQ (run.endMs, c.atMs) << "the wait ended at once";
            if (c.phase == Phase::connecting)
            {
                EXPECT_EQ ((int) run.sent.size(), connectEnd) << "nothing after the connect";
            }
            EXPECT_EQ (run.bytesWritten, c.phase == Phase::connecting ? 0u : 2048u);
        }
        else
        {
            EXPECT_TRUE (run.result.wasOk()) << run.result.getErrorMessage();
            EXPECT_EQ (run.bytesWritten, 2048u);
        }
    }
}

TEST (ExchangeClock, ImagesOfWrongSizeEndBeforeAnythingIsSent)
{
    for (size_t size : { (size_t) 0, (size_t) 511, (size_t) 63488 })
    {
        SCOPED_TRACE ((int) size);
        Flash flash (size);
        const auto run = runOnTheClock (flash.exchange, answeringEverything (1, 1));
        EXPECT_EQ (run.result.getErrorMessage(), "Firmware Error!");
        EXPECT_TRUE (run.sent.empty());
        EXPECT_TRUE (run.statuses.isEmpty());
    }
}

// The slice and the budget of the table are what every wait counts in: a shorter slice scales
// every wait, the gaps and pauses stay.
TEST (ExchangeClock, TheTimingTableDrivesEveryWait)
{
    Exchange::Timing timing;
    timing.sliceMs = 2;
    Flash flash (512, true, timing);
    const auto run = runOnTheClock (flash.exchange, {});
    EXPECT_EQ (run.result.getErrorMessage(), "Could not connect to hardware");
    EXPECT_EQ (run.endMs, run.sent.back().atMs + 1 + 180 * 2);
    EXPECT_TRUE (isLeadIn (run.sent.front()));
}
