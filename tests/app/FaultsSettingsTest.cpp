// The settings store when its folder cannot be written: the quit must still go through.

#include "support/EditorStateFixture.h"

#include "support/FileSizeLimit.h"
#include "support/ReadOnlyFolder.h"

namespace
{
    /** The quit of the editor state; false if it took longer than a quit may. */
    bool quitsWithin (std::unique_ptr<SteloPlus> state, double ms)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        state.reset();
        return juce::Time::getMillisecondCounterHiRes() - start < ms;
    }

    /** A start of the editor state, an edit, and its quit; false if any took longer than a quit may. */
    bool startsEditsAndQuitsWithin (double ms)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto state = std::make_unique<SteloPlus>();
        state->setCtMode (5);
        state->getCurrentMap().getControlById (1).setProperty (Tags::value, 99, nullptr);
        const bool startedInTime = juce::Time::getMillisecondCounterHiRes() - start < ms;
        return quitsWithin (std::move (state), ms) && startedInTime;
    }

    /** Every file and folder below `folder`, with its size. */
    juce::StringArray folderContent (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getRelativePathFrom (folder) + " " + juce::String (f.getSize()));
        names.sort (false);
        return names;
    }
} // namespace

using SettingsFaults = EditorStateTest;

TEST_F (SettingsFaults, AFolderThatCannotBeWrittenDoesNotStopTheQuit)
{
    // A read-only folder holding both settings files, one with the common folder missing, and
    // a folder that runs through a plain file.
    juce::StringPairArray both;
    both.set ("KDorn.conf", "user file as it was");
    both.set ("common/KDorn.conf", "common file as it was");
    const ReadOnlyFolder withFiles (settingsDir.getChildFile ("with files"), both);
    ASSERT_TRUE (withFiles.ready()) << withFiles.why();
    const ReadOnlyFolder empty (settingsDir.getChildFile ("empty"));
    ASSERT_TRUE (empty.ready()) << empty.why();
    const auto plainFile = settingsDir.getChildFile ("a file");
    ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));

    for (const auto& folder : { withFiles.getFolder(), empty.getFolder(), plainFile.getChildFile ("settings") })
    {
        SCOPED_TRACE (folder.getFullPathName());
        const auto before = folderContent (folder);
        SteloPlus::setSettingsFolder (folder);
        EXPECT_TRUE (startsEditsAndQuitsWithin (5000));
        EXPECT_EQ (folderContent (folder), before);
    }
    EXPECT_EQ (withFiles.getFolder().getChildFile ("KDorn.conf").loadFileAsString(), "user file as it was");
    EXPECT_EQ (withFiles.getFolder().getChildFile ("common/KDorn.conf").loadFileAsString(), "common file as it was");
    EXPECT_EQ (plainFile.loadFileAsString(), "not a folder");
}

TEST_F (SettingsFaults, AWritableCommonFileInAFolderThatTakesNoNewFileLeavesTheMapsToTheUserFile)
{
    // The writer makes a new file beside the old one: a writable file is not enough.
    juce::StringPairArray common;
    common.set ("KDorn.conf", "common file as it was");
    const ReadOnlyFolder folder (settingsDir.getChildFile ("common"), common, { "KDorn.conf" });
    ASSERT_TRUE (folder.ready()) << folder.why();

    {
        SteloPlus first;
        first.setCtMode (2);
        first.getCurrentMap().getControlById (2).setProperty (Tags::chan, 3, nullptr);
    }
    EXPECT_EQ (folder.getFolder().getChildFile ("KDorn.conf").loadFileAsString(), "common file as it was");
    EXPECT_TRUE (settingsDir.getChildFile ("KDorn.conf").existsAsFile());

    SteloPlus second;
    EXPECT_EQ (second.getCurrentCtMode().type, 2);
    EXPECT_EQ ((int) second.getCurrentMap().getControlById (2)[Tags::chan], 3);
}

TEST_F (SettingsFaults, ADiskThatFillsUpAtQuitKeepsTheStoredMaps)
{
    {
        SteloPlus first;
        first.setCtMode (2);
        first.getCurrentMap().getControlById (2).setProperty (Tags::chan, 3, nullptr);
    }
    const auto file = settingsDir.getChildFile ("common/KDorn.conf");
    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));

    {
        auto second = std::make_unique<SteloPlus>();
        second->setCtMode (6);
        const FileSizeLimit limit (64); // less than the file needs
        second.reset();
    }
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, stored) << "the stored maps are not cut short";
    EXPECT_EQ (settingsDir.getChildFile ("common").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file is left behind";

    SteloPlus third;
    EXPECT_EQ (third.getCurrentCtMode().type, 2);
    EXPECT_EQ ((int) third.getCurrentMap().getControlById (2)[Tags::chan], 3);
}
