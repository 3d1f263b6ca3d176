#include "Commands.h"

#include "upgrade/Product.h"

int Cli::identify (Args& args)
{
    if (args.empty())
        throw UsageError ("identify needs a MIDI port name");

    const auto name = args.takePositional();
    args.expectEnd();

    const int pid = zelko::Product::fromDeviceName (name);
    printLine (juce::String (pid) + "\t" + zelko::Product::getName (pid));
    return Exit::ok;
}
