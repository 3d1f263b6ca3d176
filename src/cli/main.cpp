// lumo: the K-Dorn Lumo core from the command line. The commands are in CommandTable.cpp.

#include "CommandTable.h"

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));
    return Cli::runTool (args);
}
