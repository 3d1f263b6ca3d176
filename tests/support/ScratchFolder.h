#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** A new folder of the test's own under the temporary folder, made atomically (mkdtemp): tests run
    side by side in separate processes, and a name checked free and then made can be taken twice. */
inline juce::File makeScratchFolder (const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();
    return mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
}
