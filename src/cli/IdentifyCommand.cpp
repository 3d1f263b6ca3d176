/*
 * Prints the product number and name recognised from a device name, separated by a tab.
 */
#include "Commands.h"

#include "upgrade/Product.h"

int Cli::identify (const Values& values)
{
    const auto& name = values.positional;
    const int pid = zelko::Product::fromDeviceName (name);
    printLine (juce::String (pid) + "\t" + zelko::Product::getName (pid));
    return Exit::ok;
}
