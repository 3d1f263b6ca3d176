/*
 * Runs the HTTP server as a Python child process that shares a scratch folder with the test. The
 * route table goes in through a file, and the request log and the chosen port come back through
 * two others. ClosedPort is independent of this and holds a bare socket.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    juce::File script()
    {
        return juce::File (LUMO_TEST_SOURCE_DIR).getChildFile ("support/loopback_http_server.py");
    }
} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    const auto dir = folder.getFile();
    dir.createDirectory();
    // Written before the launch, so that a route table exists even when no route has been set.
    writeRoutes();

    const auto portFile = dir.getChildFile ("port");
    const juce::StringArray command { "python3",
                                      script().getFullPathName(),
                                      dir.getChildFile ("routes.json").getFullPathName(),
                                      dir.getChildFile ("requests.log").getFullPathName(),
                                      portFile.getFullPathName() };

    if (! process.start (command, 0))
        return;

    // Python starts slowly on a loaded machine: a generous deadline, left as soon as the port is known.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! portFile.existsAsFile() && process.isRunning() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    // A missing file reads as 0, which isRunning() reports as not running.
    port = portFile.loadFileAsString().getIntValue();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The child is stopped first, since it works with files in the folder deleted below.
    process.kill();
    process.waitForProcessToFinish (2000);
    folder.getFile().deleteRecursively();
}

juce::String LoopbackHttpServer::serverPath (const juce::File& file)
{
    return file.getFullPathName();
}

ClosedPort::ClosedPort()
{
    socket = ::socket (AF_INET, SOCK_STREAM, 0);
    // The zeroed sin_port lets bind() choose a free port, which getsockname() then reads back; if
    // any call fails, port stays 0.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    if (socket >= 0 && ::bind (socket, reinterpret_cast<sockaddr*> (&address), length) == 0
        && ::getsockname (socket, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        port = ntohs (address.sin_port);
}

ClosedPort::~ClosedPort()
{
    if (socket >= 0)
        ::close (socket);
}
