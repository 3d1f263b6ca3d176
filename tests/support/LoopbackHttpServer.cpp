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

    port = portFile.loadFileAsString().getIntValue();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    process.kill();
    process.waitForProcessToFinish (2000);
    folder.getFile().deleteRecursively();
}

juce::String LoopbackHttpServer::getBaseUrl() const
{
    return "http://127.0.0.1:" + juce::String (port) + "/";
}

void LoopbackHttpServer::serve (const juce::String& path, const Route& route)
{
    auto* r = new juce::DynamicObject();
    r->setProperty ("status", route.status);
    r->setProperty ("delayMs", route.delayMs);
    r->setProperty ("cutAfterBytes", route.cutAfterBytes);
    r->setProperty ("cutPauseMs", route.cutPauseMs);
    if (! route.delaysMs.isEmpty())
    {
        juce::Array<juce::var> delays;
        for (int d : route.delaysMs)
            delays.add (d);
        r->setProperty ("delaysMs", delays);
    }

    if (route.bodyFile != juce::File())
        r->setProperty ("bodyFile", route.bodyFile.getFullPathName());
    else if (route.bodyBytes >= 0)
        r->setProperty ("bodyBytes", route.bodyBytes);
    else
        r->setProperty ("body", route.body);

    auto* headers = new juce::DynamicObject();
    for (const auto& key : route.headers.getAllKeys())
        headers->setProperty (key, route.headers[key]);
    r->setProperty ("headers", juce::var (headers));

    routes->setProperty ("/" + path.trimCharactersAtStart ("/"), juce::var (r));
    writeRoutes();
}

void LoopbackHttpServer::serveText (const juce::String& path, const juce::String& body, int status)
{
    serve (path, Route::text (body, status));
}

void LoopbackHttpServer::writeRoutes()
{
    // Written whole and renamed into place, so the server never reads half a file.
    folder.getFile().getChildFile ("routes.json").replaceWithText (juce::JSON::toString (juce::var (routes.get())));
}

juce::StringArray LoopbackHttpServer::getRequests() const
{
    juce::StringArray lines;
    lines.addLines (folder.getFile().getChildFile ("requests.log").loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

int LoopbackHttpServer::countRequests (const juce::String& path) const
{
    const auto wanted = "/" + path.trimCharactersAtStart ("/");
    int n = 0;
    for (const auto& p : getRequests())
        n += p == wanted ? 1 : 0;
    return n;
}

ClosedPort::ClosedPort()
{
    socket = ::socket (AF_INET, SOCK_STREAM, 0);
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
