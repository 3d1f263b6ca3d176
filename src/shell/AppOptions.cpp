#include "AppOptions.h"

juce::String AppOptions::usage()
{
    juce::String text ("usage: kdorn-lumo [OPTIONS] [FILE.lumo]\n"
                       "\n"
                       "  FILE.lumo  load this mapping file (in the editor already running, if there is one)\n"
                       "\n"
                       "options:\n");
    return text + helpLines (editorOptions());
}

juce::Result AppOptions::parse (const juce::StringArray& args, AppOptions& out, const juce::File& cwd)
{
    const auto accepted = editorOptions();
    bool optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (optionsEnded || (a.isNotEmpty() && ! a.startsWithChar ('-')))
        {
            if (out.fileToOpen != juce::File())
                return juce::Result::fail ("only one file can be opened, not " + a.quoted() + " as well");
            out.fileToOpen = cwd.getChildFile (a);
            continue;
        }
        if (a == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (a == "-h")
        {
            out.showHelp = true;
            continue;
        }
        if (a.startsWith ("-psn_"))
            continue; // macOS adds a process serial number when started from the Finder

        Taken taken;
        if (const auto took = out.take (accepted, args, i, cwd, taken); took.failed())
            return took;
        if (taken == Taken::no)
            return juce::Result::fail ("unknown option " + a.quoted());
    }
    return out.check();
}
