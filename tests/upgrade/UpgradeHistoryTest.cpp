#include "support/Environment.h"
#include "support/ScratchFolder.h"

#include "upgrade/UpgradeHistory.h"

#include <gtest/gtest.h>

using namespace zelko;

namespace
{
    class History : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (dir.isDirectory()); }
        void TearDown() override { dir.deleteRecursively(); }

        static UpgradeHistory::Entry entry (const juce::String& result)
        {
            UpgradeHistory::Entry e;
            e.time = juce::Time (2026, 0, 2, 3, 4, 5, 0, false);
            e.productId = 81;
            e.port = "K-Dorn";
            e.imageName = "k_dorn\t2.1.bin";
            e.bytes = 63487;
            e.sha256 = juce::String::repeatedString ("ab", 32);
            e.blocksAcknowledged = 124;
            e.seconds = 35.04;
            e.result = result;
            return e;
        }

        static juce::StringArray linesOf (const juce::File& file)
        {
            juce::StringArray lines;
            file.readLines (lines);
            lines.removeEmptyStrings();
            return lines;
        }

        juce::File dir = makeScratchFolder ("history");
    };
} // namespace

TEST_F (History, OneLinePerAttemptWithEveryField)
{
    const auto log = dir.getChildFile ("a/b/upgrades.log");
    ASSERT_TRUE (UpgradeHistory::append (entry ("ok"), log).wasOk());
    ASSERT_TRUE (UpgradeHistory::append (entry ("Could not write\nnew firmware"), log).wasOk());

    const auto lines = linesOf (log);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "2026-01-02T03:04:05.000Z\t81 K-Dorn\tK-Dorn\tk_dorn 2.1.bin\t63487\t" + juce::String::repeatedString ("ab", 32)
                             + "\t124\t35.0\tok");
    EXPECT_TRUE (lines[1].endsWith ("\tCould not write new firmware")) << lines[1];
}

TEST_F (History, RotatesAtOneMebibyte)
{
    const auto log = dir.getChildFile ("upgrades.log");
    const auto old = dir.getChildFile ("upgrades.log.1");
    const juce::MemoryBlock full ((size_t) UpgradeHistory::rotateAtBytes, true);
    log.replaceWithData (full.getData(), full.getSize());
    old.replaceWithText ("older still\n");

    ASSERT_TRUE (UpgradeHistory::append (entry ("ok"), log).wasOk());
    EXPECT_EQ (linesOf (log).size(), 1);
    EXPECT_EQ (old.getSize(), UpgradeHistory::rotateAtBytes);

    // Below the size nothing moves.
    ASSERT_TRUE (UpgradeHistory::append (entry ("ok"), log).wasOk());
    EXPECT_EQ (linesOf (log).size(), 2);
    EXPECT_EQ (old.getSize(), UpgradeHistory::rotateAtBytes);
}

TEST_F (History, ALogThatCannotBeWrittenFailsWithItsName)
{
    // A file where its folder should be, and a folder where the log should be.
    dir.getChildFile ("blocked").replaceWithText ("");
    const auto underFile = dir.getChildFile ("blocked/upgrades.log");
    const auto folder = dir.getChildFile ("upgrades.log");
    folder.createDirectory();

    for (const auto& log : { underFile, folder })
    {
        const auto result = UpgradeHistory::append (entry ("ok"), log);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (log.getFullPathName())) << result.getErrorMessage();
    }
    EXPECT_TRUE (folder.isDirectory());
}

#if ! JUCE_WINDOWS
TEST (HistoryFolder, FollowsXdgStateHome)
{
    setenv ("XDG_STATE_HOME", "/tmp/lumo-state-x", 1);
    EXPECT_EQ (UpgradeHistory::defaultFile().getFullPathName(), "/tmp/lumo-state-x/ZelkoAudio/KDorn/upgrades.log");

    // Unset or not absolute: the default under the home folder.
    setenv ("XDG_STATE_HOME", "relative/state", 1);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_EQ (UpgradeHistory::defaultFile(), home.getChildFile (".local/state/ZelkoAudio/KDorn/upgrades.log"));
    unsetenv ("XDG_STATE_HOME");
    EXPECT_EQ (UpgradeHistory::defaultFile(), home.getChildFile (".local/state/ZelkoAudio/KDorn/upgrades.log"));
}
#endif
