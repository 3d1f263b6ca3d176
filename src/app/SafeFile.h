#pragma once

#include <juce_core/juce_core.h>

/** Replacing a file's content so that a failure leaves the old content whole. */
namespace SafeFile
{
    /** Writes the data into a temporary file beside the target and renames it over the target once
        it is complete and of the right size. Fails, leaving the target untouched, when anything
        goes wrong, and refuses a target that exists and is not a plain file (a device or a pipe
        would be replaced by a plain file). */
    bool replace (const juce::File& target, const void* data, size_t size);
} // namespace SafeFile
