#include "MonitorStore.h"

#include "SafeFile.h"

#include "language/Language.h"

MonitorStore::MonitorStore() : startMs (juce::Time::getMillisecondCounterHiRes()), ring (ringSize)
{
    batch.reserve (ringSize);
}

double MonitorStore::secondsNow() const
{
    return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
}

void MonitorStore::push (Direction direction, const juce::String& port, const std::uint8_t* data, int size, double seconds)
{
    // Everything that may allocate is done before the lock; under it, a few moves.
    Slot slot;
    slot.seconds = seconds >= 0 ? seconds : secondsNow();
    slot.direction = direction;
    slot.port = port;
    slot.size = data != nullptr ? juce::jmax (0, size) : 0;
    if (slot.size <= (int) slot.small.size())
        std::copy (data, data + slot.size, slot.small.begin());
    else
        slot.large.assign (data, data + slot.size);

    const std::lock_guard<std::mutex> lock (ringLock);
    if (count == ring.size())
    {
        // After everything in the ring: the drain says so at the end of what it takes.
        ++pendingDrops;
        return;
    }
    std::swap (ring[(head + count) % ring.size()], slot);
    ++count;
}

int MonitorStore::drain()
{
    std::uint64_t dropsAtEnd = 0;
    {
        const std::lock_guard<std::mutex> lock (ringLock);
        for (; count > 0; --count)
        {
            batch.push_back (std::move (ring[head]));
            ring[head] = {};
            head = (head + 1) % ring.size();
        }
        dropsAtEnd = pendingDrops;
        pendingDrops = 0;
    }

    const auto before = added;
    for (auto& slot : batch)
    {
        ++taken;
        const auto* data = slot.data();
        const int size = slot.size;
        auto& packets = slot.direction == Direction::in ? packetsIn : packetsOut;
        const auto packet = packets.take (data, size);
        if (paused)
        {
            ++whilePaused;
            continue;
        }
        Line line;
        line.seconds = slot.seconds;
        line.direction = slot.direction;
        line.port = slot.port;
        line.words = MonitorWords::describe (data, size, hasShown ? &shown : nullptr);
        if (packet.isNotEmpty())
            line.words.sysexKind = packet;
        line.bytes.assign (data, data + size);
        addLine (std::move (line));
    }
    batch.clear();
    if (dropsAtEnd > 0)
    {
        dropped += dropsAtEnd;
        addNote (Language::tr ("{n} messages dropped: they came faster than the monitor takes them",
                               { { "{n}", juce::String ((juce::int64) dropsAtEnd) } }), secondsNow());
    }
    return (int) (added - before);
}

void MonitorStore::addLine (Line line)
{
    lines.push_back (std::move (line));
    ++added;
    while (lines.size() > maxLines)
        lines.pop_front();
}

void MonitorStore::addNote (const juce::String& text, double seconds)
{
    Line note;
    note.seconds = seconds;
    note.words.message = text;
    note.note = true;
    addLine (std::move (note));
}

void MonitorStore::setShown (const Presses::Assignment* assignment)
{
    hasShown = assignment != nullptr;
    if (hasShown)
        shown = *assignment;
}

void MonitorStore::setPaused (bool p)
{
    if (p == paused)
        return;
    paused = p;
    if (! paused && whilePaused > 0)
        addNote (Language::tr ("{n} messages came while paused", { { "{n}", juce::String ((juce::int64) whilePaused) } }), secondsNow());
    whilePaused = 0;
}

void MonitorStore::clear()
{
    lines.clear();
    taken = dropped = whilePaused = 0;
}

juce::String MonitorStore::Line::text (bool withHex) const
{
    juce::String t;
    t << juce::String (seconds, 3) << "\t" << (isNote() ? "" : direction == Direction::in ? "IN" : "OUT") << "\t" << port << "\t"
      << words.message;
    if (words.sysexKind.isNotEmpty())
        t << ": " << words.sysexKind;
    t << "\t";
    if (words.button)
        t << Language::tr ("button {n}", { { "{n}", juce::String (*words.button) } });
    if (withHex)
        t << "\t" << MonitorWords::hex (bytes.data(), (int) bytes.size());
    return t;
}

juce::String MonitorStore::copy (const std::vector<size_t>& rows, bool withHex) const
{
    juce::String text;
    for (const auto r : rows)
        if (r < lines.size())
            text << lines[r].text (withHex) << "\n";
    return text;
}

juce::Result MonitorStore::save (const juce::File& file, bool withHex) const
{
    juce::MemoryOutputStream out;
    for (const auto& line : lines)
        out << line.text (withHex) << "\n";
    if (SafeFile::replace (file, out.getData(), out.getDataSize()))
        return juce::Result::ok();
    const auto why = file.isDirectory() ? Language::tr ("it is a folder", {})
                   : ! file.getParentDirectory().isDirectory() ? Language::tr ("its folder does not exist", {})
                                                                : Language::tr ("it cannot be written there", {});
    return juce::Result::fail (Language::tr ("{file} could not be saved: {why}", { { "{file}", file.getFullPathName() }, { "{why}", why } }));
}
