// lumo's help and bash completion against its command table.

#include "cli/CommandTable.h"
#include "options/GlobalOptions.h"
#include "devices/BootLoaderDevice.h"
#include "model/CtMode.h"

#include "support/LumoRunner.h"

namespace
{
    /** The words bash offers for the line (its last word is the one being completed), sorted,
        one line each. */
    juce::String complete (const juce::File& script, const juce::File& folder, const juce::StringArray& words)
    {
        // The script's path is quoted for the shell, as it is part of the command text. The folder
        // is not: it arrives as $0, the first argument after the text of -c.
        juce::String line = "source " + script.getFullPathName().quoted ('\'') + "; COMP_WORDS=(";
        // The quotes keep an empty last word as a word of its own. A word must not contain a
        // single quote.
        for (const auto& w : words)
            line << "'" << w << "' ";
        // Sets what bash would set on a Tab press, then calls the function directly. COMP_CWORD is
        // the index of the last word: 3 for lumo, send, --mode and "".
        line << "); COMP_CWORD=" << (words.size() - 1) << "; _lumo; printf '%s\\n' \"${COMPREPLY[@]}\"";

        juce::ChildProcess bash;
        juce::StringArray offered;
        if (! bash.start (juce::StringArray { "bash", "--norc", "-c", "cd \"$0\" && " + line, folder.getFullPathName() }))
            return "(bash did not start)";
        // Reads until bash ends. With nothing to offer, printf still prints one empty line, which
        // is removed below so that the result is "".
        offered.addLines (bash.readAllProcessOutput());
        bash.waitForProcessToFinish (10000);
        offered.removeEmptyStrings();
        offered.sort (false);
        return offered.joinIntoString ("\n");
    }

    // Sorts with case, exactly as complete() does, so that the two texts can be compared directly.
    juce::String sorted (juce::StringArray a)
    {
        a.sort (false);
        return a.joinIntoString ("\n");
    }

    juce::String optionsOf (const Cli::Command& c)
    {
        juce::StringArray names;
        for (const auto& o : c.options)
            names.add (o.name);
        return sorted (names);
    }
} // namespace

class CommandTable : public LumoTest
{
protected:
    /** Completes in a folder of its own with `scriptText` as the script. */
    void expectCompletionOfTheTable (const juce::String& scriptText, const juce::File& folder);
};

// A failed ASSERT leaves only this function, so the caller still goes on to its next script.
void CommandTable::expectCompletionOfTheTable (const juce::String& scriptText, const juce::File& folder)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto script = folder.getChildFile ("completion.bash");
    // Written with bare line feeds, because bash would take a carriage return as part of a word.
    ASSERT_TRUE (script.replaceWithText (scriptText, false, false, "\n"));
    // One file for each ending and a folder beside them show which files an argument accepts and
    // that folders are offered too.
    for (auto* name : { "a.lumo", "b.bin", "c.txt" })
        ASSERT_TRUE (folder.getChildFile (name).create());
    folder.getChildFile ("sub").createDirectory();

    juce::StringArray start, firstWords;
    for (const auto& o : GlobalOptions::lumoOptions())
        start.add (o.name);
    // Commands of two words share their first one, so "firmware" is expected once.
    for (const auto& c : Cli::commands())
        start.addIfNotAlreadyThere (juce::String (c.name).upToFirstOccurrenceOf (" ", false, false));
    EXPECT_EQ (complete (script, folder, { "lumo", "" }), sorted (start));
    // The completion must step over global options, and over the value "t" of --midi-trace, to see
    // that no command has been given yet.
    EXPECT_EQ (complete (script, folder, { "lumo", "--virtual-devices", "--midi-trace", "t", "" }), sorted (start));

    for (const auto& c : Cli::commands())
    {
        SCOPED_TRACE (c.name);
        // For "firmware list" the line becomes lumo --virtual-devices firmware list --, which
        // should offer that command's options and no others.
        auto words = juce::StringArray::fromTokens (c.name, " ", "");
        words.insert (0, "lumo");
        words.insert (1, "--virtual-devices");
        words.add ("--");
        EXPECT_EQ (complete (script, folder, words), optionsOf (c));
    }

    juce::StringArray modes;
    for (int m = 0; m < CtMode::count; ++m)
        modes.add (CtMode::slugForType (m));
    EXPECT_EQ (complete (script, folder, { "lumo", "send", "--mode", "" }), sorted (modes));
    EXPECT_EQ (complete (script, folder, { "lumo", "firmware", "" }), sorted ({ "download", "flash", "history", "list" }));
    EXPECT_EQ (complete (script, folder, { "lumo", "message", "" }), sorted ({ "a.lumo", "sub" }));
    EXPECT_EQ (complete (script, folder, { "lumo", "firmware", "flash", "" }), sorted ({ "b.bin", "sub" }));
    // A trace may have any name, so nothing is filtered out, not even the script, which lies in
    // the same folder.
    EXPECT_EQ (complete (script, folder, { "lumo", "--midi-trace", "" }), sorted ({ "a.lumo", "b.bin", "c.txt", "completion.bash", "sub" }));
    // Port names are not completed, and no file names are offered in their place.
    EXPECT_EQ (complete (script, folder, { "lumo", "send", "--port", "" }), "");

    // Every fault it offers is one the emulated boot loader takes (with a number where it ends in ':').
    const auto faults = complete (script, folder, { "lumo", "--virtual-fault", "" });
    EXPECT_EQ (faults, sorted (GlobalOptions::faultNames()));
    for (const auto& f : juce::StringArray::fromLines (faults))
        EXPECT_TRUE (BootLoaderDevice::Fault::parse (f.endsWithChar (':') ? f + "3" : f).has_value()) << f;
}

// What bash offers with the script the build installs and with the one `lumo --bash-completion`
// prints, against the table and the names the program takes.
TEST_F (CommandTable, CompletionOffersWhatTheTableHolds)
{
    const auto built = juce::File (LUMO_BIN_DIR).getSiblingFile ("lumo.bash-completion");
    ASSERT_TRUE (built.existsAsFile());
    const auto printed = lumo ({ "--bash-completion" });
    ASSERT_EQ (printed.exitCode, 0);

    const std::pair<const char*, juce::String> scripts[] = { { "built", built.loadFileAsString() }, { "printed", printed.out } };
    for (const auto& [which, text] : scripts)
    {
        SCOPED_TRACE (which);
        // Each script gets a folder of its own, so the file lists expected above hold for both.
        expectCompletionOfTheTable (text, dir.getChildFile (which));
    }
}

TEST_F (CommandTable, HelpListsEveryCommandAndGlobalOption)
{
    const auto help = lumo ({ "--help" });
    ASSERT_EQ (help.exitCode, 0);
    // The blanks on both sides make the name stand as a whole entry, not as the start of a longer
    // word.
    for (const auto& c : Cli::commands())
        EXPECT_TRUE (help.out.contains ("  " + juce::String (c.name) + " ")) << c.name;
    for (const auto& o : GlobalOptions::lumoOptions())
        EXPECT_TRUE (help.out.contains ("  " + juce::String (o.name))) << o.name;
}

TEST_F (CommandTable, AnOptionACommandDoesNotTakeIsAUsageError)
{
    // An option before the command is looked up among the global ones, so the refusal of
    // --settings-dir names no command. "firmware" alone is answered with the words that may follow
    // it.
    const std::pair<juce::StringArray, const char*> cases[] = {
        { { "ports", "--mode", "CC" }, "unknown option \"--mode\" for ports" },
        { { "message", "--port", "K-Dorn" }, "unknown option \"--port\" for message" },
        { { "firmware", "list", "--force" }, "unknown option \"--force\" for firmware list" },
        { { "firmware" }, "firmware needs list, download, flash or history" },
        { { "bogus" }, "unknown command \"bogus\"" },
        { { "--settings-dir", "x", "message" }, "unknown option \"--settings-dir\"" },
    };
    for (const auto& [args, reason] : cases)
    {
        const auto run = lumo (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (run.err.startsWith (juce::String ("lumo: ") + reason)) << run.err;
    }
}
