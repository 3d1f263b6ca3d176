/*
 * Decides by an exclusive lock on a file which process is the running one, and lets a later start
 * pass it a path over a Unix-domain socket beside that file. The holder of the lock binds the
 * socket and serves it on a thread of its own; the loser connects, writes one framed request and
 * waits for a one-byte answer. Requests are checked on that thread but acted on in the message
 * thread. When the folder or the lock cannot be used, claim() lets the program run without a
 * channel, and on platforms other than Linux and BSD it does nothing else.
 */
#include "SingleInstance.h"

#include <atomic>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <poll.h>
 #include <sys/file.h>
 #include <sys/socket.h>
 #include <sys/stat.h>
 #include <sys/un.h>
 #include <unistd.h>
#endif

#if JUCE_LINUX || JUCE_BSD
namespace
{
    // A request: the magic, the length of the path in bytes (little-endian), the path (UTF-8,
    // absolute, or empty for "come to the front" alone). The runner answers one byte once it
    // has taken the request.
    constexpr char requestMagic[4] = { 'K', 'D', 'L', 'm' };
    // Bounds the buffer that serve() allocates from a length the peer supplies: a request
    // announcing 16385 bytes is dropped before any allocation.
    constexpr juce::uint32 maxPathBytes = 16384;
    constexpr char acceptedAnswer = 'K';

    // Loops because a stream socket may take only part of the data at a time; false means that the
    // peer may have got some of it.
    bool sendAll (int fd, const void* data, size_t size)
    {
        auto* bytes = static_cast<const char*> (data);
        while (size > 0)
        {
            // Without MSG_NOSIGNAL, writing to a peer that has hung up would raise SIGPIPE, which
            // by default ends the process.
            const auto sent = ::send (fd, bytes, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            bytes += sent;
            size -= (size_t) sent;
        }
        return true;
    }

    /** Reads exactly `size` bytes unless the peer stalls past `deadline` or hangs up. */
    bool receiveAll (int fd, void* data, size_t size, juce::uint32 deadline)
    {
        auto* bytes = static_cast<char*> (data);
        while (size > 0)
        {
            // The time left is worked out anew on each pass, so the deadline bounds the whole
            // message: a peer sending one byte at a time gains no extra time.
            const auto now = juce::Time::getMillisecondCounter();
            if (now >= deadline)
                return false;
            pollfd p { fd, POLLIN, 0 };
            const int ready = ::poll (&p, 1, (int) (deadline - now));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            const auto got = ::recv (fd, bytes, size, 0);
            if (got < 0 && errno == EINTR)
                continue;
            // 0 means that the peer closed its end, which is a failure here because bytes are
            // still missing.
            if (got <= 0)
                return false;
            bytes += got;
            size -= (size_t) got;
        }
        return true;
    }

    // False when the path is empty or does not fit with its terminator, which the byte count
    // leaves out: Linux gives sun_path 108 bytes, so 107 is the longest path. The zeroed structure
    // supplies the terminator.
    bool fillAddress (const juce::File& file, sockaddr_un& address)
    {
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;
        const auto path = file.getFullPathName();
        const auto bytes = path.getNumBytesAsUTF8();
        if (bytes == 0 || bytes >= sizeof (address.sun_path))
            return false;
        std::memcpy (address.sun_path, path.toRawUTF8(), bytes);
        return true;
    }
} // namespace
#endif

struct SingleInstance::Impl final
#if JUCE_LINUX || JUCE_BSD
    : private juce::Thread
#endif
{
    // Only works out the two paths; nothing is opened before claim(). Hashing the key gives a
    // short, valid file name whatever characters the key holds. Without a folder both paths stay
    // empty, which claim() takes to mean that no lock is possible.
    Impl (const juce::String& key, Request callback, int waitMs)
#if JUCE_LINUX || JUCE_BSD
        : juce::Thread ("kdorn-lumo instance channel"),
#else
        :
#endif
          onRequest (std::make_shared<Request> (std::move (callback))), handOverWaitMs (waitMs)
    {
        const auto folder = SingleInstance::runtimeFolder();
        if (folder == juce::File())
            return;
        const auto name = "instance-" + juce::String::toHexString (key.hashCode64());
        lockFile = folder.getChildFile (name + ".lock");
        socket = folder.getChildFile (name + ".sock");
    }

    ~Impl()
#if JUCE_LINUX || JUCE_BSD
        override
#endif
    {
#if JUCE_LINUX || JUCE_BSD
        // The thread polls listenFd, so it has to end before the descriptor is closed. It looks at
        // the exit flag about every 100 ms, well within this limit when idle.
        stopThread (2000);
        if (listenFd >= 0)
        {
            ::close (listenFd);
            // Only while the lock is held is the socket ours to remove.
            ::unlink (socket.getFullPathName().toRawUTF8());
        }
        // Closing the descriptor releases the lock. It comes last, so that the next holder cannot
        // bind its socket and then have it unlinked from here.
        if (lockFd >= 0)
            ::close (lockFd);
#endif
    }

    SingleInstance::Claim claim (const juce::File& fileToOpen)
    {
#if JUCE_LINUX || JUCE_BSD
        if (lockFile == juce::File())
            return Claim::mine; // no safe place for a lock: better two editors than none

        // The file stays behind at exit: the lock decides, not the file's existence. O_CLOEXEC
        // keeps a program started from here from inheriting the descriptor and holding the lock
        // on; O_NOFOLLOW refuses a symbolic link at this name.
        lockFd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd < 0)
            return Claim::mine;

        if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
        {
            // Read before close(), which may change errno. Only EWOULDBLOCK means another holder;
            // after any other error the program runs without the lock.
            const bool heldElsewhere = errno == EWOULDBLOCK;
            ::close (lockFd);
            lockFd = -1;
            if (! heldElsewhere)
                return Claim::mine;
            return handOver (fileToOpen) ? Claim::handedOver : Claim::noAnswer;
        }

        // A failure in here does not change the claim: the program runs, and later starts wait
        // their time out and get noAnswer.
        listen();
        return Claim::mine;
#else
        juce::ignoreUnused (fileToOpen);
        return Claim::mine;
#endif
    }

#if JUCE_LINUX || JUCE_BSD
    /** With the lock held, whatever sits at the socket's place is left over from an editor that
        died, or was put there by something else: either way it goes. */
    void listen()
    {
        sockaddr_un address;
        if (! fillAddress (socket, address))
            return;

        ::unlink (address.sun_path);
        listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0)
            return;
        // bind() creates the socket file with a mode that depends on the umask; chmod() narrows it
        // before listen(), and until listen() a connect is refused.
        if (::bind (listenFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
            || ::chmod (address.sun_path, 0600) != 0 || ::listen (listenFd, 8) != 0)
        {
            ::close (listenFd);
            listenFd = -1;
            return;
        }
        startThread();
    }

    // Serves one connection at a time while others wait in the backlog of 8. The timeout of 100 ms
    // lets the loop notice a request to stop.
    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd p { listenFd, POLLIN, 0 };
            if (::poll (&p, 1, 100) <= 0)
                continue;

            // The accepted descriptor does not inherit close-on-exec from the listening one, so it
            // is asked for here.
            const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            serve (fd);
            ::close (fd);
        }
    }

    // Any failed check returns without an answer; run() then closes the connection, which the
    // other side reads as a refusal.
    void serve (int fd)
    {
        // Only the user who runs this editor may hand it files.
        ucred peer {};
        socklen_t length = sizeof (peer);
        if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
            return;

        // One limit for the whole request, since a stalling peer holds up the others waiting in
        // the queue.
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;
        char header[8];
        if (! receiveAll (fd, header, sizeof (header), deadline) || std::memcmp (header, requestMagic, 4) != 0)
            return;

        // A path of 20 bytes arrives as 14 00 00 00 after the magic, making a request of 28 bytes.
        const auto size = juce::ByteOrder::littleEndianInt (header + 4);
        if (size > maxPathBytes)
            return;

        // The extra zeroed byte ends the string, so strlen() differs from size exactly when the
        // path holds a zero byte. Size 0 reads nothing and stands for no file.
        juce::HeapBlock<char> path (size + 1, true);
        if (! receiveAll (fd, path.get(), size, deadline) || std::strlen (path.get()) != size
            || ! juce::CharPointer_UTF8::isValidString (path.get(), (int) size))
            return;

        const auto text = juce::String::fromUTF8 (path.get(), (int) size);
        if (text.isNotEmpty() && ! juce::File::isAbsolutePath (text))
            return;

        // Answered before the callback is posted: if the answer cannot be sent, the other side
        // reports a failure, so the file is not opened here either.
        if (! sendAll (fd, &acceptedAnswer, 1))
            return;

        // The message may run after this object is gone; the weak pointer then yields nothing and
        // the request is dropped.
        juce::MessageManager::callAsync ([weak = std::weak_ptr<Request> (onRequest),
                                          file = text.isEmpty() ? juce::File() : juce::File (text)]
                                         {
                                             if (auto callback = weak.lock(); callback != nullptr && *callback)
                                                 (*callback) (file);
                                         });
    }

    /** The runner binds its socket right after taking the lock; give it a moment. */
    bool handOver (const juce::File& fileToOpen) const
    {
        sockaddr_un address;
        if (! fillAddress (socket, address))
            return false;

        const auto path = fileToOpen == juce::File() ? juce::String() : fileToOpen.getFullPathName();
        juce::MemoryOutputStream request;
        request.write (requestMagic, 4);
        // writeInt() writes little-endian, as serve() reads it.
        request.writeInt ((int) path.getNumBytesAsUTF8());
        request.write (path.toRawUTF8(), path.getNumBytesAsUTF8());

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) handOverWaitMs;
        // Only a failed connect is tried again, every 50 ms until the deadline. Once connected,
        // the outcome is final, so the request is not sent twice.
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;

            if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
            {
                char answer = 0;
                const bool taken = sendAll (fd, request.getData(), request.getDataSize())
                                   && receiveAll (fd, &answer, 1, deadline) && answer == acceptedAnswer;
                ::close (fd);
                return taken;
            }
            ::close (fd);
            juce::Thread::sleep (50);
        }
        return false;
    }
#endif

    // Shared only so that posted messages can hold a weak reference to it.
    std::shared_ptr<Request> onRequest;
    const int handOverWaitMs;
    juce::File lockFile, socket;
    // -1 means not open; the destructor closes only what is not -1.
    int lockFd = -1, listenFd = -1;
};

SingleInstance::SingleInstance (const juce::String& key, Request onRequest, int waitMs)
    : impl (std::make_unique<Impl> (key, std::move (onRequest), waitMs))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim (const juce::File& fileToOpen)
{
    return impl->claim (fileToOpen);
}

juce::File SingleInstance::socketFile() const
{
    return impl->socket;
}

// The result of mkdir() is ignored, as the folder usually exists; the check below decides in
// either case. The fallback carries the user's id, so that users sharing /tmp get separate
// folders.
juce::File SingleInstance::runtimeFolder()
{
#if JUCE_LINUX || JUCE_BSD
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    auto folder = runtime.startsWithChar ('/') && juce::File (runtime).isDirectory()
                      ? juce::File (runtime).getChildFile ("kdorn-lumo")
                      : juce::File ("/tmp").getChildFile ("kdorn-lumo-" + juce::String ((int) ::getuid()));

    ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);

    // Only a folder of our own that nobody else can enter is trusted.
    struct stat info {};
    // lstat() does not follow a symbolic link, so a link at this name fails the directory test.
    // Mode 0700 leaves 0 under the mask 0077 and passes; 0750 leaves 0050 and is refused.
    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode)
        || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
        return {};
    return folder;
#else
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
#endif
}
