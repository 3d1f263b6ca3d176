/*
 * Checks how mapping files are written, read and refused, by way of the editor state's
 * saveCurrentMapping and openFile. A good file replaces the map of the mode it names, makes that
 * mode current and refreshes the byte image. A refused one must give an exact message and leave
 * everything as it was, which the tests prove by comparing a snapshot taken before the call with
 * one taken after it. The helpers below build the XML, so that each case differs from a good file
 * in one respect.
 */
#include "support/EditorStateFixture.h"

#include "app/MappingEditor.h"

#if ! JUCE_WINDOWS
 #include "support/OpenWatch.h"

 #include <sys/stat.h>
#endif

namespace
{
    // Neither argument is checked or escaped, which lets a case pass a mode with blanks around it
    // or a foreign element among the controls.
    juce::String mapXml (const juce::String& mode, const juce::String& controls)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map mode=\"" + mode + "\" name=\"x\"><controls>" + controls
               + "</controls></map>\n";
    }

    // Takes numbers out of range as they are; the refusal cases depend on that for channel 17,
    // value 128 and id 9.
    juce::String control (int id, int chan, int value)
    {
        return "<control id=\"" + juce::String (id) + "\" kind=\"button\" chan=\"" + juce::String (chan) + "\" value=\""
               + juce::String (value) + "\"/>";
    }

    // Values count up from firstValue by control: with 60, control 1 gets 60 and control 8 gets
    // 67. Distinct values make a swapped or shifted control show up.
    juce::String eightControls (int chan, int firstValue)
    {
        juce::String s;
        for (int id = 1; id <= 8; ++id)
            s << control (id, chan, firstValue + id - 1);
        return s;
    }
} // namespace

using MappingFiles = EditorStateTest;

TEST_F (MappingFiles, SavingTheLogicFactoryMapWritesItsStoredForm)
{
    state().setCtMode (2);
    const auto file = settingsDir.getChildFile ("logic.lumo");
    ASSERT_TRUE (state().saveCurrentMapping (file).wasOk());

    const auto text = file.loadFileAsString();
    // The file has CRLF line ends on every platform, so the text is compared raw, before the XML
    // parser can hide the difference.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.contains ("DOCTYPE"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "map");
    EXPECT_EQ (xml->getStringAttribute ("mode"), "Logic");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Logic");

    // The factory map of a factory mode holds its template, what choosing the mode shows.
    const int values[] = { 89, 88, 86, 95, 91, 92, 93, 94 };
    // Counts the controls as they are read, and so checks their order as well: the control at
    // position 0 must have id 1 and value 89.
    int i = 0;
    for (auto* c : xml->getChildByName ("controls")->getChildIterator())
    {
        EXPECT_EQ (c->getStringAttribute ("id"), juce::String (i + 1));
        EXPECT_EQ (c->getStringAttribute ("chan"), "1");
        EXPECT_EQ (c->getStringAttribute ("value"), juce::String (values[i]));
        ++i;
    }
    // Without this count a file with too few controls would pass, since the loop would merely run
    // fewer times.
    EXPECT_EQ (i, 8);
}

// Starts in mode 5 and loads a file for mode 1, so that the map to replace is not the current one.
// The list must keep its seven maps in their order: the loaded map takes the old one's position
// instead of being added at the end.
TEST_F (MappingFiles, LoadingReplacesTheMapOfTheFilesModeInPlace)
{
    state().setCtMode (5);
    const auto file = fileWith ("live.lumo", mapXml ("Live", eightControls (3, 60)));

    ASSERT_TRUE (state().openFile (file).wasOk());

    auto modes = state().getModes();
    ASSERT_EQ (modes.getNumChildren(), 7);
    const char* slugs[] = { "GTR", "Live", "Logic", "Samplitude", "Note", "CC", "Program" };
    for (int m = 0; m < 7; ++m)
        EXPECT_EQ (modes.getChild (m).getProperty (Tags::mode).toString(), slugs[m]);

    EXPECT_EQ (state().getCurrentCtMode().type, 1);
    EXPECT_EQ (modes.getProperty ("current").toString(), "Live");
    // ValueTree's == asks whether both refer to the same underlying node, not whether their
    // contents match. The current map must therefore be the very child at index 1, or later edits
    // would go to a detached copy.
    EXPECT_EQ (state().getCurrentMap().getTree(), modes.getChild (1));
    // Channel 3 in the file is 2 in the image, which counts channels from 0; values are carried
    // over unchanged.
    EXPECT_EQ (channelBytes(), std::vector<int> (8, 2));
    EXPECT_EQ (valueBytes(), (std::vector<int> { 60, 61, 62, 63, 64, 65, 66, 67 }));
}

TEST_F (MappingFiles, MissingControlsAndAttributesTakeChannelOneValueZero)
{
    // control 5 lacks chan and value; control 7 is absent; the controls come out of order
    juce::String controls;
    // Each listed control gets channel 4 and a value of 100 plus its id, so the image shows which
    // control ended up where: 108 must come last although control 8 is written first.
    for (int id : { 8, 1, 2, 3, 4, 6 })
        controls << control (id, 4, 100 + id);
    controls << "<control id=\"5\" kind=\"button\"/>";

    // The blanks around Logic are deliberate: the mode name is trimmed before it is looked up, and
    // the map keeps the trimmed form.
    ASSERT_TRUE (state().openFile (fileWith ("gaps.lumo", mapXml (" Logic ", controls))).wasOk());

    const auto map = state().getCurrentMap();
    EXPECT_EQ (map.getTree().getProperty (Tags::mode).toString(), "Logic");
    const auto list = map.getTree().getChildWithName (Tags::controls);
    ASSERT_EQ (list.getNumChildren(), 8);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ (list.getChild (p).getProperty (Tags::id).toString(), juce::String (p + 1));

    EXPECT_EQ (map.getControlById (5).getProperty (Tags::chan).toString(), "1");
    EXPECT_EQ (map.getControlById (7).getProperty (Tags::value).toString(), "0");
    // Controls 5 and 7 fall back to channel 1, which is 0 in the image, while the others have 4 -
    // 1 = 3.
    EXPECT_EQ (channelBytes(), (std::vector<int> { 3, 3, 3, 3, 0, 3, 0, 3 }));
    EXPECT_EQ (valueBytes(), (std::vector<int> { 101, 102, 103, 104, 0, 106, 0, 108 }));
}

TEST_F (MappingFiles, SaveThenLoadGivesTheSamePropertiesAsText)
{
    state().setCtMode (3);
    state().getCurrentMap().getControlById (4).setProperty (Tags::value, 99, nullptr);
    // A deep copy is needed: a ValueTree is a reference, and the plain tree would follow later
    // changes to the map it is compared with.
    const auto before = state().getCurrentMap().getTree().createCopy();

    const auto file = settingsDir.getChildFile ("round.lumo");
    ASSERT_TRUE (state().saveCurrentMapping (file).wasOk());
    // Moving to another mode first makes the later check of mode 3 prove that loading switched
    // back to it.
    state().setCtMode (0);
    ASSERT_TRUE (state().openFile (file).wasOk());

    const auto after = state().getCurrentMap().getTree();
    // The edit above stored 99 as an int, but a loaded attribute is a string. The trees are
    // therefore compared as XML text, where both read the same.
    EXPECT_TRUE (after.getChildWithName (Tags::controls).getChild (3).getProperty (Tags::value).isString());
    EXPECT_EQ (after.toXmlString(), before.toXmlString());
    EXPECT_EQ (state().getCurrentCtMode().type, 3);
}

TEST_F (MappingFiles, BadFilesFailAndChangeNothing)
{
    // Used wherever the fault lies outside the controls, so that nothing but the intended fault
    // can cause the refusal.
    const juce::String good = eightControls (1, 10);
    struct Case
    {
        const char* what;
        juce::String content;
        juce::String message;
    };
    // Text that does not parse gets the bare message; a document that parses but breaks a rule
    // gets the reason after a colon. For the cut-off case, the closing tags and line end take 18
    // of the 40 characters dropped, so the other 22 come out of control 8, which then ends after
    // its kind attribute.
    const Case cases[] = {
        { "not xml", "just some text", "Could not load mapping data" },
        { "empty", "", "Could not load mapping data" },
        { "cut off in a control", mapXml ("GTR", good).dropLastCharacters (40), "Could not load mapping data" },
        { "other root", "<modes current=\"GTR\"/>", "Could not load mapping data: the root element is <modes>, not <map>" },
        { "no mode", "<map><controls/></map>", "Could not load mapping data: the map names no mode" },
        { "unknown mode", mapXml ("Cubase", good), "Could not load mapping data: unknown mode \"Cubase\"" },
        { "mode in other case", mapXml ("logic", good), "Could not load mapping data: unknown mode \"logic\"" },
        { "channel 17", mapXml ("GTR", control (3, 17, 1)), "Could not load mapping data: control 3 has channel 17" },
        { "channel 0", mapXml ("GTR", control (2, 0, 1)), "Could not load mapping data: control 2 has channel 0" },
        { "value 128", mapXml ("GTR", control (8, 1, 128)), "Could not load mapping data: control 8 has value 128" },
        { "value not decimal", mapXml ("GTR", "<control id=\"1\" value=\"0x10\"/>"), "Could not load mapping data: control 1 has value 0x10" },
        { "negative value", mapXml ("GTR", "<control id=\"1\" value=\"-1\"/>"), "Could not load mapping data: control 1 has value -1" },
        { "id 9", mapXml ("GTR", control (9, 1, 1)), "Could not load mapping data: control id \"9\" is not 1-8" },
        { "id missing", mapXml ("GTR", "<control chan=\"1\"/>"), "Could not load mapping data: a control has no id" },
        { "id twice", mapXml ("GTR", control (4, 1, 1) + control (4, 2, 2)), "Could not load mapping data: control 4 appears more than once" },
        { "stray element", mapXml ("GTR", "<knob id=\"1\"/>"), "Could not load mapping data: unexpected element <knob> in the controls" },
        { "two controls lists", "<map mode=\"GTR\"><controls/><controls/></map>", "Could not load mapping data: more than one <controls> element" },
    };

    // The current mode is Logic, while nearly all the cases name GTR. A reader that switched modes
    // before it had checked the whole file would be caught by the mode check in the loop.
    state().setCtMode (2);
    MappingEditor::resetAndStabilize();
    const auto before = snapshot();

    for (const auto& c : cases)
    {
        const auto result = state().openFile (fileWith ("bad.lumo", c.content));
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.what;
        EXPECT_TRUE (snapshot() == before) << c.what;
        EXPECT_EQ (state().getCurrentCtMode().type, 2) << c.what;
    }

    // A file that does not exist gets the same bare message as one that cannot be parsed.
    EXPECT_EQ (state().openFile (settingsDir.getChildFile ("missing.lumo")).getErrorMessage(), "Could not load mapping data");
    EXPECT_TRUE (snapshot() == before);
}

TEST_F (MappingFiles, WriteFailuresAreReported)
{
    const auto nowhere = settingsDir.getChildFile ("no/such/folder/x.lumo");
    EXPECT_EQ (state().saveCurrentMapping (nowhere).getErrorMessage(), "Failed to write mapping file");
    // Saving must not create the missing folders on the way to its failure.
    EXPECT_FALSE (nowhere.exists());

    // Saving over an existing file replaces it whole.
    const auto file = fileWith ("old.lumo", juce::String::repeatedString ("old content ", 1000));
    // The old content is 12000 characters, far longer than a map, so a save that wrote over the
    // start without replacing the rest would leave some of it behind.
    ASSERT_TRUE (state().saveCurrentMapping (file).wasOk());
    EXPECT_FALSE (file.loadFileAsString().contains ("old content"));
    EXPECT_EQ (settingsDir.getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary left behind
}

#if ! JUCE_WINDOWS // FIFOs are POSIX
// The kind and size of a file must be judged before it is opened: opening a pipe for reading waits
// until someone writes to it, and /dev/zero never ends. Either would hang the program instead of
// giving a message.
TEST_F (MappingFiles, WhatIsNoSmallRegularFileIsRefusedUnread)
{
    const auto pipe = settingsDir.getChildFile ("pipe.lumo");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = settingsDir.getChildFile ("folder.lumo");
    ASSERT_TRUE (folder.createDirectory());

    // A valid map, padded with blanks past 1 MiB: only its size is wrong.
    const auto large = fileWith ("large.lumo", mapXml ("Live", eightControls (2, 30)));
    {
        juce::FileOutputStream out (large);
        // One byte written at offset 1048576 makes the file 1048577 bytes long, one more than the
        // limit.
        out.setPosition (1024 * 1024);
        out.writeByte (' ');
    }
    // Exactly 1 MiB is still taken.
    const auto limit = fileWith ("limit.lumo", mapXml ("Live", eightControls (2, 30)));
    {
        juce::FileOutputStream out (limit);
        // The stream starts at the end of the existing file, so the blanks follow the closing tag,
        // where XML allows white space. Their number is worked out before anything is written and
        // brings the total to exactly 1048576.
        out.writeRepeatedByte (' ', (size_t) (1024 * 1024 - limit.getSize()));
    }
    ASSERT_EQ (limit.getSize(), 1024 * 1024);

    struct Case
    {
        juce::File file;
        juce::String message;
    };
    const Case cases[] = {
        { pipe, "Could not load mapping data: it is not a regular file (a pipe or a device)" },
        { juce::File ("/dev/zero"), "Could not load mapping data: it is not a regular file (a pipe or a device)" },
        { folder, "Could not load mapping data: it is a folder, not a file" },
        { large, "Could not load mapping data: the file is larger than 1 MiB" },
    };

    state().setCtMode (2);
    MappingEditor::resetAndStabilize();
    const auto before = snapshot();
    for (const auto& c : cases)
    {
        // Others open /dev/zero all the time; the files of the test's own are watched.
        const bool ours = c.file.isAChildOf (settingsDir);
        // The watch has to be in place before openFile runs, and a new one for each case keeps an
        // earlier opening from being counted again.
        const OpenWatch watch (c.file);
        ASSERT_TRUE (! ours || watch.ready()) << c.file.getFullPathName();
        EXPECT_EQ (state().openFile (c.file).getErrorMessage(), c.message) << c.file.getFullPathName();
        EXPECT_TRUE (snapshot() == before);
        EXPECT_FALSE (ours && watch.opened()) << c.file.getFullPathName() << " was opened";
    }

    // Comes after the refusals, since this load does change the state: the current mode goes from
    // 2 to 1, Live.
    EXPECT_TRUE (state().openFile (limit).wasOk());
    EXPECT_EQ (state().getCurrentCtMode().type, 1);
}
#endif
