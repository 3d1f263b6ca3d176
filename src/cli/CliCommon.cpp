/*
 * Prints results to stdout and failures to stderr, flushing stdout first so the failure text comes
 * last.
 */
#include "CliCommon.h"

#include <iostream>

namespace Cli
{
    void printLine (const juce::String& text)
    {
        std::cout << text.toStdString() << std::endl;
    }

    int fail (const juce::String& text)
    {
        std::cout.flush();
        std::cerr << text.toStdString() << std::endl;
        return Exit::failure;
    }
} // namespace Cli
