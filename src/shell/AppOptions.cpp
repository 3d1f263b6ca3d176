/*
 * Turns the editor's arguments into options and at most one file, and writes the usage text.
 * Parsing goes left to right and stops at the first error, leaving in `out` what was read until
 * then; the check of the options as a whole comes last.
 */
#include "AppOptions.h"

// Feeds the help text only: parse() works from editorOptions() and handles --language itself.
std::vector<AppOptions::Option> AppOptions::options()
{
    // --language is the editor's alone: lumo speaks English.
    auto options = editorOptions();
    options.push_back ({ .name = "--language", .valueName = "CODE", .type = Options::Type::text,
                         .help = "show the program in this language for this run (en, de, system)" });
    return options;
}

juce::String AppOptions::usage()
{
    juce::String text ("usage: kdorn-lumo [OPTIONS] [FILE.lumo]\n"
                       "\n"
                       "  FILE.lumo  load this mapping file (in the editor already running, if there is one)\n"
                       "\n"
                       "options:\n");
    return text + helpLines (options());
}

juce::Result AppOptions::parse (const juce::StringArray& args, AppOptions& out, const juce::File& cwd)
{
    const auto accepted = editorOptions();
    bool optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // After "--" a name may begin with a dash, as in "-- -a.lumo".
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
        if (a == "--language")
        {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return juce::Result::fail (a + " needs a value");
            // Steps over the value, so that in "--language de" the "de" is not read as a file.
            out.language = args[++i];
            continue;
        }

        Taken taken;
        // A failure here ends parsing with its own message; an option not recognised is reported
        // below instead.
        if (const auto took = out.take (accepted, args, i, cwd, taken); took.failed())
            return took;
        if (taken == Taken::no)
            return juce::Result::fail ("unknown option " + a.quoted());
    }
    return out.check();
}
