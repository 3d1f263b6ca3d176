/*
 * Runs real SingleInstance objects against real Unix sockets and file locks, in a runtime folder
 * made anew for each test. The first claim() on a key gets `mine` and listens at socketFile(); a
 * later one with the same key passes its file on and gets `handedOver`, or `noAnswer` when the
 * lock is held but nobody replies. The holder's callback is waited for by running the message
 * loop, so a test must do that before it looks at what arrived. Two tests fork a child, to have a
 * holder that can be killed and a peer that is another user.
 */
#include "shell/SingleInstance.h"

#include "support/ScratchFolder.h"

#include "support/Waits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    // A new key on each call keeps tests, and the rounds within one test, from meeting each
    // other's locks and sockets.
    juce::String uniqueKey() { return "test|" + juce::Uuid().toString(); }

    /** Every test gets a runtime folder of its own. */
    class SingleInstanceTest : public ::testing::Test
    {
    protected:
        // The variable has to be set before a test makes its first SingleInstance, because the
        // runtime folder is looked up beneath it.
        void SetUp() override
        {
            scratch = makeScratchFolder ("lumo-runtime");
            ASSERT_TRUE (scratch.isDirectory());
            ::setenv ("XDG_RUNTIME_DIR", scratch.getFullPathName().toRawUTF8(), 1);
        }

        void TearDown() override { scratch.deleteRecursively(); }

        juce::File scratch;
    };

    // Binds and listens at `path` without ever accepting. Returns the descriptor, which stays open
    // until the caller closes it, or -1 on failure, for instance when something already exists at
    // `path`. Closing it leaves the socket's file in place.
    int listeningSocket (const juce::File& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the last byte is never written, so the path stays
        // terminated. A longer path would be cut short and name another place.
        std::strncpy (address.sun_path, path.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 4) != 0)
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }

    // Must give the very name claim() locks, or a lock taken by a test would not stand in its way.
    juce::File lockOf (const SingleInstance& s)
    {
        return s.socketFile().withFileExtension ("lock");
    }
} // namespace

TEST_F (SingleInstanceTest, LaterStartsHandOverTheirFilesAndNeverAnswerThemselves)
{
    const auto key = uniqueKey();
    // Declared before `first`, whose callback refers to it, so that it is destroyed after it.
    juce::Array<juce::File> requests;
    SingleInstance first (key, [&] (const juce::File& f) { requests.add (f); });
    ASSERT_EQ (first.claim(), SingleInstance::Claim::mine);

    bool laterOnesCalled = false;
    // Spaces and a letter outside ASCII have to survive the trip; the file itself need not exist.
    const juce::File file ("/some/folder/with spaces/ü.lumo");
    {
        // Gone before the loop runs, so the request must reach the holder even though its sender
        // no longer exists.
        SingleInstance second (key, [&] (const juce::File&) { laterOnesCalled = true; });
        EXPECT_EQ (second.claim (file), SingleInstance::Claim::handedOver);
    }
    ASSERT_TRUE (runLoopUntil ([&] { return requests.size() == 1; }));
    EXPECT_EQ (requests[0], file);

    SingleInstance third (key, [&] (const juce::File&) { laterOnesCalled = true; });
    // A start without a file is still passed on, and reaches the callback as an empty File.
    EXPECT_EQ (third.claim(), SingleInstance::Claim::handedOver);
    ASSERT_TRUE (runLoopUntil ([&] { return requests.size() == 2; }));
    EXPECT_EQ (requests[1], juce::File());

    // Gives a stray or doubled callback time to show up; without this the two checks below could
    // pass merely because nothing had been delivered yet.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (laterOnesCalled);
    EXPECT_EQ (requests.size(), 2);
}

TEST_F (SingleInstanceTest, OtherKeysRunSideBySideAndTheLockEndsWithItsHolder)
{
    const auto key = uniqueKey();
    juce::File socket;
    {
        SingleInstance first (key, {});
        ASSERT_EQ (first.claim(), SingleInstance::Claim::mine);
        socket = first.socketFile();
        EXPECT_TRUE (socket.exists());

        // Claimed while `first` still holds its own key, so the two locks have to be independent.
        SingleInstance other (uniqueKey(), {});
        EXPECT_EQ (other.claim(), SingleInstance::Claim::mine);
    }
    EXPECT_FALSE (socket.exists());
    SingleInstance next (key, {});
    EXPECT_EQ (next.claim(), SingleInstance::Claim::mine);
}

TEST_F (SingleInstanceTest, AHolderKilledOutrightLeavesNothingThatStopsTheNextStart)
{
    const auto key = uniqueKey();
    // The child reports through this pipe once it has tried to claim, so the parent never kills it
    // too early.
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        SingleInstance holder (key, {});
        const char answer = holder.claim() == SingleInstance::Claim::mine ? 'y' : 'n';
        [[maybe_unused]] auto written = ::write (ready[1], &answer, 1);
        // Keeps the lock held until the kill, and keeps the child from running on into the rest of
        // the test.
        for (;;)
            ::pause();
    }

    char answer = 0;
    ASSERT_EQ (::read (ready[0], &answer, 1), 1);
    ASSERT_EQ (answer, 'y');
    ::kill (child, SIGKILL);
    // kill() only sends the signal. Waiting for the child makes sure that it is gone, and its lock
    // with it, before `next` claims. SIGKILL runs no destructor, so the socket's file stays.
    int status = 0;
    ::waitpid (child, &status, 0);

    juce::Array<juce::File> requests;
    SingleInstance next (key, [&] (const juce::File& f) { requests.add (f); });
    EXPECT_TRUE (next.socketFile().exists()); // left behind by the killed holder
    ASSERT_EQ (next.claim(), SingleInstance::Claim::mine);

    // A handover shows that the new holder really listens at the old place, not just that it got
    // the lock.
    SingleInstance later (key, {});
    EXPECT_EQ (later.claim (juce::File ("/x.lumo")), SingleInstance::Claim::handedOver);
    EXPECT_TRUE (runLoopUntil ([&] { return requests.size() == 1; }));
    ::close (ready[0]);
    ::close (ready[1]);
}

TEST_F (SingleInstanceTest, WhateverSitsAtTheSocketsPlaceIsReplacedByTheNewHolder)
{
    const auto outside = scratch.getChildFile ("outside.txt");
    outside.replaceWithText ("keep me");

    // Each entry puts something different at the socket's path. The link leads to outside.txt,
    // whose text must be unchanged at the end: the link is to be replaced, not written through.
    // The third closes its socket at once and leaves a dead file; the fourth stays open, so a
    // connection there would succeed and get no reply.
    const std::pair<const char*, std::function<void (const juce::File&)>> cases[] = {
        { "a file", [] (const juce::File& f) { f.replaceWithText ("junk"); } },
        { "a symbolic link", [&] (const juce::File& f) { ::symlink (outside.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()); } },
        { "a socket nobody listens on", [] (const juce::File& f) { ::close (listeningSocket (f)); } },
        { "a socket of another program", [] (const juce::File& f) { listeningSocket (f); } },
    };
    for (const auto& [what, plant] : cases)
    {
        SCOPED_TRACE (what);
        const auto key = uniqueKey();
        juce::Array<juce::File> requests;
        SingleInstance holder (key, [&] (const juce::File& f) { requests.add (f); });
        // Planted between construction and claim(): the path is known from the first, but must
        // only be taken over by the second.
        plant (holder.socketFile());
        ASSERT_EQ (holder.claim(), SingleInstance::Claim::mine);

        SingleInstance later (key, {});
        EXPECT_EQ (later.claim (juce::File ("/y.lumo")), SingleInstance::Claim::handedOver);
        EXPECT_TRUE (runLoopUntil ([&] { return requests.size() == 1; }));
    }
    EXPECT_EQ (outside.loadFileAsString(), "keep me");
}

TEST_F (SingleInstanceTest, AHolderThatDoesNotAnswerIsReportedNotWaitedOnForever)
{
    // The later start's wait for an answer, shortened: what is checked is that it ends.
    constexpr int waitMs = 300;
    const auto key = uniqueKey();
    SingleInstance later (key, {}, waitMs);

    // The lock held by something that listens but never answers.
    const auto folder = SingleInstance::runtimeFolder();
    // Asking for the folder also makes it, so the lock file below has somewhere to go.
    ASSERT_NE (folder, juce::File());
    const int lock = ::open (lockOf (later).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    // flock() belongs to the opened file, not to the process, so this lock stands in the way of
    // claim() although both run in the same process.
    ASSERT_EQ (::flock (lock, LOCK_EX | LOCK_NB), 0);
    // The system completes connections to a listening socket without an accept(), so the later
    // start gets through and then waits for a reply that never comes.
    const int mute = listeningSocket (later.socketFile());
    ASSERT_GE (mute, 0);

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_EQ (later.claim (juce::File ("/z.lumo")), SingleInstance::Claim::noAnswer);
    // Far above the 300 ms asked for, so that a slow machine does not fail the test. The unsigned
    // difference stays right even if the counter wraps around.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 30000u);

    // And nothing at all at the socket's place.
    ::close (mute);
    ::unlink (later.socketFile().getFullPathName().toRawUTF8());
    // The lock is still held here, so a missing socket must give noAnswer and not `mine`.
    SingleInstance another (key, {}, waitMs);
    EXPECT_EQ (another.claim(), SingleInstance::Claim::noAnswer);
    ::close (lock);
}

TEST_F (SingleInstanceTest, OnlyAFolderOfTheUsersOwnThatOthersCannotEnterIsTrusted)
{
    const auto folder = scratch.getChildFile ("kdorn-lumo");
    const auto own = scratch.getChildFile ("own");
    const auto pathName = folder.getFullPathName();
    const char* path = pathName.toRawUTF8();

    EXPECT_EQ (SingleInstance::runtimeFolder(), folder) << "made when missing";
    // lstat() looks at the path itself, where stat() would follow a link.
    struct stat info {};
    ASSERT_EQ (::lstat (path, &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // Each entry spoils a freshly made, empty folder and tells whether that worked. The link's
    // target is itself a 0700 folder of this user, so the link alone is the ground for refusal.
    const std::pair<const char*, std::function<bool()>> refused[] = {
        { "open to the group", [&] { return ::chmod (path, 0750) == 0; } },
        { "open to everyone", [&] { return ::chmod (path, 0777) == 0; } },
        { "another user's", [&] { return ::getuid() == 0 && ::chown (path, 65534, 65534) == 0; } },
        { "a symbolic link to the user's own folder",
          [&] { return own.createDirectory() && ::chmod (own.getFullPathName().toRawUTF8(), 0700) == 0 && ::rmdir (path) == 0
                       && ::symlink (own.getFullPathName().toRawUTF8(), path) == 0; } },
        { "a file", [&] { return ::rmdir (path) == 0 && folder.replaceWithText ("x"); } },
    };
    for (const auto& [what, spoil] : refused)
    {
        SCOPED_TRACE (what);
        // Undo the previous round, which may have left a folder, a file or a link; the call below
        // then makes the folder again.
        folder.deleteRecursively();
        ::unlink (path);
        ASSERT_EQ (SingleInstance::runtimeFolder(), folder);
        if (! spoil())
        {
            // Without root the chown is not even tried and that case is skipped; any other case
            // that can't be set up fails the test.
            ASSERT_STREQ (what, "another user's") << "only root can give a folder away";
            continue;
        }
        EXPECT_EQ (SingleInstance::runtimeFolder(), juce::File());

        // Then no lock at all: two editors rather than none.
        SingleInstance a (uniqueKey(), {});
        EXPECT_EQ (a.claim(), SingleInstance::Claim::mine);
    }
}

TEST_F (SingleInstanceTest, RequestsFromAnotherUserAreRefusedUnread)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";

    const auto key = uniqueKey();
    int calls = 0;
    SingleInstance holder (key, [&] (const juce::File&) { ++calls; });
    ASSERT_EQ (holder.claim(), SingleInstance::Claim::mine);

    // Open the way for the other user, as a careless folder would; the check on the peer remains.
    const auto socket = holder.socketFile();
    // Connecting needs passage through every folder on the way and write permission on the socket,
    // hence all three changes.
    ASSERT_EQ (::chmod (socket.getParentDirectory().getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (::chmod (socket.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (::chmod (scratch.getFullPathName().toRawUTF8(), 0777), 0);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // The group goes first, since after setuid() the child would lack the right to change it.
        // It leaves by _exit() throughout, so its copy of `holder` is not destroyed and the real
        // holder's socket stays.
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (3);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, socket.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            ::_exit (4);
        // The path is 7 bytes long, matching the 7 in front of it.
        const char request[] = { 'K', 'D', 'L', 'm', 7, 0, 0, 0, '/', 'x', '.', 'l', 'u', 'm', 'o' };
        // If the holder has already hung up, MSG_NOSIGNAL makes this fail quietly instead of
        // ending the child by a signal, which WIFEXITED below would report.
        [[maybe_unused]] auto sent = ::send (fd, request, sizeof (request), MSG_NOSIGNAL);
        char answer = 0;
        const auto got = ::recv (fd, &answer, 1, 0);
        ::_exit (got == 1 ? 1 : 0);
    }

    int status = 0;
    // This thread is blocked here while the child waits in recv(), so the holder has to turn the
    // connection away without this thread's message loop.
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: answered, 3: could not become another user, 4: could not connect";

    // The same request from this user is taken, so the refusal above was for the user alone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (calls, 0);
    // Closed to others again first: an open folder is refused, and `later` would then get `mine`
    // without any lock instead of handing over.
    ASSERT_EQ (::chmod (socket.getParentDirectory().getFullPathName().toRawUTF8(), 0700), 0);
    SingleInstance later (key, {});
    EXPECT_EQ (later.claim (juce::File ("/x.lumo")), SingleInstance::Claim::handedOver);
    EXPECT_TRUE (runLoopUntil ([&] { return calls == 1; }));
}
