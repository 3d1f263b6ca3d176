#include "MidiStream.h"

namespace Hosts
{
    namespace
    {
        /** The bytes of a channel or common message with status `s`, the status included; 0 for
            a status without a fixed length (System Exclusive, undefined ones). */
        int lengthOf (std::uint8_t s)
        {
            if (s < 0xF0)
                return (s & 0xE0) == 0xC0 ? 2 : 3; // program change and channel pressure take one byte
            switch (s)
            {
                case 0xF1: case 0xF3: return 2;
                case 0xF2: return 3;
                case 0xF6: return 1;
                default: return 0;
            }
        }
    } // namespace

    void MidiStream::reset()
    {
        pending.clear();
        runningStatus = 0;
        inSysex = oversized = false;
    }

    void MidiStream::feed (const std::uint8_t* data, size_t size, const Sink& sink)
    {
        for (size_t i = 0; i < size; ++i)
        {
            const auto b = data[i];

            if (b >= 0xF8) // real time: passes at once, even inside another message
            {
                if (b != 0xF9 && b != 0xFD)
                    sink (juce::MidiMessage (b));
                continue;
            }

            if (inSysex)
            {
                if (b == 0xF7)
                {
                    pending.push_back (b);
                    if (! oversized)
                        sink (juce::MidiMessage (pending.data(), (int) pending.size()));
                    pending.clear();
                    inSysex = oversized = false;
                    continue;
                }
                if (b < 0x80)
                {
                    if (pending.size() < maxSysex)
                        pending.push_back (b);
                    else
                        oversized = true;
                    continue;
                }
                // Any other status ends the message unfinished; it is lost, the status counts.
                pending.clear();
                inSysex = oversized = false;
            }

            if (b == 0xF0)
            {
                pending.assign (1, b);
                inSysex = true;
                runningStatus = 0;
                continue;
            }

            if (b >= 0x80)
            {
                pending.assign (1, b);
                runningStatus = b < 0xF0 ? b : 0; // common messages cancel running status
                if (lengthOf (b) == 0)
                    pending.clear(); // a stray F7 or an undefined status
            }
            else
            {
                if (pending.empty())
                {
                    if (runningStatus == 0)
                        continue; // a data byte with nothing to belong to
                    pending.assign (1, runningStatus);
                }
                pending.push_back (b);
            }

            if (! pending.empty() && (int) pending.size() == lengthOf (pending[0]))
            {
                sink (juce::MidiMessage (pending.data(), (int) pending.size()));
                pending.clear();
            }
        }
    }
} // namespace Hosts
