// Floods the MIDI monitor's store as the MIDI monitor window takes it: the emulated K-Dorn presses
// its buttons RATE times a second (1000 by default) for SECONDS (10), in LANGUAGE (en), its input's thread pushes
// each message into the store, and a timer on the message thread drains it every 20 ms and makes
// the text of the last 40 lines, what a window of the monitor paints. Prints:
//   monitor-rate               the presses asked for, a second
//   monitor-messages-sent      the messages the unit sent
//   monitor-messages-taken     the messages the store took, and
//   monitor-messages-dropped   those it had no room for (each said in a line of the monitor)
//   monitor-lines              the lines it holds at the end (10 000 at most)
//   monitor-longest-drain-ms   the longest one drain and its painting took on the message thread
//   gui-longest-stall-ms and the stall meter's other figures, as the flash bench prints them
//   machine-longest-wake-ms    the same probe against a thread that only waits in poll()

#include "StallMeter.h"

#include "app/MonitorStore.h"
#include "devices/VirtualDevices.h"
#include "language/Language.h"
#include "midi/Presses.h"
#include "ports/MidiPorts.h"

#include <cstdio>

namespace
{
    class Feed final : public juce::MidiInputCallback
    {
    public:
        explicit Feed (MonitorStore& s) : store (s) {}

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            store.push (MonitorStore::Direction::in, "K-Dorn", m);
            ++received;
        }

        std::atomic<int> received { 0 };

    private:
        MonitorStore& store;
    };

    class Drainer final : private juce::Timer
    {
    public:
        Drainer (MonitorStore& s, double runForMs) : store (s), endAt (Bench::nowMs() + runForMs) { startTimer (20); }
        ~Drainer() override { stopTimer(); }

        double longestMs = 0;
        size_t painted = 0;

    private:
        void timerCallback() override
        {
            const double start = Bench::nowMs();
            store.drain();
            for (size_t i = store.size() > 40 ? store.size() - 40 : 0; i < store.size(); ++i)
                painted += (size_t) store[i].text (false).length();
            longestMs = std::max (longestMs, Bench::nowMs() - start);
            if (start >= endAt)
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }

        MonitorStore& store;
        const double endAt;
    };
} // namespace

int main (int argc, char** argv)
{
    const int rate = argc > 1 ? juce::String (argv[1]).getIntValue() : 1000;
    const int seconds = argc > 2 ? juce::String (argv[2]).getIntValue() : 10;
    if (argc > 4 || rate < 1 || rate > 10000 || seconds < 1 || (double) rate * seconds > 100000)
    {
        std::fprintf (stderr, "usage: lumo_monitor_bench [RATE [SECONDS [LANGUAGE]]] (RATE 1 to 10000, 100 000 presses at most)\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // The lines in words of another language take a lookup per text.
    const auto language = Language::use (argc > 3 ? argv[3] : "en", "the command line");
    VirtualDevices::Setup setup;
    for (int i = 0; i < rate * seconds; ++i)
        setup.presses.push_back ({ 1, i % 8 + 1, 0.5 + (double) i / rate });
    if (VirtualDevices::install (setup).failed())
        return 1;

    MonitorStore store;
    const auto shown = Presses::ofImage();
    store.setShown (&shown);
    Feed feed (store);
    auto input = MidiPorts::service().openInput ("K-Dorn", &feed);
    if (input == nullptr)
        return 1;
    input->start();

    Bench::StallMeter stalls;
    Bench::WakeProbe machine;
    Drainer drainer (store, 1000.0 + seconds * 1000.0);
    stalls.begin();
    juce::MessageManager::getInstance()->runDispatchLoop();
    stalls.stopThread (2000);
    machine.stop();
    input.reset();
    store.drain();

    std::printf ("monitor-rate: %d\n", rate);
    std::printf ("monitor-language: %s\n", language.toRawUTF8());
    std::printf ("monitor-messages-sent: %d\n", feed.received.load());
    std::printf ("monitor-messages-taken: %llu\n", (unsigned long long) store.messagesTaken());
    std::printf ("monitor-messages-dropped: %llu\n", (unsigned long long) store.messagesDropped());
    std::printf ("monitor-lines: %zu\n", store.size());
    std::printf ("monitor-longest-drain-ms: %.2f\n", drainer.longestMs);
    std::printf ("gui-longest-stall-ms: %.1f\n", stalls.longest.load());
    std::printf ("gui-stalls-sampled: %d (still waiting after %d ms)\n", stalls.sampledInWait + stalls.sampledInWork,
                 Bench::StallMeter::sampleAfterMs);
    std::printf ("gui-stalls-in-its-wait: %d (in poll(), woken and not yet run)\n", stalls.sampledInWait);
    std::printf ("gui-longest-stall-at-work-ms: %.1f\n%s", stalls.longestInWork, stalls.longestInWorkStack.c_str());
    std::printf ("machine-longest-wake-ms: %.1f\n", machine.longest.load());

    VirtualDevices::uninstall();
    const bool whole = feed.received.load() == rate * seconds && store.messagesTaken() + store.messagesDropped() == (std::uint64_t) rate * seconds;
    if (! whole)
        std::fprintf (stderr, "the count does not add up: %d presses, %d received\n", rate * seconds, feed.received.load());
    return whole ? 0 : 1;
}
