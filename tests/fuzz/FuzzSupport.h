#pragma once

#include "midi/DeviceImage.h"
#include "model/CtMap.h"

#include <cstdio>
#include <cstdlib>

/** Shared by the fuzz targets: a JUCE runtime for the whole run, and the checks that turn a
    broken invariant into a crash the fuzzer reports. */
namespace Fuzz
{
    /** Starts JUCE once; it stays up until the process ends, as in the program. */
    inline void startJuce()
    {
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juce);
    }

    /** Where targets put the files they need: memory when the system has it, since each input is
        written and JUCE's file writers sync to the disk. */
    inline juce::File scratchFolder()
    {
        const juce::File shm ("/dev/shm");
        return shm.isDirectory() && shm.hasWriteAccess() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    [[noreturn]] inline void fail (const char* what, const juce::String& detail = {})
    {
        std::fprintf (stderr, "invariant broken: %s %s\n", what, detail.toRawUTF8());
        std::abort();
    }

    inline void check (bool condition, const char* what)
    {
        if (! condition)
            fail (what);
    }

    /** `detail` is only called, to describe the failure, when the condition does not hold. */
    template <typename Detail>
    void check (bool condition, const char* what, Detail&& detail)
    {
        if (! condition)
            fail (what, detail());
    }

    inline bool isDecimalIn (const juce::var& v, int low, int high)
    {
        const auto text = v.toString();
        return text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 3
            && text.getIntValue() >= low && text.getIntValue() <= high;
    }

    /** A map the editor can use: its mode's slug, eight controls with ids 1-8 in order, channels
        1-16 and values 0-127. */
    inline void checkMap (const juce::ValueTree& map)
    {
        check (map.hasType (Tags::map), "map type", [&] { return map.getType().toString(); });
        const auto mode = map[Tags::mode].toString();
        check (CtMode (mode).slug() == mode, "mode slug", [&] { return mode; });

        const auto controls = map.getChildWithName (Tags::controls);
        check (controls.isValid() && controls.getNumChildren() == CtMap::numControls, "eight controls", [&] { return map.toXmlString(); });
        for (int i = 0; i < controls.getNumChildren(); ++i)
        {
            const auto c = controls.getChild (i);
            check (c.hasType (Tags::control), "control type");
            check (c[Tags::id].toString() == juce::String (i + 1), "control ids in order", [&] { return map.toXmlString(); });
            check (isDecimalIn (c[Tags::chan], 1, 16), "channel 1-16", [&] { return c.toXmlString(); });
            check (isDecimalIn (c[Tags::value], 0, 127), "value 0-127", [&] { return c.toXmlString(); });
        }
    }

    /** All seven modes, each once and in mode order, and a current mode among them. */
    inline void checkModes (const juce::ValueTree& modes)
    {
        check (modes.getNumChildren() == CtMode::count, "seven maps", [&] { return modes.toXmlString(); });
        for (int m = 0; m < CtMode::count; ++m)
        {
            checkMap (modes.getChild (m));
            check (modes.getChild (m)[Tags::mode].toString() == CtMode::slugForType (m), "maps in mode order", [&] { return modes.toXmlString(); });
        }
        const auto current = modes["current"].toString();
        check (CtMode (current).slug() == current, "current mode", [&] { return current; });
    }

    /** Every byte between the frame bytes is a MIDI data byte. */
    inline void checkImage()
    {
        for (int i = 1; i < imageSize - 1; ++i)
            check (curr[i] < 0x80, "image data byte below 0x80", [&] { return juce::String (i) + ": " + juce::String (curr[i]); });
    }
} // namespace Fuzz
