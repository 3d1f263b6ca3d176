/*
 * Checks the upgrade log as a text file on disk: how an attempt becomes one tab-separated line,
 * when the log rotates, and which attempts count as unfinished when it is read back. The fixture
 * gives its tests a scratch folder and a fixed entry, which they vary by result and product. An
 * attempt is opened first, which stores an identifier in the entry, and then appended from that
 * same entry, so both lines carry the same identifier. Reading pairs them up, across the log and
 * its rotated predecessor.
 */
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
        // A fatal failure here makes GoogleTest skip the test body, so no test writes to a folder
        // that was not created.
        void SetUp() override { ASSERT_TRUE (dir.isDirectory()); }
        void TearDown() override { dir.deleteRecursively(); }

        static UpgradeHistory::Entry entry (const juce::String& result)
        {
            UpgradeHistory::Entry e;
            // Months count from 0 in juce::Time, so this is January; the final false means UTC,
            // which keeps the expected text the same in any time zone.
            e.time = juce::Time (2026, 0, 2, 3, 4, 5, 0, false);
            e.productId = 81;
            e.port = "K-Dorn";
            // The tab would split the field in two if written as it is; the expected line has a
            // space in its place.
            e.imageName = "k_dorn\t2.1.bin";
            e.bytes = 63487;
            e.sha256 = juce::String::repeatedString ("ab", 32);
            // 63487 bytes in blocks of 512: 123 full ones hold 62976, and the remaining 511 need
            // one more.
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

        /** Lines of failed attempts up to the size that rotates, written at once: one append()
            each, as an upgrade writes them, takes seconds for a mebibyte. */
        static void fillToTheRotation (const juce::File& log)
        {
            const auto line = UpgradeHistory::format (entry ("Could not connect to hardware")) + "\n";
            // JUCE opens an existing file at its end, so lines already in the log stay and count
            // towards the size. The destructor flushes the rest, so the file is complete when the
            // caller appends.
            juce::FileOutputStream out (log);
            ASSERT_TRUE (out.openedOk());
            while (out.getPosition() < UpgradeHistory::rotateAtBytes)
                out << line;
        }

        juce::File dir = makeScratchFolder ("history");
    };
} // namespace

TEST_F (History, OneLinePerAttemptWithEveryField)
{
    // Neither folder exists yet: append() has to create both.
    const auto log = dir.getChildFile ("a/b/upgrades.log");
    ASSERT_TRUE (UpgradeHistory::append (entry ("ok"), log).wasOk());
    ASSERT_TRUE (UpgradeHistory::append (entry ("Could not write\nnew firmware"), log).wasOk());

    const auto lines = linesOf (log);
    ASSERT_EQ (lines.size(), 2);
    // Nine fields, as this entry was never opened and has no attempt identifier to add as a tenth.
    // The seconds are rounded to one decimal, 35.04 to 35.0.
    EXPECT_EQ (lines[0], "2026-01-02T03:04:05.000Z\t81 K-Dorn\tK-Dorn\tk_dorn 2.1.bin\t63487\t" + juce::String::repeatedString ("ab", 32)
                             + "\t124\t35.0\tok");
    // A line break inside a result becomes a space; otherwise one attempt would read as two lines.
    EXPECT_TRUE (lines[1].endsWith ("\tCould not write new firmware")) << lines[1];
}

TEST_F (History, RotatesAtOneMebibyte)
{
    const auto log = dir.getChildFile ("upgrades.log");
    const auto old = dir.getChildFile ("upgrades.log.1");
    // Exactly at the limit, so this also pins that reaching the size is enough to rotate.
    const juce::MemoryBlock full ((size_t) UpgradeHistory::rotateAtBytes, true);
    log.replaceWithData (full.getData(), full.getSize());
    old.replaceWithText ("older still\n");

    ASSERT_TRUE (UpgradeHistory::append (entry ("ok"), log).wasOk());
    EXPECT_EQ (linesOf (log).size(), 1);
    // The exact size shows that the earlier rotated file was replaced, not extended, and that the
    // new line went to the fresh log.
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
    // The failed append must leave the folder in place.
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

TEST_F (History, KnowsUnfinishedAttemptsUntilTheProductIsUpgradedWell)
{
    const auto log = dir.getChildFile ("upgrades.log");
    // A line from before attempts were opened, and one that is no line of the history.
    ASSERT_TRUE (UpgradeHistory::append (entry ("Could not connect to hardware"), log).wasOk());
    ASSERT_TRUE (log.appendText ("garbage that is no attempt\n"));

    // The empty result does not matter for an opening line, which is read back as "started".
    auto cut = entry ({}); // opened, then the program died
    ASSERT_TRUE (UpgradeHistory::open (cut, log).wasOk());
    auto done = entry ("ok"); // opened and completed well
    done.productId = 79;
    ASSERT_TRUE (UpgradeHistory::open (done, log).wasOk());
    ASSERT_TRUE (UpgradeHistory::append (done, log).wasOk());
    auto failed = entry ("Could not write new firmware"); // opened and completed with a failure
    failed.productId = 79;
    ASSERT_TRUE (UpgradeHistory::open (failed, log).wasOk());
    ASSERT_TRUE (UpgradeHistory::append (failed, log).wasOk());
    // Both entries hold the same time, so the identifier has to differ by something else.
    EXPECT_NE (cut.attempt, failed.attempt);

    auto reading = UpgradeHistory::read (log);
    // Seven lines were written: two without an identifier, one opening, and two pairs. The garbage
    // is counted apart, which leaves six.
    EXPECT_EQ (reading.lines.size(), 6);
    EXPECT_EQ (reading.unreadableLines, 1);
    // A completed failure still counts as unfinished, since the device may be left without working
    // firmware; the pair that ended in "ok" does not.
    ASSERT_EQ (reading.unfinished.size(), 2u);
    EXPECT_EQ (reading.unfinished[0].attempt, cut.attempt);
    EXPECT_EQ (reading.unfinished[0].result, "started");
    EXPECT_EQ (reading.unfinished[0].port, "K-Dorn");
    EXPECT_EQ (reading.unfinished[1].attempt, failed.attempt);
    // The attempt opened last wins, whichever product it belongs to.
    EXPECT_EQ (UpgradeHistory::lastUnfinished (log)->productId, 79);

    // A later upgrade of product 79 that ends well closes its attempt; 81's stays open.
    auto rescue = entry ("ok, K-Dorn has not come back: unplug it and plug it in again");
    rescue.productId = 79;
    ASSERT_TRUE (UpgradeHistory::open (rescue, log).wasOk());
    ASSERT_TRUE (UpgradeHistory::append (rescue, log).wasOk());
    reading = UpgradeHistory::read (log);
    ASSERT_EQ (reading.unfinished.size(), 1u);
    EXPECT_EQ (reading.unfinished[0].attempt, cut.attempt);
    EXPECT_EQ (UpgradeHistory::lastUnfinished (log)->productId, 81);
}

TEST_F (History, ARotationKeepsAnOpenAttempt)
{
    const auto log = dir.getChildFile ("upgrades.log");
    auto cut = entry ({});
    ASSERT_TRUE (UpgradeHistory::open (cut, log).wasOk());
    fillToTheRotation (log);
    // Counted before the append, to show below that the whole log moved, the opening line
    // included.
    const auto before = linesOf (log).size();

    ASSERT_TRUE (UpgradeHistory::append (entry ("Could not connect to hardware"), log).wasOk());
    const auto lines = linesOf (log);
    // The filler lines are failures too, but carry no identifier, so the rotation leaves them
    // behind.
    ASSERT_EQ (lines.size(), 2); // the open attempt, then the new line
    EXPECT_EQ (UpgradeHistory::parse (lines[0])->attempt, cut.attempt);
    EXPECT_EQ (linesOf (dir.getChildFile ("upgrades.log.1")).size(), before);

    // Read across both files it counts once; after a second rotation it is still there.
    ASSERT_EQ (UpgradeHistory::read (log).unfinished.size(), 1u);
    // Without the carried-over line, the next rotation would replace the one file that still held
    // the attempt.
    fillToTheRotation (log);
    auto other = entry ("ok"); // another product's success leaves it open
    other.productId = 79;
    ASSERT_TRUE (UpgradeHistory::append (other, log).wasOk());
    const auto again = UpgradeHistory::read (log);
    ASSERT_EQ (again.unfinished.size(), 1u);
    EXPECT_EQ (again.unfinished[0].attempt, cut.attempt);
}
