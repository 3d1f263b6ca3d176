// Mapping files and stored settings made to break the reader rather than to hold a map.

#include "support/EditorStateFixture.h"

#include "app/MappingFile.h"
#include "app/Settings.h"

#include <cstring>

namespace
{
    juce::String repeated (const char* s, int times) { return juce::String::repeatedString (s, times); }

    const char* loadFailure = "Could not load mapping data";
} // namespace

using HostileInput = EditorStateTest;

TEST_F (HostileInput, TextsThatBreakTheXmlParserAreRefusedBeforeItSeesThem)
{
    // JUCE's parser recurses once per level: 200000 levels overflowed the stack and killed the
    // program (each of these does, without the safe check). Each way of writing them must be
    // seen: plain tags, tags whose quoted values hold "/>" and closing tags hidden in comments or
    // CDATA. A file larger than 1 MiB is refused unread, so each fills just under that.
    auto deep = [] (const char* level) { return "<map mode=\"GTR\">" + repeated (level, (1024 * 1024 - 100) / (int) strlen (level)); };
    const std::pair<const char*, juce::String> files[] = {
        { "plain", deep ("<a>") },
        { "quoted />", deep ("<a x=\"/>\" y='/>'>") },
        { "closing tags in comments", deep ("<a><!--</a>-->") },
        { "closing tags in CDATA", deep ("<a><![CDATA[</a>]]>") },
    };

    const auto before = snapshot();
    for (const auto& [what, text] : files)
    {
        const auto file = fileWith ("deep.lumo", text);
        EXPECT_EQ (state().openFile (file).getErrorMessage(), loadFailure) << what;
    }
    EXPECT_EQ (snapshot(), before);
}

TEST_F (HostileInput, AProcessingInstructionThenTextIsRefusedNotLoopedOn)
{
    // It sent JUCE's parser round a loop for ever (found by fuzzing the catalogue); apart from
    // the deep files, so that a hang here cannot hide what they show.
    const auto before = snapshot();
    EXPECT_EQ (state().openFile (fileWith ("pi.lumo", "<map mode=\"GTR\"><?p?>x</map>")).getErrorMessage(), loadFailure);
    EXPECT_EQ (snapshot(), before);
}

TEST_F (HostileInput, TagLikeTextInCommentsAndValuesStillLoads)
{
    const auto file = fileWith ("ok.lumo", "<?xml version=\"1.0\"?><!DOCTYPE map><!-- <a><a><a> -->"
                                           "<map mode=\"Logic\" note=\"a > b\"><controls><control id=\"2\" chan=\"4\" "
                                           "value=\"9\" label='a/>b &lt;/control&gt;'><![CDATA[<x><y>]]></control></controls></map>");
    ASSERT_TRUE (state().openFile (file).wasOk());
    EXPECT_EQ (state().getCurrentCtMode().type, 2);
    EXPECT_EQ (Defa::getMsVal (2), 9);
}

TEST_F (HostileInput, DeeplyNestedStoredMapsGiveTheFactoryMaps)
{
    const auto stored = settingsDir.getChildFile ("common/KDorn.conf");
    {
        juce::PropertiesFile props (stored, Settings::storageOptions());
        props.setValue ("modes", "<modes current=\"CC\">" + repeated ("<map>", 200000));
        ASSERT_TRUE (props.save());
    }

    EXPECT_EQ (state().getCurrentCtMode().type, 0);
    for (int m = 0; m < CtMode::count; ++m)
        EXPECT_TRUE (state().getModes().getChild (m).isEquivalentTo (SteloPlus::createFactoryMap (m))) << m;
}
