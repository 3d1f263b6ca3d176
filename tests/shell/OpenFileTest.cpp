// Files reaching the editor other than through "Load File": given on the command line or handed
// over (both call openMappingFile), or dropped on the window; and the choosers' last folder.

#include "ui/EditorFixture.h"

#include "midi/DeviceImage.h"
#include "ports/VirtualBus.h"
#include "widgets/PortChooser.h"
#include "support/RecordingDevice.h"

#include <algorithm>

using What = ScriptedPrompts::What;

namespace
{

    /** A mapping file of `mode` whose controls all carry `chan` and count up from `firstValue`. */
    juce::File writeMapping (const juce::File& file, const juce::String& mode, int chan, int firstValue)
    {
        juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map mode=\"" + mode + "\" name=\"" + mode + "\"><controls>");
        // The sum binds tighter than <<, so the value is worked out before it is written: with
        // firstValue 100, control 1 gets 100 and control 8 gets 107.
        for (int id = 1; id <= 8; ++id)
            xml << "<control id=\"" << id << "\" kind=\"button\" chan=\"" << chan << "\" value=\"" << firstValue + id - 1 << "\"/>";
        xml << "</controls></map>\n";
        // Callers pass paths such as maps/logic.lumo whose folder may not be there yet, and the
        // file can't be written without it.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (xml);
        return file;
    }

    // Sorted copy of `count` bytes starting at `from`, so that a test can compare the values
    // without knowing which control sits at which place. Nothing is checked here: `from + count`
    // must lie within the message, which is why the caller asserts the size first.
    std::vector<int> bytes (const std::vector<juce::uint8>& message, int from, int count)
    {
        std::vector<int> out (message.begin() + from, message.begin() + from + count);
        std::sort (out.begin(), out.end());
        return out;
    }
} // namespace

class OpenFileTest : public PanelTest
{
protected:
    /** Connect to the device and send, as the user would; the message the device received. */
    std::vector<juce::uint8> sendThrough (RecordingDevice& device)
    {
        // The answer is queued before the click, so that it is there when connecting opens its
        // dialog.
        prompts.dialogAnswers.push_back ([] (juce::Component&) { return 1; });
        click (ui().connectBtn);
        click (ui().sendBtn);
        EXPECT_EQ (prompts.last().text, "Done!");
        const auto got = device.messages();
        // Only the newest message counts. With none received the result is empty, and the caller's
        // size check fails instead of reading past the end.
        return got.empty() ? std::vector<juce::uint8>() : got.back();
    }
};

TEST_F (OpenFileTest, AGivenFileBecomesTheCurrentModeAndWhatIsSentCarriesItsBytes)
{
    RecordingDevice device ("K-Dorn");
    // Start in a mode other than the file's, so that index 2 further down can only come from
    // loading it.
    chooseMode (5);

    panel->openMappingFile (writeMapping (settingsDir.getChildFile ("maps/logic.lumo"), "Logic", 5, 100));
    EXPECT_TRUE (prompts.shown.empty()) << prompts.last().text;
    EXPECT_EQ (ui().modeBox.getSelectedItemIndex(), 2);

    const auto sent = sendThrough (device);
    ASSERT_EQ (sent.size(), 40u);
    EXPECT_EQ (sent[ImageOffset::modeNumber], 2);
    // Channels are stored one lower than the file writes them: chan 5 becomes 4, for all eight
    // controls.
    EXPECT_EQ (bytes (sent, ImageOffset::channels, 8), std::vector<int> (8, 4));
    EXPECT_EQ (bytes (sent, ImageOffset::values, 8), (std::vector<int> { 100, 101, 102, 103, 104, 105, 106, 107 }));
}

TEST_F (OpenFileTest, AFileThatCannotBeLoadedShowsTheLoadBoxAndChangesNothing)
{
    chooseMode (3);
    const auto before = imageBytes();
    // A ValueTree only refers to shared data, so without createCopy() the later comparison would
    // hold the tree against itself and pass whatever happened.
    const auto modes = state().getModes().createCopy();

    const auto notXml = settingsDir.getChildFile ("notes.lumo");
    notXml.replaceWithText ("not a mapping");
    for (const auto& file : { notXml, settingsDir.getChildFile ("missing.lumo") })
    {
        // Cleared for each file, so that the count of one below is this file's own message.
        prompts.shown.clear();
        panel->openMappingFile (file);
        ASSERT_EQ (prompts.shown.size(), 1u);
        EXPECT_EQ (prompts.last().what, What::messageAsync);
        EXPECT_EQ (prompts.last().kind, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (prompts.last().title, "Load Mapping");
        EXPECT_EQ (prompts.last().text, "Could not load mapping data");
        EXPECT_EQ (imageBytes(), before);
        EXPECT_TRUE (state().getModes().isEquivalentTo (modes));
        EXPECT_EQ (ui().modeBox.getSelectedItemIndex(), 3);
    }
}

TEST_F (OpenFileTest, OneDroppedMappingFileIsLoadedAndOtherDropsAreRefused)
{
    // Both files hold a valid mapping, so only the extension can decide between them; the
    // upper-case .LUMO has to be taken as well.
    const auto lumo = writeMapping (settingsDir.getChildFile ("drop.LUMO"), "Note", 2, 40);
    const auto other = writeMapping (settingsDir.getChildFile ("drop.xml"), "CC", 3, 50);
    const auto before = imageBytes();

    // In turn: a wrong extension, two files at once though each alone would do, and no file.
    const juce::StringArray refused[] = { { other.getFullPathName() },
                                          { lumo.getFullPathName(), lumo.getFullPathName() },
                                          {} };
    for (const auto& files : refused)
    {
        EXPECT_FALSE (panel->isInterestedInFileDrag (files)) << files.joinIntoString (" ");
        // Dropped in spite of the refusal, since filesDropped() has to turn these away by itself
        // and not rely on having been asked first.
        panel->filesDropped (files, 10, 10);
        EXPECT_EQ (imageBytes(), before);
        EXPECT_EQ (state().getCurrentCtMode().type, 0);
    }

    ASSERT_TRUE (panel->isInterestedInFileDrag ({ lumo.getFullPathName() }));
    panel->filesDropped ({ lumo.getFullPathName() }, 10, 10);
    EXPECT_EQ (state().getCurrentCtMode().type, 4);
    EXPECT_EQ (ui().modeBox.getSelectedItemIndex(), 4);
    // writeMapping() gave control 1 the value 40; aids[0] leads to its place among the values.
    EXPECT_EQ ((int) curr[ImageOffset::values + aids[0]], 40);
    EXPECT_TRUE (prompts.shown.empty());
}

TEST_F (OpenFileTest, TheChoosersOpenInTheFolderUsedLastAcrossRuns)
{
    const auto loaded = writeMapping (settingsDir.getChildFile ("a/live.lumo"), "Live", 1, 10);
    const auto saved = settingsDir.getChildFile ("b/copy.lumo");
    saved.getParentDirectory().createDirectory();

    // No file answer is queued, so the chooser ends without a choice, but the folder it was opened
    // in is still recorded. An empty File means none was remembered yet.
    click (ui().loadBtn); // cancelled
    EXPECT_EQ (prompts.chooserFolder, juce::File());

    prompts.fileAnswers.push_back (loaded);
    click (ui().loadBtn);
    click (ui().saveBtn);
    EXPECT_EQ (prompts.last().what, What::saveChooser);
    EXPECT_EQ (prompts.chooserFolder, loaded.getParentDirectory());

    // Saving moves the remembered folder too: from here on the load chooser must open in b, no
    // longer in a.
    prompts.fileAnswers.push_back (saved);
    click (ui().saveBtn);
    ASSERT_TRUE (saved.existsAsFile());
    click (ui().loadBtn);
    EXPECT_EQ (prompts.chooserFolder, saved.getParentDirectory());

    // Kept in the settings with the maps, and there at the next start.
    panel = nullptr;
    SteloPlus::setRestoreSettings (true);
    // Ends the first run. `next` is a new object, so the folder it reports must have come from the
    // stored settings, not from memory.
    SteloPlus::singletonHolder.deleteInstance();
    const SteloPlus next;
    EXPECT_EQ (next.getLastFolder(), saved.getParentDirectory());
}
