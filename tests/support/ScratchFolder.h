#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

/** A new folder of the test's own under the temporary folder, made atomically (mkdtemp): tests run
    side by side in separate processes, and a name checked free and then made can be taken twice. */
inline juce::File makeScratchFolder (const juce::String& prefix)
{
#if JUCE_WINDOWS
    // No mkdtemp: CreateDirectory fails on a name that exists, which makes it as atomic.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto folder = temp.getChildFile (prefix + "-" + juce::String::toHexString (random.nextInt64()));
        if (CreateDirectoryW (folder.getFullPathName().toWideCharPointer(), nullptr))
            return folder;
    }
    return {};
#else
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();
    return mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
#endif
}
