/*
 * Tests that the editor's maps survive between runs in a juce::PropertiesFile, and what happens
 * when that file is damaged, blocked, oversized or odd. A test first puts files under settingsDir,
 * then calls state(), because the stored maps are read when the singleton is created. It calls
 * deleteInstance() before looking at the disk again, because that is when the maps are written. An
 * instance is created once per run, so the test of a real restart needs a second process.
 */
#include "support/EditorStateFixture.h"

#include "app/Settings.h"
#include "support/ChildPhase.h"

#include <cstdlib>
#include <filesystem>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif


namespace
{
    // Parent and child both use this name: the parent passes it to runChildPhase() with the
    // folder, and the child reads the folder back from its environment.
    const char* settingsFolderVariable = "LUMO_TEST_SETTINGS_RUN";

    // Opens the file with the application's own storage options, so the test reads it as the
    // editor would. The result is nullptr when there is no "modes" value or its text is not XML.
    std::unique_ptr<juce::XmlElement> storedModes (const juce::File& file)
    {
        // A new PropertiesFile loads from disk, so what comes back is what was saved and not
        // something still held in memory.
        juce::PropertiesFile props (file, Settings::storageOptions());
        return props.getXmlValue ("modes");
    }

    // Returns void because gtest's ASSERT_ macros can be used only in functions that return
    // nothing.
    void store (const juce::File& file, const juce::String& modesXml)
    {
        juce::PropertiesFile props (file, Settings::storageOptions());
        // The parsed element is a temporary that lives until the end of this statement. That is
        // long enough, as setValue() turns it into text at once.
        props.setValue ("modes", juce::parseXML (modesXml).get());
        // Saving explicitly gives a result to check. The destructor would also write the file but
        // could not report a failure.
        ASSERT_TRUE (props.save());
    }
} // namespace

// Run only as the child of SettingsStore.EditsComeBackAfterARestart.
TEST (SettingsChild, DISABLED_EditLogicAndQuit)
{
    // The DISABLED_ prefix keeps gtest from running this test in a normal run. If it is started by
    // hand without the variable, the default is an empty string and the next line stops it before
    // any settings are touched.
    const auto folder = juce::SystemStats::getEnvironmentVariable (settingsFolderVariable, {});
    ASSERT_TRUE (folder.isNotEmpty()) << "run by SettingsStore.EditsComeBackAfterARestart, which names the folder";

    // Must come before the first get(), which creates the instance and reads the settings from the
    // folder known at that moment.
    SteloPlus::setSettingsFolder (juce::File (folder));
    auto& s = *SteloPlus::singletonHolder.get();
    s.setCtMode (2);
    // setCtMode (2) has made "Logic" current, so this edit lands in the third map. The nullptr
    // means that the change is not recorded by an undo manager.
    s.getCurrentMap().getControlById (2).setProperty (Tags::chan, 3, nullptr);
    // Stands for quitting the editor: the maps are written here, and the parent finds them once
    // the child has ended.
    SteloPlus::singletonHolder.deleteInstance();
}

using SettingsStore = EditorStateTest;

// The first run happens in a child process and the second in this one, with settingsDir as the
// folder they share.
TEST_F (SettingsStore, EditsComeBackAfterARestart)
{
    // Has to come before the first state() call here. An instance created earlier would have read
    // the folder while it was still empty.
    ASSERT_TRUE (runChildPhase ("SettingsChild.DISABLED_EditLogicAndQuit", settingsFolderVariable, settingsDir));

    // What the first run left on disk: it could write the common file, so it is there.
    const auto stored = storedModes (settingsDir.getChildFile ("common/KDorn.conf"));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("current"), "Logic");
    // All seven maps are stored, although the child edited only one.
    ASSERT_EQ (stored->getNumChildElements(), 7);
    // Indices count from 0: child 2 is the third map, "Logic", and element 1 of its controls is
    // the control with id 2.
    const auto* logicControl2 = stored->getChildElement (2)->getChildByName ("controls")->getChildElement (1);
    EXPECT_EQ (logicControl2->getStringAttribute ("id"), "2");
    EXPECT_EQ (logicControl2->getStringAttribute ("chan"), "3");

    // The second run reads them back.
    EXPECT_EQ (state().getCurrentCtMode().type, 2);
    // Compared as text, so the check holds whether the restored property is a number or a string.
    EXPECT_EQ (state().getCurrentMap().getControlById (2).getProperty (Tags::chan).toString(), "3");
    // ValueTree's == asks whether both refer to the same node, not whether the contents are equal.
    // The current map must therefore be the tree's own third child and not a copy, or later edits
    // would not be stored.
    EXPECT_EQ (state().getModes().getChild (2), state().getCurrentMap().getTree());
}

// The common file has priority. The user file is the fallback when the common one cannot be
// written.
TEST_F (SettingsStore, LandsInTheUserFileWhenTheCommonFileCannotBeWritten)
{
    // With a regular file named "common", the path common/KDorn.conf has no folder to live in, so
    // it cannot be created. Unlike removed write permission, this also works when the tests run as
    // root.
    settingsDir.getChildFile ("common").replaceWithText ("a file where the folder would be");

    state().setCtMode (6);
    SteloPlus::singletonHolder.deleteInstance();

    const auto stored = storedModes (settingsDir.getChildFile ("KDorn.conf"));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("current"), "Program");
}

// A save may replace only the "modes" value. Anything else stored in the same file has to be
// carried over.
TEST_F (SettingsStore, OtherKeysInTheFileSurviveASave)
{
    const auto file = settingsDir.getChildFile ("common/KDorn.conf");
    {
        // The inner block matters: the PropertiesFile writes its value at the latest when it is
        // destroyed, and that must happen before state() reads the file.
        juce::PropertiesFile props (file, Settings::storageOptions());
        props.setValue ("windowPosition", "10 20");
    }
    state().setCtMode (1);
    SteloPlus::singletonHolder.deleteInstance();

    juce::PropertiesFile props (file, Settings::storageOptions());
    EXPECT_EQ (props.getValue ("windowPosition"), "10 20");
    EXPECT_TRUE (props.containsKey ("modes"));
}

// Unreadable contents must not stop the start: all seven factory maps are there and "GTR", type 0,
// is current.
TEST_F (SettingsStore, ACorruptFileGivesTheFactoryMaps)
{
    const auto file = settingsDir.getChildFile ("common/KDorn.conf");
    // create() also makes the missing "common" folder, which the write on the next line needs.
    file.create();
    file.replaceWithData ("\x01\x02garbage\xff\xfe not a property file", 30);

    EXPECT_EQ (state().getModes().getNumChildren(), 7);
    EXPECT_EQ (state().getCurrentCtMode().type, 0);
    EXPECT_EQ (state().getModes().getChild (2).getChildWithName (Tags::controls).getChild (0).getProperty (Tags::value),
               juce::var (89)) << "Logic's template";
}

// Stored maps are judged one by one, so a bad map costs only its own mode and the good ones beside
// it are still used.
TEST_F (SettingsStore, BadStoredMapsLeaveTheFactoryMapOfTheirMode)
{
    // Live is good and edited, Logic has channel 17, a stray map names no mode, current is CC.
    store (settingsDir.getChildFile ("common/KDorn.conf"),
           "<modes current=\"CC\">"
           "<map mode=\"Live\" name=\"Ableton Live\"><controls><control id=\"1\" kind=\"button\" chan=\"5\" value=\"7\"/></controls></map>"
           "<map mode=\"Logic\" name=\"Logic\"><controls><control id=\"1\" chan=\"17\"/></controls></map>"
           "<map mode=\"Cubase\"><controls/></map>"
           "</modes>");

    auto modes = state().getModes();
    ASSERT_EQ (modes.getNumChildren(), 7);
    // "Live" is accepted, so its control 1 has the stored channel 5 and not the factory channel 1.
    EXPECT_EQ (modes.getChild (1).getChildWithName (Tags::controls).getChild (0).getProperty (Tags::chan).toString(), "5");
    // The stored "Live" map holds only control 1. Control 2 is filled in from the factory map, so
    // a partial map is still complete after loading.
    EXPECT_EQ (modes.getChild (1).getChildWithName (Tags::controls).getChild (1).getProperty (Tags::chan).toString(), "1");
    // Channels run from 1 to 16, so 17 is refused and "Logic" shows the factory channel 1.
    EXPECT_EQ (modes.getChild (2).getChildWithName (Tags::controls).getChild (0).getProperty (Tags::chan), juce::var (1));
    // The "Cubase" map neither adds an eighth child nor shifts the others: child m still belongs
    // to mode m.
    for (int m = 0; m < 7; ++m)
        EXPECT_EQ (modes.getChild (m).getProperty (Tags::mode).toString(), CtMode::slugForType (m));
    // "CC" is type 5. It becomes current although the file holds no map for it.
    EXPECT_EQ (state().getCurrentCtMode().type, 5);
}

TEST_F (SettingsStore, LumoNeitherReadsNorWrites)
{
    store (settingsDir.getChildFile ("common/KDorn.conf"), "<modes current=\"Program\"/>");
    // Must be set before state() creates the instance, or the file would already have been read.
    SteloPlus::setRestoreSettings (false);

    // The file names "Program", which is type 6. Type 0 shows that it was not used.
    EXPECT_EQ (state().getCurrentCtMode().type, 0);
    state().setCtMode (3);
    SteloPlus::singletonHolder.deleteInstance();

    // Mode 3 was chosen before the instance was deleted, so a write would have changed "Program"
    // to "Samplitude" here or created the user file checked next.
    EXPECT_EQ (storedModes (settingsDir.getChildFile ("common/KDorn.conf"))->getStringAttribute ("current"), "Program");
    EXPECT_FALSE (settingsDir.getChildFile ("KDorn.conf").exists());
}

#if ! JUCE_WINDOWS // XDG folders are the Linux side
TEST (SettingsFiles, UserFileFollowsXdgConfigHome)
{
    // setenv() changes the whole process, so the old value is kept and put back at the end for the
    // tests that follow.
    const auto old = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    setenv ("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ (Settings().getUserFile().getFullPathName(), "/tmp/xdg-test/ZelkoAudio/KDorn/KDorn.conf");
    // A relative path is not used: the result is the same ~/.config path as with the variable
    // unset.
    setenv ("XDG_CONFIG_HOME", "relative/path", 1);
    EXPECT_EQ (Settings().getUserFile(), juce::File ("~/.config/ZelkoAudio/KDorn/KDorn.conf"));
    unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (Settings().getUserFile(), juce::File ("~/.config/ZelkoAudio/KDorn/KDorn.conf"));
    EXPECT_EQ (Settings().getCommonFile(), juce::File ("/var/ZelkoAudio/KDorn/KDorn.conf"));
    if (old.isNotEmpty())
        setenv ("XDG_CONFIG_HOME", old.toRawUTF8(), 1);
}
#endif

// The file is prepared in JUCE's XML format although the editor's own options name another one.
// Both the maps and the foreign key must be read from it.
TEST_F (SettingsStore, AFileInJucesXmlFormatKeepsItsKeys)
{
    const auto file = settingsDir.getChildFile ("common/KDorn.conf");
    {
        auto options = Settings::storageOptions();
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile props (file, options);
        props.setValue ("windowPosition", "10 20");
        props.setValue ("modes", juce::parseXML ("<modes current=\"Logic\"><map mode=\"Logic\" name=\"Logic\"><controls>"
                                                 "<control id=\"2\" kind=\"button\" chan=\"3\" value=\"9\"/></controls></map></modes>").get());
        ASSERT_TRUE (props.save());
    }
    // Makes sure the preparation really produced XML. Otherwise the test would only repeat the
    // case of the usual format.
    ASSERT_TRUE (file.loadFileAsString().startsWith ("<?xml"));

    EXPECT_EQ (state().getCurrentCtMode().type, 2) << "the stored maps are read";
    EXPECT_EQ (state().getCurrentMap().getControlById (2).getProperty (Tags::value).toString(), "9");
    SteloPlus::singletonHolder.deleteInstance();

    juce::PropertiesFile props (file, Settings::storageOptions());
    EXPECT_EQ (props.getValue ("windowPosition"), "10 20") << "other keys survive the save";
    EXPECT_TRUE (props.containsKey ("modes"));
}

// A file that counts as damaged is replaced as a whole, so its keys are lost. An intact file keeps
// them, as OtherKeysInTheFileSurviveASave shows.
TEST_F (SettingsStore, XmlThatTheSafeCheckRefusesCountsAsDamaged)
{
    const auto file = settingsDir.getChildFile ("common/KDorn.conf");
    file.create();
    // This is well-formed XML with a key "a", but the VALUE element contains a processing
    // instruction and text, which a property file has no use for.
    file.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\" val=\"1\"><?pi?>text</VALUE></PROPERTIES>");

    EXPECT_EQ (state().getCurrentCtMode().type, 0);
    state().setCtMode (4);
    SteloPlus::singletonHolder.deleteInstance();

    juce::PropertiesFile props (file, Settings::storageOptions());
    EXPECT_FALSE (props.containsKey ("a"));
    EXPECT_TRUE (props.containsKey ("modes")) << "a damaged file is replaced at quit";
}

#if ! JUCE_WINDOWS // FIFOs are POSIX
// Something other than a regular file at the common path must be left alone, and the maps then go
// to the user file.
TEST_F (SettingsStore, APipeInThePlaceOfTheFileIsNeitherReadNorReplaced)
{
    const auto common = settingsDir.getChildFile ("common");
    common.createDirectory();
    const auto pipe = common.getChildFile ("KDorn.conf");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // Reading it would wait for a writer for ever.
    EXPECT_EQ (state().getCurrentCtMode().type, 0);
    state().setCtMode (3);
    SteloPlus::singletonHolder.deleteInstance();

    std::error_code error;
    // The overload with an error_code returns false instead of throwing if the pipe has gone, so
    // the test fails with a normal message.
    EXPECT_TRUE (std::filesystem::is_fifo (pipe.getFullPathName().toStdString(), error));
    const auto stored = storedModes (settingsDir.getChildFile ("KDorn.conf"));
    ASSERT_NE (stored, nullptr) << "the maps went to the user file";
    EXPECT_EQ (stored->getStringAttribute ("current"), "Samplitude");
}
#endif

// The size limit is checked before reading. An oversized file is treated like a damaged one:
// ignored at start and replaced at quit.
TEST_F (SettingsStore, AFileLargerThanOneMebibyteIsDamaged)
{
    const auto file = settingsDir.getChildFile ("common/KDorn.conf");
    store (file, "<modes current=\"Program\"/>");
    // Still a valid property file, but too large to be read at start.
    {
        // FileOutputStream keeps the existing contents. Writing one byte at position 2 MiB
        // stretches the file to 2097153 bytes, with zeros filling the gap.
        juce::FileOutputStream out (file);
        out.setPosition (2 * 1024 * 1024);
        out.writeByte (0);
    }
    ASSERT_GT (file.getSize(), 1024 * 1024);

    // The file still begins with a valid "Program" setting, so type 6 here would mean that it had
    // been read.
    EXPECT_EQ (state().getCurrentCtMode().type, 0) << "not read";
    SteloPlus::singletonHolder.deleteInstance();
    EXPECT_LT (file.getSize(), 1024 * 1024) << "replaced at quit";
    const auto stored = storedModes (file);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("current"), "GTR");
}
