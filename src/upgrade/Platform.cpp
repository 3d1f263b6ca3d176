#include "Platform.h"

#if JUCE_LINUX
 #include <sys/prctl.h>
#endif
#if JUCE_WINDOWS
 #include <io.h>
 #include <stdio.h>
#else
 #include <unistd.h>
#endif

namespace zelko::Platform
{
    void preferPreciseSleeps()
    {
#if JUCE_LINUX
        // The default slack lets a 1-ms sleep end 50 us late; the pacing needs better.
        prctl (PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    }

    bool stdoutIsTerminal()
    {
#if JUCE_WINDOWS
        return _isatty (_fileno (stdout)) != 0;
#else
        return isatty (STDOUT_FILENO) != 0;
#endif
    }

    juce::File stateFolder()
    {
        const juce::String sub ("ZelkoAudio/KDorn");
#if JUCE_WINDOWS
        const auto local = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});
        const auto base = local.isNotEmpty() ? juce::File (local)
                                             : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        return base.getChildFile (sub);
#elif JUCE_MAC
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Logs").getChildFile (sub);
#else
        // An XDG variable that is not an absolute path is to be ignored.
        const auto state = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
        const auto base = juce::File::isAbsolutePath (state) ? juce::File (state)
                                                              : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
        return base.getChildFile (sub);
#endif
    }
} // namespace zelko::Platform
