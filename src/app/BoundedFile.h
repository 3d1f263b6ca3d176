#pragma once

#include <juce_core/juce_core.h>

/** Reading a small file that comes from outside (a mapping file, the settings file) without
    trusting what the path names: a pipe or a device would block or never end, and a huge file
    would be read whole before any check could refuse it. */
namespace BoundedFile
{
    /** Far larger than any mapping or settings file. */
    inline constexpr juce::int64 maxSize = 1024 * 1024;

    enum class Kind { missing, regular, folder, other };

    /** What the path names, following links, without opening it. */
    Kind kindOf (const juce::File& file);

    /** Reads a regular file of at most maxSize bytes. Fails, without reading anything, when the
        path names a folder, a pipe, a device or a larger file; the message is the reason. */
    juce::Result read (const juce::File& file, juce::MemoryBlock& data);
} // namespace BoundedFile
