// The Windows half of LoopbackHttpServer.h: the same Python server, started on the Unix host
// through Wine (WineHost), which cannot end it: it stops when its folder is removed.
#include "support/LoopbackHttpServer.h"
#include "WineHost.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace
{
    juce::String script()
    {
        return juce::String (LUMO_TEST_SOURCE_DIR) + "/support/loopback_http_server.py";
    }
} // namespace

// If the server cannot be started, or its port file never appears, the constructor still returns
// normally, so a test learns of it only from `port`.
LoopbackHttpServer::LoopbackHttpServer()
{
    // The folder has to be there before the start: it holds the files named in the command, and it
    // is also the one whose removal ends the server.
    const auto dir = folder.getFile();
    dir.createDirectory();
    writeRoutes();

    const auto portFile = dir.getChildFile ("port");
    const juce::StringArray command { "/usr/bin/python3",
                                      script(),
                                      WineHost::unixPath (dir.getChildFile ("routes.json")),
                                      WineHost::unixPath (dir.getChildFile ("requests.log")),
                                      WineHost::unixPath (portFile) };
    if (! WineHost::startUnixProgram (command, dir, 600))
        return;

    // A successful start says nothing about the server listening yet, so the port file is polled
    // for up to 30 s. If it never comes, the text read is empty and `port` becomes 0.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! portFile.existsAsFile() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);

    port = portFile.loadFileAsString().getIntValue();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The watcher ends the server once the folder is gone.
    folder.getFile().deleteRecursively();
}

juce::String LoopbackHttpServer::serverPath (const juce::File& file)
{
    return WineHost::unixPath (file);
}

ClosedPort::ClosedPort()
{
    WSADATA wsa;
    if (WSAStartup (MAKEWORD (2, 2), &wsa) != 0)
        return;
    const SOCKET s = ::socket (AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return;
    socket = (int) s;
    // The zeroed port asks the system for a free one, which `getsockname` then reads back. Nothing
    // calls `listen`, so connections are refused, while the open socket keeps the number from
    // being handed to another program.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    int length = sizeof (address);
    if (::bind (s, reinterpret_cast<sockaddr*> (&address), length) == 0
        && ::getsockname (s, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        port = ntohs (address.sin_port);
}

ClosedPort::~ClosedPort()
{
    if (socket >= 0)
    {
        ::closesocket ((SOCKET) socket);
        WSACleanup();
    }
}
