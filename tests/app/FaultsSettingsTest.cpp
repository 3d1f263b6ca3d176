// The settings store when its folder cannot be written: the quit must still go through.

#include "EditorStateFixture.h"

#include "support/FileSizeLimit.h"

namespace
{
    /** The quit of the editor state; false if it took longer than a quit may. */
    bool quitsWithin (std::unique_ptr<SteloPlus> state, double ms)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        state.reset();
        return juce::Time::getMillisecondCounterHiRes() - start < ms;
    }
} // namespace

using SettingsFaults = EditorStateTest;

TEST_F (SettingsFaults, AFolderThatCannotBeWrittenDoesNotStopTheQuit)
{
    // Tests run as root, so permissions would not stop a write: these folders cannot be made by
    // anyone, one under /proc and one below a plain file.
    const auto plainFile = settingsDir.getChildFile ("a file");
    ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));

    for (const auto& folder : { juce::File ("/proc/lumo-settings"), plainFile.getChildFile ("settings") })
    {
        SCOPED_TRACE (folder.getFullPathName());
        SteloPlus::setSettingsFolder (folder);

        auto state = std::make_unique<SteloPlus>();
        state->setCtMode (5);
        state->getCurrentMap().getControlById (1).setProperty (Tags::value, 99, nullptr);

        EXPECT_TRUE (quitsWithin (std::move (state), 5000));
        EXPECT_FALSE (folder.exists());
    }
    EXPECT_EQ (plainFile.loadFileAsString(), "not a folder");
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
