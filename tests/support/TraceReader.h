#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One line of a --midi-trace file: when it was sent or received, and its bytes as hex. */
struct TraceLine
{
    double seconds;
    juce::String bytes;
};

inline std::vector<TraceLine> readTrace (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    std::vector<TraceLine> traced;
    for (const auto& line : lines)
        traced.push_back ({ line.upToFirstOccurrenceOf (" ", false, false).getDoubleValue(),
                            line.fromFirstOccurrenceOf ("\" ", false, false) });
    return traced;
}
