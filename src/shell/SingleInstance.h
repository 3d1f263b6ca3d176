#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** One running editor per user and settings folder. JUCE detects a second instance on Linux but
    never tells the running one, so the hand-over goes through a channel of our own: a lock file
    decides who runs, and a Unix-domain socket beside it, in a folder only the user can enter,
    carries the request to come to the front, with a file to open. The runner also checks the
    peer's user on every connection, so a request from anyone else is refused unread. */
class SingleInstance
{
public:
    /** What a later start asks for: always to come to the front, and to open a file when one is
        given (an absolute path). */
    using Request = std::function<void (const juce::File& fileToOpen)>;

    /** How long a later start waits for the runner to take its request. */
    static constexpr int answerWaitMs = 5000;

    /** Instances with different keys run side by side. `onRequest` is called on the message
        thread whenever a later start asks this one to come forward. `waitMs` is the later start's
        wait; tests shorten it. */
    SingleInstance (const juce::String& key, Request onRequest, int waitMs = answerWaitMs);
    ~SingleInstance();

    enum class Claim
    {
        mine,       ///< this is the only instance; it answers later starts until destroyed
        handedOver, ///< another one runs and took the request
        noAnswer    ///< another one holds the lock but did not take the request
    };

    /** Takes the lock, or hands `fileToOpen` (absolute, or none) to the instance that holds it. */
    Claim claim (const juce::File& fileToOpen = {});

    /** The folder of the lock and socket files: per user, not reachable by others; none when
        the folder found is not the user's own or others may enter it. */
    static juce::File runtimeFolder();

    /** The socket of this key, for tests. */
    juce::File socketFile() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (SingleInstance)
};
