// What the lumo runner does alike on every system; LumoRunner.cpp and its Windows half start the program.
#include "support/LumoRunner.h"
#include "support/ScratchFolder.h"

juce::String LumoRun::lastErrLine() const
{
    juce::StringArray lines;
    lines.addLines (err.trimEnd());
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}

void LumoTest::SetUp()
{
    dir = makeScratchFolder ("lumo-cli");
    ASSERT_TRUE (dir.isDirectory());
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
