#pragma once

#include <juce_core/juce_core.h>

#include <sys/inotify.h>
#include <unistd.h>

/** Tells whether anyone opened a file while it was watched (inotify): "refused unread" means
    never opened, which a cap on the bytes read would hide. */
class OpenWatch
{
public:
    explicit OpenWatch (const juce::File& file)
        : fd (inotify_init1 (IN_NONBLOCK)),
          watch (fd >= 0 ? inotify_add_watch (fd, file.getFullPathName().toRawUTF8(), IN_OPEN | IN_ACCESS) : -1)
    {
    }

    ~OpenWatch()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool ready() const { return watch >= 0; }

    /** Whether the file was opened or read since the watch began. */
    bool opened() const
    {
        alignas (inotify_event) char buffer[4096];
        return ::read (fd, buffer, sizeof (buffer)) > 0;
    }

private:
    const int fd, watch;

    JUCE_DECLARE_NON_COPYABLE (OpenWatch)
};
