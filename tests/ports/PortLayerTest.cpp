#include "ports/UsbNames.h"
#include "ports/VirtualBus.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace
{
    /** Collects what an input delivers, with the thread it arrived on. */
    struct Collector : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            // Signalled before the sleep and before the note is stored, so a test can act while
            // this callback is still running.
            deliveryStarted.signal();
            if (slowMs > 0)
                juce::Thread::sleep (slowMs);
            // Taken only after the sleep, so that received() is not held up for the length of a
            // slow delivery.
            const std::lock_guard<std::mutex> lock (mutex);
            notes.push_back (m.getRawData()[1]);
            // Once true it stays true, so a single delivery on the message thread is enough to
            // show up.
            onMessageThread = onMessageThread || juce::MessageManager::getInstance()->isThisTheMessageThread();
            threads.insert (std::this_thread::get_id());
        }

        std::vector<int> received()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return notes;
        }

        /** Waits, with a deadline generous enough for a loaded machine, until `count` arrived. */
        std::vector<int> waitFor (size_t count)
        {
            // On a timeout the caller gets what has arrived so far, and its comparison fails with
            // those notes instead of hanging.
            const auto deadline = juce::Time::getMillisecondCounter() + 20000;
            while (received().size() < count && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);
            return received();
        }

        juce::WaitableEvent deliveryStarted;

        // Read without the lock on the delivering thread, so it must be set before the input
        // starts.
        int slowMs = 0;
        std::mutex mutex;
        std::vector<int> notes;
        bool onMessageThread = false;
        std::set<std::thread::id> threads;
    };

    juce::MidiMessage note (int n) { return juce::MidiMessage::noteOn (1, n, (juce::uint8) 100); }
} // namespace

TEST (VirtualBus, ListsPortsInAttachOrderAndHonoursDirections)
{
    MidiPorts::VirtualBus bus;
    bus.attach ("B", {});
    bus.attach ("A", {}, true, false);
    bus.attach ("C", {}, false, true);
    bus.attach ("B", {});

    // The two flags stand for output and input: "A" is listed only as an output, "C" only as an
    // input. Attaching "B" twice makes two ports, not one replaced.
    EXPECT_EQ (bus.getOutputNames(), juce::StringArray ({ "B", "A", "B" }));
    EXPECT_EQ (bus.getInputNames(), juce::StringArray ({ "B", "C", "B" }));
    // Three outputs have the indices 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ (bus.openOutput (3), nullptr);
    EXPECT_EQ (bus.openInput (-1, nullptr), nullptr);
    // Names are matched with their case, so "b" does not find "B".
    EXPECT_EQ (static_cast<MidiPorts::Service&> (bus).openOutput (juce::String ("b")), nullptr);
}

TEST (VirtualBus, DeliversToTheDeviceOnTheSendersThreadAndToTheProgramOnItsOwn)
{
    MidiPorts::VirtualBus bus;
    std::vector<int> atDevice;
    const int id = bus.attach ("Dev", [&] (const juce::MidiMessage& m) { atDevice.push_back (m.getRawData()[1]); });

    // The handler has run by the time the send returns, so the vector needs neither lock nor wait.
    bus.openOutput (0)->sendMessageNow (note (60));
    EXPECT_EQ (atDevice, std::vector<int> { 60 });

    Collector collector;
    auto in = bus.openInput (0, &collector);
    bus.sendToProgram (id, note (1)); // not started yet: dropped
    // Without this flush the first note could still be queued when the input starts, and might
    // then be delivered.
    bus.flush();
    in->start();
    bus.sendToProgram (id, note (2));
    bus.flush();

    EXPECT_EQ (collector.received(), std::vector<int> { 2 });
    EXPECT_FALSE (collector.onMessageThread);
    // Delivery must come from a thread other than the sender's; after the flush the set can be
    // read without the lock.
    EXPECT_EQ (collector.threads.count (std::this_thread::get_id()), 0u);
}

TEST (VirtualBus, DelayedMessagesArriveInTimeOrderAndEqualDelaysKeepTheirOrder)
{
    // The order below holds only if the sends take less than the smallest gap between the
    // delays; a loaded machine may stall the sender that long, so such a round is run again.
    constexpr int gapMs = 200;
    for (int round = 0; round < 5; ++round)
    {
        MidiPorts::VirtualBus bus;
        const int id = bus.attach ("Dev", {});
        Collector collector;
        // Declared after the collector and so destroyed before it, which closes the input while
        // its callback target still exists.
        auto in = bus.openInput (0, &collector);
        in->start();

        // Sent in the order 3, 1, 10 to 19, 0 with delays of 600, 200, 400 and 0 ms, so sending
        // order and due order differ. The ten equal delays show that ties keep their sending
        // order.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        bus.sendToProgram (id, note (3), 3 * gapMs);
        bus.sendToProgram (id, note (1), gapMs);
        for (int n = 10; n < 20; ++n)
            bus.sendToProgram (id, note (n), 2 * gapMs);
        bus.sendToProgram (id, note (0));
        // Note 1 is due 200 ms after its own send. If note 0 is sent later than that, it may
        // rightly arrive second, and the round proves nothing.
        if (juce::Time::getMillisecondCounterHiRes() - start >= gapMs)
        {
            bus.flush();
            continue;
        }

        // 13 is the ten equal notes plus 0, 1 and 3.
        EXPECT_EQ (collector.waitFor (13), (std::vector<int> { 0, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 3 }));
        return;
    }
    // A stalled sender says nothing about the bus, so this is a skip and not a failure.
    GTEST_SKIP() << "the sender was stalled in every round";
}

TEST (VirtualBus, DetachingWhilePortsAreOpenSilencesThem)
{
    MidiPorts::VirtualBus bus;
    int atDevice = 0;
    const int id = bus.attach ("Dev", [&] (const juce::MidiMessage&) { ++atDevice; });
    auto out = bus.openOutput (0);
    Collector collector;
    auto in = bus.openInput (0, &collector);
    in->start();

    // Both ports were opened before this and outlive the device. Sending through them must do
    // nothing, and the output still knows its name.
    bus.detach (id);
    out->sendMessageNow (note (1));
    bus.sendToProgram (id, note (2));
    bus.flush();

    EXPECT_EQ (atDevice, 0);
    EXPECT_TRUE (collector.received().empty());
    EXPECT_TRUE (bus.getOutputNames().isEmpty());
    EXPECT_EQ (out->getName(), "Dev");
}

// As the USB driver numbers cards: a unit plugged in takes the lowest free one, so the identifier
// of a unit that left (a K-Dorn restarting) is the next one's, its boot loader's or another unit's.
TEST (VirtualBus, AnAttachingDeviceTakesTheIdentifierOfOneThatLeftAndAnOldPortStaysDead)
{
    MidiPorts::VirtualBus bus;
    int atFirst = 0, atThird = 0;
    const int first = bus.attach ("K-Dorn", [&] (const juce::MidiMessage&) { ++atFirst; });
    bus.attach ("K-Dorn", {});
    auto ids = [&]
    {
        juce::StringArray list;
        for (const auto& p : bus.getOutputs())
            list.add (p.name + " " + p.identifier + " " + p.unit);
        return list.joinIntoString (", ");
    };
    EXPECT_EQ (ids(), "K-Dorn 20-0 20, K-Dorn 24-0 24");

    auto old = bus.openOutput (0);
    bus.detach (first);
    bus.attach ("Zelko firmware upgrade", [&] (const juce::MidiMessage&) { ++atThird; });
    EXPECT_EQ (ids(), "K-Dorn 24-0 24, Zelko firmware upgrade 20-0 20");

    // The port opened before reaches neither the unit that left nor the one that took its place.
    old->sendMessageNow (note (1));
    EXPECT_EQ (atFirst + atThird, 0);
}

TEST (VirtualBus, ClosingAnInputWaitsForADeliveryInProgressAndDropsTheRest)
{
    MidiPorts::VirtualBus bus;
    const int id = bus.attach ("Dev", {});
    auto collector = std::make_unique<Collector>();
    // Five deliveries of 250 ms take at least 1250 ms, while the close comes during the first.
    collector->slowMs = 250; // long enough that the rest cannot all arrive before the close on a loaded machine
    auto in = bus.openInput (0, collector.get());
    in->start();

    for (int n = 0; n < 5; ++n)
        bus.sendToProgram (id, note (n));
    // The signal comes at the start of the callback, so the close below falls into its sleep.
    // Closing earlier could drop all five notes and leave nothing to wait for.
    ASSERT_TRUE (collector->deliveryStarted.wait (20000)); // the first delivery is under way

    in.reset(); // must not return while the callback runs
    const auto got = collector->received().size();
    collector.reset(); // a later delivery would now touch freed memory
    bus.flush();

    // The note is stored only after the sleep, so finding one right after the close shows that the
    // close waited for it. Fewer than five shows that the queued rest was dropped.
    EXPECT_GE (got, 1u);
    EXPECT_LT (got, 5u);
}

TEST (TraceFile, RecordsEachMessageInTheDocumentedFormat)
{
    auto bus = std::make_unique<MidiPorts::VirtualBus>();
    // The service takes ownership of the bus, but the test still needs it for attaching, sending
    // and flushing. The pointer is good only while this bus stays installed.
    auto* b = bus.get();
    const int id = b->attach ("K-Dorn", {});
    MidiPorts::install (std::move (bus));

    const auto scratch = makeScratchFolder ("lumo-trace");
    const auto file = scratch.getChildFile ("trace.txt");
    ASSERT_TRUE (MidiPorts::setTraceFile (file));

    Collector collector;
    auto in = MidiPorts::service().openInput (juce::String ("K-Dorn"), &collector);
    in->start();
    MidiPorts::service().openOutput (juce::String ("K-Dorn"))->sendMessageNow (juce::MidiMessage (0xF0, 0x7D, 0xF7));
    b->sendToProgram (id, juce::MidiMessage (0x9F, 0x0A, 0x00));
    // Closing an input drops what is still queued, so the flush has to come first or the IN line
    // could be missing.
    b->flush();
    in.reset();
    // An empty file ends the tracing, before the text is read back.
    MidiPorts::setTraceFile ({});

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2);

    // Time with six decimals, direction, quoted port name, then upper-case hex bytes with single
    // spaces between them and none at the end.
    const std::regex format (R"(^\d+\.\d{6} (OUT|IN) "K-Dorn" ([0-9A-F]{2} )*[0-9A-F]{2}$)");
    for (const auto& line : lines)
        EXPECT_TRUE (std::regex_match (line.toStdString(), format)) << line;
    EXPECT_TRUE (lines[0].endsWith (" OUT \"K-Dorn\" F0 7D F7"));
    EXPECT_TRUE (lines[1].endsWith (" IN \"K-Dorn\" 9F 0A 00"));

    // A trace file that cannot be created is reported by the return value.
    EXPECT_FALSE (MidiPorts::setTraceFile (juce::File ("/no/such/folder/trace.txt")));
    MidiPorts::install (nullptr);
    scratch.deleteRecursively();
}

TEST (SystemService, WithoutAMidiServiceListsNothingAndOpensNothing)
{
    auto system = MidiPorts::makeSystemService();
    const auto outs = system->getOutputNames();
    const auto ins = system->getInputNames();
    // The expectations below hold only on a machine without ports, so any port found ends the test
    // here.
    if (! outs.isEmpty() || ! ins.isEmpty())
        GTEST_SKIP() << "this machine has MIDI ports";

    Collector collector;
    EXPECT_EQ (system->openOutput (0), nullptr);
    EXPECT_EQ (system->openInput (0, &collector), nullptr);
    EXPECT_EQ (system->openOutput (juce::String ("K-Dorn")), nullptr);
}

namespace
{
    using Ports = std::vector<MidiPorts::Port>;

    juce::StringArray namesOf (const Ports& ports)
    {
        juce::StringArray names;
        for (const auto& p : ports)
            names.add (p.name);
        return names;
    }

    /** Names as shown for `outputs` and `inputs` ({ name, identifier, unit }). */
    std::pair<juce::StringArray, juce::StringArray> shown (MidiPorts::UnitNumbers& numbers, Ports outputs, Ports inputs)
    {
        numbers.name (outputs, inputs);
        return { namesOf (outputs), namesOf (inputs) };
    }
} // namespace

TEST (UnitNumbers, PortsOfOneNameAreNumberedInTheSystemsOrder)
{
    MidiPorts::UnitNumbers numbers;
    // Units known (ALSA clients): an input takes its own unit's number, wherever it is listed;
    // names differing in case stay apart; another name is numbered on its own.
    const auto [outs, ins] = shown (numbers,
                                    { { "K-Dorn", "20-0", "20" }, { "Synth", "21-0", "21" }, { "K-Dorn", "24-0", "24" },
                                      { "k-dorn", "25-0", "25" }, { "K-Dorn", "28-0", "28" } },
                                    { { "K-Dorn", "28-0", "28" }, { "K-Dorn", "20-0", "20" }, { "Pedal", "30-0", "30" } });
    // Clients 20, 24 and 28 get the numbers 1, 2 and 3, and the first is shown without one. The
    // input of client 28 is listed first and is still "(3)".
    EXPECT_EQ (outs, juce::StringArray ({ "K-Dorn", "Synth", "K-Dorn (2)", "k-dorn", "K-Dorn (3)" }));
    EXPECT_EQ (ins, juce::StringArray ({ "K-Dorn (3)", "K-Dorn", "Pedal" }));

    // Units unknown: the same place among ports of the name.
    const auto [outs2, ins2] = shown (numbers, { { "A", "", "" }, { "A", "", "" } }, { { "A", "", "" }, { "A", "", "" }, { "A", "", "" } });
    // A third input is numbered on, though there are only two outputs.
    EXPECT_EQ (outs2, juce::StringArray ({ "A", "A (2)" }));
    EXPECT_EQ (ins2, juce::StringArray ({ "A", "A (2)", "A (3)" }));

    // Without keeping, a unit that went frees its number at the next listing.
    const auto [outs3, ins3] = shown (numbers, { { "K-Dorn", "24-0", "24" }, { "K-Dorn", "28-0", "28" } }, {});
    // With client 20 gone, 24 moves from "(2)" to the plain name and 28 from "(3)" to "(2)".
    EXPECT_EQ (outs3, juce::StringArray ({ "K-Dorn", "K-Dorn (2)" }));
}

TEST (UnitNumbers, TheSystemsOwnNamesOfRepeatedPortsAreShownTheProgramsWay)
{
    // As each system lists two units of one name beside a port whose own name ends in a number:
    // WinMM's names come numbered by JUCE ("NAME-2"), ALSA's as they are, told apart by client.
   #if JUCE_WINDOWS
    const juce::Array<juce::MidiDeviceInfo> devices { { juce::MidiDeviceInfo ("K-Dorn", "\\\\?\\usb#1"), juce::MidiDeviceInfo ("Pad-3", "\\\\?\\usb#2"),
                                                        juce::MidiDeviceInfo ("K-Dorn-2", "\\\\?\\usb#3") } };
   #else
    const juce::Array<juce::MidiDeviceInfo> devices { { juce::MidiDeviceInfo ("K-Dorn", "20-0"), juce::MidiDeviceInfo ("Pad-3", "21-0"),
                                                        juce::MidiDeviceInfo ("K-Dorn", "24-0") } };
   #endif
    // "Pad-3" must stay whole: its number belongs to the name, as no other "Pad" is listed.
    auto outputs = MidiPorts::systemPorts (devices);
    auto inputs = outputs;
    MidiPorts::UnitNumbers().name (outputs, inputs);
    EXPECT_EQ (namesOf (outputs), juce::StringArray ({ "K-Dorn", "Pad-3", "K-Dorn (2)" }));
    EXPECT_EQ (namesOf (inputs), namesOf (outputs));
}

TEST (UnitNumbers, WhileKeptAUnitKeepsItsNameAndANewOneTakesTheLowestFreeNumber)
{
    // True makes a unit hold its number across listings, even while lower ones are free.
    MidiPorts::UnitNumbers numbers (true);
    auto unit = [] (int client) { return MidiPorts::Port { "K-Dorn", juce::String (client) + "-0", juce::String (client) }; };

    EXPECT_EQ (shown (numbers, { unit (20), unit (24) }, { unit (20), unit (24) }).first, juce::StringArray ({ "K-Dorn", "K-Dorn (2)" }));
    // A third plugged in, then the first unplugged: nobody is renamed.
    EXPECT_EQ (shown (numbers, { unit (20), unit (24), unit (31) }, {}).first, juce::StringArray ({ "K-Dorn", "K-Dorn (2)", "K-Dorn (3)" }));
    // Inputs are listed in reverse here to show that the number follows the unit and not the
    // place.
    EXPECT_EQ (shown (numbers, { unit (24), unit (31) }, { unit (31), unit (24) }),
               std::make_pair (juce::StringArray ({ "K-Dorn (2)", "K-Dorn (3)" }), juce::StringArray ({ "K-Dorn (3)", "K-Dorn (2)" })));
    // The next one takes the number left free; one listed before the others still does not take theirs.
    EXPECT_EQ (shown (numbers, { unit (40), unit (24), unit (31) }, {}).first, juce::StringArray ({ "K-Dorn", "K-Dorn (2)", "K-Dorn (3)" }));
    // Client 40 holds number 1 although it is now listed third; 41 finds 1 to 3 taken and gets 4.
    EXPECT_EQ (shown (numbers, { unit (24), unit (31), unit (40), unit (41) }, {}).first,
               juce::StringArray ({ "K-Dorn (2)", "K-Dorn (3)", "K-Dorn", "K-Dorn (4)" }));
}

TEST (UnitNumbers, TheServiceShowsOpensAndTracesUnitsByTheirShownNames)
{
    auto bus = std::make_unique<MidiPorts::VirtualBus>();
    auto* b = bus.get();
    std::atomic<int> toFirst { 0 }, toSecond { 0 };
    const int first = b->attach ("K-Dorn", [&] (const juce::MidiMessage&) { ++toFirst; });
    const int second = b->attach ("K-Dorn", [&] (const juce::MidiMessage&) { ++toSecond; });
    MidiPorts::install (std::move (bus));

    const auto scratch = makeScratchFolder ("lumo-unit-names");
    const auto file = scratch.getChildFile ("trace.txt");
    ASSERT_TRUE (MidiPorts::setTraceFile (file));

    auto& service = MidiPorts::service();
    EXPECT_EQ (service.getOutputNames(), juce::StringArray ({ "K-Dorn", "K-Dorn (2)" }));
    EXPECT_EQ (service.getInputNames(), juce::StringArray ({ "K-Dorn", "K-Dorn (2)" }));

    // The bus knows both units by the same name, so only the shown name can lead to the second
    // one.
    auto out = service.openOutput (juce::String ("K-Dorn (2)"));
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (out->getName(), "K-Dorn (2)");
    out->sendMessageNow (juce::MidiMessage (0xF0, 0x7D, 0xF7));
    // The counts can be compared at once because the device handler runs within the send.
    EXPECT_EQ (toFirst, 0);
    EXPECT_EQ (toSecond, 1);

    Collector fromFirst, fromSecond;
    auto in1 = service.openInput (juce::String ("K-Dorn"), &fromFirst);
    auto in2 = service.openInput (juce::String ("K-Dorn (2)"), &fromSecond);
    in1->start();
    in2->start();
    // Each unit sends its own note, so crossed inputs would show. The collectors are waited for
    // one by one, as nothing is assumed about the order between two inputs.
    b->sendToProgram (second, juce::MidiMessage (0x90, 0x0A, 0x40));
    b->sendToProgram (first, juce::MidiMessage (0x90, 0x0B, 0x40));
    EXPECT_EQ (fromSecond.waitFor (1), std::vector<int> { 0x0A });
    EXPECT_EQ (fromFirst.waitFor (1), std::vector<int> { 0x0B });
    b->flush();
    in1.reset();
    in2.reset();
    out.reset(); // the trace is written out once nothing holds it
    MidiPorts::setTraceFile ({});

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    // One OUT and two IN lines. The OUT comes first because it was sent before the inputs were
    // opened.
    EXPECT_TRUE (lines.size() == 3 && lines[0].endsWith (" OUT \"K-Dorn (2)\" F0 7D F7")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.joinIntoString ("\n").contains (" IN \"K-Dorn (2)\" 90 0A 40"));

    // lumo's way: the first unit unplugged, the second is the only one and plain "K-Dorn" again;
    // the editor's way: it stays "K-Dorn (2)".
    b->detach (first);
    EXPECT_EQ (service.getOutputNames(), juce::StringArray ({ "K-Dorn" }));
    // From here the remaining unit holds the plain name and the new one "(2)". When the former
    // goes, the latter keeps its number, where without keeping it would become plain.
    MidiPorts::keepUnitNumbers (true);
    const int third = b->attach ("K-Dorn", {});
    EXPECT_EQ (service.getOutputNames(), juce::StringArray ({ "K-Dorn", "K-Dorn (2)" }));
    b->detach (second);
    EXPECT_EQ (service.getOutputNames(), juce::StringArray ({ "K-Dorn (2)" }));
    b->detach (third);
    // Keeping and the installed service outlast this test unless they are put back, and would
    // alter the names seen by later ones.
    MidiPorts::keepUnitNumbers (false);
    MidiPorts::install (nullptr);
    scratch.deleteRecursively();
}

TEST (UsbNames, AreWhatTheClassDriverAndWineGiveAOnePortDevice)
{
    using namespace MidiPorts::UsbNames;
    EXPECT_EQ (client ("K-Dorn"), "K-Dorn");
    EXPECT_EQ (port (client ("K-Dorn")), "K-Dorn MIDI 1");
    EXPECT_EQ (port (client ("Zelko firmware upgrade")), "Zelko firmware upgrade MIDI 1");
    EXPECT_EQ (winmm ("K-Dorn", "K-Dorn MIDI 1"), "K-Dorn - K-Dorn MIDI 1");

    // The sequencer keeps 63 bytes of a name; a character is never cut in two.
    const auto longName = juce::String::repeatedString ("a", 61) + juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9");
    EXPECT_EQ (client (longName).getNumBytesAsUTF8(), 63u);
    EXPECT_TRUE (client (longName).endsWith (juce::String::fromUTF8 ("\xc3\xa9")));
    EXPECT_EQ (port (client (juce::String::repeatedString ("b", 60))).getNumBytesAsUTF8(), 63u);
}
