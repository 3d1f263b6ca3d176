// Send Changes at Once: the coalescing on a simulated clock, and on the real one through the
// emulated K-Dorn with the MIDI trace.

#include "app/SendCoalescer.h"
#include "devices/VirtualDevices.h"
#include "midi/Messages.h"
#include "ports/MidiPorts.h"

#include "support/ScratchFolder.h"
#include "support/TraceReader.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (SendCoalescer, AFastScrollSendsAFewSpacedMessagesEndingOnTheLastState)
{
    // A selector scrolled through sixteen channels, a step every 3 ms.
    int state = 0;
    std::vector<std::pair<double, int>> sent;
    double now = 1000;
    SendCoalescer coalescer ([&] (const juce::String&) { sent.emplace_back (now, state); return juce::Result::ok(); },
                             [&now] { return now; });

    auto runTimersUntil = [&] (double until)
    {
        while (const auto due = coalescer.deadline())
        {
            if (*due > until)
                break;
            now = juce::jmax (now, *due);
            ASSERT_TRUE (coalescer.tick().wasOk());
        }
        now = until;
    };
    for (int channel = 1; channel <= 16; ++channel)
    {
        runTimersUntil (1000 + (channel - 1) * 3.0);
        state = channel;
        ASSERT_TRUE (coalescer.changed ("K-Dorn").wasOk());
    }
    runTimersUntil (2000);

    ASSERT_GE (sent.size(), 2u);
    EXPECT_LE (sent.size(), 4u); // 45 ms of scrolling: at most one message a 20 ms
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE (sent[i].first - sent[i - 1].first, SendCoalescer::defaultGapMs) << i;
    EXPECT_EQ (sent.front().second, 1); // the first change goes at once
    EXPECT_EQ (sent.back().second, 16);
    EXPECT_FALSE (coalescer.isWaiting());
    EXPECT_EQ (coalescer.sentCount(), (int) sent.size());
}

TEST (SendCoalescer, EachUnitHasItsOwnGapAndAFailureDropsWhatWaits)
{
    juce::StringArray sentTo;
    bool failing = false;
    double now = 0;
    SendCoalescer coalescer ([&] (const juce::String& port)
    {
        if (failing)
            return juce::Result::fail (port + ": device does not exist");
        sentTo.add (port);
        return juce::Result::ok();
    }, [&now] { return now; });
    auto at = [&now] (double t) { now = t; };

    ASSERT_TRUE (coalescer.changed ("K-Dorn").wasOk());
    at (5);
    ASSERT_TRUE (coalescer.changed ("K-Dorn").wasOk());
    ASSERT_TRUE (coalescer.changed ("K-Dorn").wasOk()); // still one waiting
    EXPECT_TRUE (coalescer.isWaiting());
    EXPECT_EQ (coalescer.deadline(), 20.0);
    at (19.9);
    EXPECT_TRUE (coalescer.tick().wasOk());
    EXPECT_EQ (sentTo.size(), 1);

    // A unit chosen anew gets the state at once; the old unit's wait is dropped.
    ASSERT_TRUE (coalescer.changed ("K-Dorn (2)").wasOk());
    EXPECT_EQ (sentTo, juce::StringArray ({ "K-Dorn", "K-Dorn (2)" }));
    EXPECT_FALSE (coalescer.isWaiting());

    at (25);
    ASSERT_TRUE (coalescer.changed ("K-Dorn (2)").wasOk());
    failing = true;
    at (40);
    const auto failed = coalescer.tick();
    EXPECT_EQ (failed.getErrorMessage(), "K-Dorn (2): device does not exist");
    EXPECT_FALSE (coalescer.isWaiting());
    at (100);
    EXPECT_EQ (coalescer.changed ("K-Dorn").getErrorMessage(), "K-Dorn: device does not exist");
    EXPECT_EQ (coalescer.sentCount(), 2);
}

// On the real clock, through the port layer to the emulated K-Dorn: the trace's times keep the
// gap, and the unit ends up with the last state.
TEST (SendCoalescer, TheTraceShowsEveryMessageAtLeastTheGapApart)
{
    ASSERT_TRUE (VirtualDevices::install().wasOk());
    const auto folder = makeScratchFolder ("coalescer");
    const auto traceFile = folder.getChildFile ("trace.txt");
    ASSERT_TRUE (MidiPorts::setTraceFile (traceFile));

    MappingMessage current {};
    auto makeState = [&current] (int channel)
    {
        const auto start = Messages::makeStart (5);
        std::copy (start.getRawData(), start.getRawData() + 40, current.begin());
        for (int s = 0; s < 8; ++s)
            current[(size_t) 6 + (size_t) s] = (std::uint8_t) (channel - 1);
    };
    auto output = MidiPorts::service().openOutput ("K-Dorn");
    ASSERT_NE (output, nullptr);
    auto clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    SendCoalescer coalescer ([&] (const juce::String&)
    {
        output->sendMessageNow (juce::MidiMessage (current.data(), (int) current.size()));
        return juce::Result::ok();
    }, clock);
    const double start = clock();
    for (int channel = 1; channel <= 16; ++channel)
    {
        makeState (channel);
        ASSERT_TRUE (coalescer.changed ("K-Dorn").wasOk());
        // A 2 ms step, with the timer's work between.
        while (clock() < start + channel * 2.0)
        {
            ASSERT_TRUE (coalescer.tick().wasOk());
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }
    const double scrolledMs = clock() - start;
    while (coalescer.isWaiting())
    {
        ASSERT_TRUE (coalescer.tick().wasOk());
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    output.reset();
    VirtualDevices::bus()->flush();
    MidiPorts::setTraceFile ({});

    const auto traced = readTrace (traceFile);
    ASSERT_GE (traced.size(), 2u);
    EXPECT_LE (traced.size(), 2u + (size_t) (scrolledMs / SendCoalescer::defaultGapMs)) << scrolledMs << " ms of scrolling";
    for (size_t i = 1; i < traced.size(); ++i)
        EXPECT_GE ((traced[i].seconds - traced[i - 1].seconds) * 1000.0, SendCoalescer::defaultGapMs - 0.002) << i; // µs in the trace
    EXPECT_EQ ((int) traced.size(), coalescer.sentCount());
    EXPECT_EQ (VirtualDevices::kdorn()->lastMapping (5), current); // the last state, channel 16
    EXPECT_EQ (current[6], 15);
    VirtualDevices::uninstall();
    folder.deleteRecursively();
}
