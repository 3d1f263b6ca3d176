#pragma once

#include "MonitorWords.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

/** What the MIDI monitor holds: the messages from the MIDI thread, taken without waiting on the
    reader (a short lock around a slot of a fixed ring), and the lines made of them on the reader's
    thread (the message thread, on a timer; lumo's own loop). It keeps the last `maxLines` lines;
    messages that find the ring full are counted, and a line says how many were dropped. */
class MonitorStore
{
public:
    static constexpr size_t maxLines = 10000;
    static constexpr size_t ringSize = 8192;

    enum class Direction { in, out };

    struct Line
    {
        double seconds = 0;           ///< since the store was made
        Direction direction = Direction::in;
        juce::String port;
        MonitorWords::Words words;
        std::vector<std::uint8_t> bytes;
        bool note = false;            ///< the monitor's own (dropped, paused): no message

        bool isNote() const { return note; }

        /** Tab-separated: seconds, IN or OUT, port, the message (with what a System Exclusive
            message is), the button ("button 3") or nothing; with `withHex` the bytes last. */
        juce::String text (bool withHex) const;
    };

    MonitorStore();

    /** Any thread. `seconds` < 0 takes the time now. */
    void push (Direction, const juce::String& port, const std::uint8_t* data, int size, double seconds = -1);
    void push (Direction d, const juce::String& port, const juce::MidiMessage& m) { push (d, port, m.getRawData(), m.getRawDataSize()); }

    /** The reader's thread from here on. Turns what came into lines; returns how many were added. */
    int drain();

    /** The buttons of this mode are named; null names none. */
    void setShown (const Presses::Assignment* assignment);

    /** While paused, messages are counted, not shown; resuming says how many came meanwhile. */
    void setPaused (bool paused);
    bool isPaused() const { return paused; }

    void clear();

    size_t size() const { return lines.size(); }
    const Line& operator[] (size_t i) const { return lines[i]; }
    /** Lines ever added, so that a view can follow its rows as old lines go. */
    std::uint64_t linesAdded() const { return added; }

    /** The lines at `rows`, in their order, one a line. */
    juce::String copy (const std::vector<size_t>& rows, bool withHex) const;
    /** Every line, as `copy` gives them; a file that cannot be written fails with the reason. */
    juce::Result save (const juce::File& file, bool withHex) const;

    /** Messages taken (shown or not) and dropped for a full ring, since the start or the last clear. */
    std::uint64_t messagesTaken() const { return taken; }
    std::uint64_t messagesDropped() const { return dropped; }

    double secondsNow() const;

private:
    struct Slot
    {
        double seconds = 0;
        Direction direction = Direction::in;
        juce::String port;
        // A press fits the first; only longer messages allocate.
        std::array<std::uint8_t, 8> small {};
        std::vector<std::uint8_t> large;
        int size = 0;

        const std::uint8_t* data() const { return size <= (int) small.size() ? small.data() : large.data(); }
    };

    void addLine (Line line);
    void addNote (const juce::String& text, double seconds);

    const double startMs;

    // The writers' side.
    std::mutex ringLock;
    std::vector<Slot> ring;
    size_t head = 0, count = 0;
    std::uint64_t pendingDrops = 0;

    // The reader's side.
    std::vector<Slot> batch;
    std::deque<Line> lines;
    std::uint64_t added = 0, taken = 0, dropped = 0, whilePaused = 0;
    bool paused = false, hasShown = false;
    Presses::Assignment shown;
    MonitorWords::PacketAssembler packetsIn, packetsOut;
};
