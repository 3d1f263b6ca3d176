// Faults a user meets at the editor window, from the click to the message box.

#include "EditorFixture.h"

#include "devices/VirtualDevices.h"
#include "support/FileSizeLimit.h"
#include "support/ReadOnlyFolder.h"
#include "widgets/PortChooser.h"

#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using What = ScriptedPrompts::What;

namespace
{
    std::filesystem::path pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }
} // namespace

class SaveFaults : public PanelTest
{
protected:
    void saveTo (const juce::File& target)
    {
        prompts.fileAnswers.push_back (target);
        click (ui().saveBtn);
    }

    void expectFailureShown()
    {
        EXPECT_EQ (prompts.last().what, What::messageAsync);
        EXPECT_EQ (prompts.last().kind, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (prompts.last().title, "Save Mapping");
        EXPECT_EQ (prompts.last().text, "Failed to write mapping file");
    }

    juce::StringArray folderContent() const
    {
        juce::StringArray names;
        for (const auto& f : settingsDir.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};

TEST_F (SaveFaults, AFolderThatCannotTakeANewFileKeepsTheOldOne)
{
    juce::StringPairArray files;
    files.set ("old.lumo", "old content");
    const ReadOnlyFolder locked (settingsDir.getChildFile ("locked"), files);
    ASSERT_TRUE (locked.ready()) << locked.why();
    const auto old = locked.getFolder().getChildFile ("old.lumo");

    saveTo (old);
    expectFailureShown();
    EXPECT_EQ (old.loadFileAsString(), "old content");

    saveTo (locked.getFolder().getChildFile ("new.lumo"));
    expectFailureShown();
    EXPECT_EQ (locked.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // A path that runs through a plain file as if it were a folder.
    const auto file = settingsDir.getChildFile ("old.lumo");
    ASSERT_TRUE (file.replaceWithText ("old content"));
    saveTo (file.getChildFile ("new.lumo"));
    expectFailureShown();
    EXPECT_EQ (file.loadFileAsString(), "old content");
}

TEST_F (SaveFaults, ADiskThatFillsUpKeepsTheOldFile)
{
    const auto file = settingsDir.getChildFile ("map.lumo");
    const juce::String old ("<map mode=\"GTR\"/> and the rest of the old file, which must survive");
    ASSERT_TRUE (file.replaceWithText (old));

    {
        // Room for the start of the document only: the write comes up short, as on a full disk.
        const FileSizeLimit limit (200);
        saveTo (file);
    }
    expectFailureShown();
    EXPECT_EQ (file.loadFileAsString(), old);
    EXPECT_EQ (folderContent(), juce::StringArray ("map.lumo")) << "no temporary file is left behind";

    saveTo (file);
    EXPECT_EQ (prompts.last().what, What::saveChooser) << "with room again, the save succeeds silently";
    EXPECT_EQ (juce::parseXML (file)->getStringAttribute ("mode"), "GTR");
}

TEST_F (SaveFaults, DevicesAndPipesAreNeverReplaced)
{
    // A full device of our own (the node of /dev/full, made in the scratch folder) and a pipe: a
    // save that renamed its document over them would leave plain files. /dev/full itself is not
    // used, so a fault here cannot take the machine's device away.
    const auto full = settingsDir.getChildFile ("full");
    const auto pipe = settingsDir.getChildFile ("pipe");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const bool haveDevice = mknod (full.getFullPathName().toRawUTF8(), S_IFCHR | 0600, makedev (1, 7)) == 0;

    saveTo (pipe);
    expectFailureShown();
    EXPECT_TRUE (std::filesystem::is_fifo (pathOf (pipe)));

    if (! haveDevice)
        GTEST_SKIP() << "cannot make a device node here; the pipe stood in for it";

    saveTo (full);
    expectFailureShown();
    EXPECT_TRUE (std::filesystem::is_character_file (pathOf (full)));
    EXPECT_EQ (folderContent(), juce::StringArray ("full", "pipe"));
}

TEST_F (PanelTest, APortThatDisappearsBetweenConnectAndSendIsReported)
{
    ASSERT_TRUE (VirtualDevices::install().wasOk());
    auto& kdorn = *VirtualDevices::kdorn();

    prompts.dialogAnswers.push_back ([] (juce::Component& content)
                                     {
                                         dynamic_cast<DeviceSelectComponent&> (content).deviceName = "K-Dorn";
                                         return 1;
                                     });
    click (ui().connectBtn);
    ASSERT_EQ (state().getCurrentOutputDevice(), "K-Dorn");

    kdorn.detachPorts(); // unplugged
    click (ui().sendBtn);
    EXPECT_EQ (prompts.last().title, "Send Mapping");
    EXPECT_EQ (prompts.last().text, "K-Dorn: device does not exist");
    EXPECT_EQ (kdorn.acceptedCount() + kdorn.rejectedCount(), 0);

    kdorn.attachPorts(); // plugged in again: the same name reaches it without a new "Connect"
    click (ui().sendBtn);
    EXPECT_EQ (prompts.last().text, "Done!");
    VirtualDevices::bus()->flush();
    EXPECT_EQ (kdorn.acceptedCount(), 1);

    VirtualDevices::uninstall();
}
