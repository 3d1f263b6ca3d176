#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

/** A folder that a write really reaches and fails on, whoever the tester is.

    Root ignores file permissions, so for root the folder is a read-only tmpfs, mounted in a mount
    namespace of the test's own (unshare), which nobody else sees and which goes with the test.
    For anyone else, taking away the write permission is enough. The folder is made with the
    given files in it, then closed; `ready()` says whether a new file really cannot be made, and
    `why()` what went wrong otherwise. The files named in `writable` stay writable in the closed
    folder (for root, a writable file beside the folder is bind-mounted over each).

    unshare(CLONE_NEWNS) moves only the calling thread into the new namespace when the process has
    other threads (JUCE's, say), so the writes under test must run on the thread that made the
    folder, the message thread of an in-process test. */
class ReadOnlyFolder
{
public:
    ReadOnlyFolder (const juce::File& folderToMake, const juce::StringPairArray& files = {},
                    const juce::StringArray& writable = {})
        : folder (folderToMake)
    {
        if (! folder.createDirectory())
        {
            failure = "cannot make " + folder.getFullPathName();
            return;
        }

        if (geteuid() == 0)
        {
            if (unshare (CLONE_NEWNS) != 0)
            {
                failure = "unshare: " + juce::String (strerror (errno));
                return;
            }
            // Nothing mounted here may reach the machine's own namespace.
            if (mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || mount ("tmpfs", path(), "tmpfs", 0, "size=1m,mode=0755") != 0)
            {
                failure = "mount: " + juce::String (strerror (errno));
                return;
            }
            mounted = true;
        }

        for (const auto& name : files.getAllKeys())
        {
            const auto file = folder.getChildFile (name);
            if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText (files[name]))
            {
                failure = "cannot write " + file.getFullPathName();
                return;
            }
        }

        const bool closed = mounted ? mount ("tmpfs", path(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0
                                    : chmodAll (0555);
        if (! closed)
        {
            failure = "cannot make " + folder.getFullPathName() + " read-only: " + juce::String (strerror (errno));
            return;
        }

        for (const auto& name : writable)
        {
            const auto file = folder.getChildFile (name);
            if (mounted)
            {
                const auto outside = folder.getSiblingFile (folder.getFileName() + "-writable").getChildFile (name);
                if (! outside.getParentDirectory().createDirectory() || ! outside.replaceWithText (files[name])
                    || mount (outside.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr) != 0)
                {
                    failure = "cannot keep " + file.getFullPathName() + " writable: " + juce::String (strerror (errno));
                    return;
                }
            }
            if (::access (file.getFullPathName().toRawUTF8(), W_OK) != 0)
            {
                failure = file.getFullPathName() + " is not writable";
                return;
            }
        }

        // The proof: a new file cannot be made in it.
        const auto probe = folder.getChildFile ("probe").getFullPathName();
        const int fd = ::open (probe.toRawUTF8(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
        {
            ::close (fd);
            ::unlink (probe.toRawUTF8());
            failure = "a new file could still be made in " + folder.getFullPathName();
        }
    }

    ~ReadOnlyFolder()
    {
        if (mounted)
            umount2 (path(), MNT_DETACH);
        else
            chmodAll (0755);
    }

    bool ready() const { return failure.isEmpty(); }
    const juce::String& why() const { return failure; }
    const juce::File& getFolder() const { return folder; }

private:
    const char* path() const { return folder.getFullPathName().toRawUTF8(); }

    bool chmodAll (mode_t mode) const
    {
        bool ok = ::chmod (path(), mode) == 0;
        for (const auto& f : folder.findChildFiles (juce::File::findDirectories, true))
            ok = ::chmod (f.getFullPathName().toRawUTF8(), mode) == 0 && ok;
        return ok;
    }

    const juce::File folder;
    bool mounted = false;
    juce::String failure;

    JUCE_DECLARE_NON_COPYABLE (ReadOnlyFolder)
};
