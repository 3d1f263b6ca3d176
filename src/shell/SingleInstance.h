#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** One running editor per user and settings folder. JUCE detects a second instance on Linux but
    never tells the running one, so the hand-over goes through a channel of our own: a lock file
    decides who runs, and a loopback socket whose port the runner publishes carries the request
    to come to the front. */
class SingleInstance
{
public:
    /** Instances with different keys run side by side. `onAnotherInstance` is called on the
        message thread whenever a later start asks this one to come forward. */
    SingleInstance (const juce::String& key, std::function<void()> onAnotherInstance);
    ~SingleInstance();

    /** True when this is the only instance; it then answers later starts until destroyed.
        False when another one runs: that one has been asked to come to the front. */
    bool claim();

    /** The folder of the lock and port files: per user, not readable by others. */
    static juce::File runtimeFolder();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (SingleInstance)
};
