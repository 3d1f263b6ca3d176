#include "SingleInstance.h"

#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    constexpr juce::uint32 channelMagic = 0x4b446c6d;
    const char* const frontRequest = "to-front";

    class Connection final : public juce::InterprocessConnection
    {
    public:
        explicit Connection (std::function<void()> onRequest)
            : juce::InterprocessConnection (true, channelMagic), onFront (std::move (onRequest))
        {
        }

        ~Connection() override { disconnect(); }

        void connectionMade() override {}
        void connectionLost() override {}

        void messageReceived (const juce::MemoryBlock& message) override
        {
            if (message.toString() == frontRequest && onFront)
                onFront();
        }

    private:
        std::function<void()> onFront;
    };
} // namespace

struct SingleInstance::Impl final : private juce::InterprocessConnectionServer
{
    Impl (const juce::String& key, std::function<void()> callback) : onAnotherInstance (std::move (callback))
    {
        const auto folder = SingleInstance::runtimeFolder();
        if (folder == juce::File())
            return;
        const auto name = "instance-" + juce::String::toHexString (key.hashCode64());
        lockFile = folder.getChildFile (name + ".lock");
        portFile = folder.getChildFile (name + ".port");
    }

    ~Impl() override
    {
        stop();
        connections.clear();
#if JUCE_LINUX || JUCE_BSD
        if (lockFd >= 0)
        {
            portFile.deleteFile();
            ::close (lockFd);
        }
#endif
    }

    bool claim()
    {
#if JUCE_LINUX || JUCE_BSD
        if (lockFile == juce::File())
            return true; // no safe place for a lock: better two editors than none

        lockFd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd < 0)
            return true;

        if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
        {
            const bool heldElsewhere = errno == EWOULDBLOCK;
            ::close (lockFd);
            lockFd = -1;
            if (heldElsewhere)
                askRunningInstanceToFront();
            return ! heldElsewhere;
        }

        if (beginWaitingForSocket (0, "127.0.0.1"))
            portFile.replaceWithText (juce::String (getBoundPort()));
        return true;
#else
        return true;
#endif
    }

    void askRunningInstanceToFront() const
    {
        // The runner publishes its port right after taking the lock; give it a moment.
        const auto deadline = juce::Time::getMillisecondCounter() + 3000;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            const int port = portFile.loadFileAsString().trim().getIntValue();
            if (port > 0)
            {
                Connection connection ({});
                if (connection.connectToSocket ("127.0.0.1", port, 500))
                {
                    connection.sendMessage (juce::MemoryBlock (frontRequest, std::strlen (frontRequest)));
                    return;
                }
            }
            juce::Thread::sleep (50);
        }
    }

    juce::InterprocessConnection* createConnectionObject() override
    {
        auto callback = [weak = juce::WeakReference<Impl> (this)]
        {
            if (weak != nullptr && weak->onAnotherInstance)
                weak->onAnotherInstance();
        };
        const juce::ScopedLock sl (connectionLock);
        // Earlier requesters have hung up by now; keep only live connections.
        for (int i = connections.size(); --i >= 0;)
            if (! connections[i]->isConnected())
                connections.remove (i);
        return connections.add (new Connection (callback));
    }

    std::function<void()> onAnotherInstance;
    juce::File lockFile, portFile;
    int lockFd = -1;
    juce::CriticalSection connectionLock;
    juce::OwnedArray<Connection> connections;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
};

SingleInstance::SingleInstance (const juce::String& key, std::function<void()> onAnotherInstance)
    : impl (std::make_unique<Impl> (key, std::move (onAnotherInstance)))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    return impl->claim();
}

juce::File SingleInstance::runtimeFolder()
{
#if JUCE_LINUX || JUCE_BSD
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    auto folder = runtime.startsWithChar ('/') && juce::File (runtime).isDirectory()
                      ? juce::File (runtime).getChildFile ("kdorn-lumo")
                      : juce::File ("/tmp").getChildFile ("kdorn-lumo-" + juce::String ((int) ::getuid()));

    ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);

    // Only a folder of our own that nobody else can write into is trusted.
    struct stat info {};
    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode)
        || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
        return {};
    return folder;
#else
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
#endif
}
