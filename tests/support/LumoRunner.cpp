#include "LumoRunner.h"

juce::String LumoRun::lastErrLine() const
{
    juce::StringArray lines;
    lines.addLines (err.trimEnd());
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}

namespace
{
    juce::String shellQuoted (const juce::String& s)
    {
        return "'" + s.replace ("'", "'\\''") + "'";
    }
} // namespace

LumoRun runLumo (const juce::StringArray& args, const juce::File& folder)
{
    // One shell command line, since ChildProcess drops empty arguments and lumo must see them.
    auto line = "cd " + shellQuoted (folder.getFullPathName()) + " && "
                + shellQuoted (juce::File (LUMO_BIN_DIR).getChildFile ("lumo").getFullPathName());
    for (const auto& a : args)
        line << " " << shellQuoted (a);
    line << " >out.txt 2>err.txt";
    const juce::StringArray command { "/bin/sh", "-c", line };

    LumoRun run;
    juce::ChildProcess child;
    if (! child.start (command, 0))
        return run;
    if (child.waitForProcessToFinish (60000))
        run.exitCode = (int) child.getExitCode();
    else
        child.kill();
    run.out = folder.getChildFile ("out.txt").loadFileAsString();
    run.err = folder.getChildFile ("err.txt").loadFileAsString();
    return run;
}

void LumoTest::SetUp()
{
    dir = juce::File::createTempFile ("lumo-cli");
    dir.createDirectory();
}

void LumoTest::TearDown()
{
    dir.deleteRecursively();
}

juce::File LumoTest::write (const juce::String& name, const juce::String& text)
{
    dir.getChildFile (name).replaceWithText (text);
    return dir.getChildFile (name);
}
