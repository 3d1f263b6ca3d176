#pragma once

#include <juce_core/juce_core.h>

/** The few calls that differ between systems, kept together so that each system's half is one
    place. */
namespace zelko::Platform
{
    /** Asks the system to end this thread's sleeps as close to their time as it can (the pacing's
        1-ms pauses). No effect where there is no such setting. */
    void preferPreciseSleeps();

    /** Whether standard output is a terminal. */
    bool stdoutIsTerminal();

    /** The per-user folder for the program's state (its logs): $XDG_STATE_HOME/ZelkoAudio/KDorn
        (default ~/.local/state/...) on Linux, %LOCALAPPDATA%\ZelkoAudio\KDorn on Windows,
        ~/Library/Logs/ZelkoAudio/KDorn on macOS. */
    juce::File stateFolder();
} // namespace zelko::Platform
