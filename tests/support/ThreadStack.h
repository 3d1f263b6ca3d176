#pragma once

#if defined(__linux__)
 #include <pthread.h>
 #include <string>
 #include <vector>

/** Where another thread is now: a signal sent to it takes its stack there, so a thread stopped
    where it blocks names that place in its own frames. */
namespace ThreadStack
{
    /** The frames of `thread` below the signal handler, innermost first; empty if the thread did
        not answer within half a second. One caller at a time. */
    std::vector<void*> of (pthread_t thread);

    /** One line per frame, demangled where the name is known. */
    std::string describe (const std::vector<void*>& frames);

    /** True if the innermost frame is poll(), where JUCE's message loop waits for its next event. */
    bool isWaitingInPoll (const std::vector<void*>& frames);
} // namespace ThreadStack
#endif
