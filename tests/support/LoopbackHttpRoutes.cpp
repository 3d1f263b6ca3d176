// The routes and the request log, alike on every system; the server itself is started by
// LoopbackHttpServer.cpp or its Windows half.
#include "LoopbackHttpServer.h"

// The port stays 0 until the constructor has read one, so the address is usable only when
// isRunning() is true.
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
    // The list is sent only when it has entries; an empty one leaves delayMs in charge.
    if (! route.delaysMs.isEmpty())
    {
        juce::Array<juce::var> delays;
        for (int d : route.delaysMs)
            delays.add (d);
        r->setProperty ("delaysMs", delays);
    }

    // A file wins over a generated body, and a generated body over text. Zero counts as set for
    // bodyBytes, so it gives a generated body of no bytes, not the text.
    if (route.bodyFile != juce::File())
        r->setProperty ("bodyFile", serverPath (route.bodyFile));
    else if (route.bodyBytes >= 0)
        r->setProperty ("bodyBytes", route.bodyBytes);
    else
        r->setProperty ("body", route.body);

    auto* headers = new juce::DynamicObject();
    for (const auto& key : route.headers.getAllKeys())
        headers->setProperty (key, route.headers[key]);
    r->setProperty ("headers", juce::var (headers));

    // Leading slashes are stripped and one is put back, so "firmware.xml" and "/firmware.xml" are
    // the same route. Serving a path again replaces its earlier route.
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

// Reads the log afresh on each call; a log that does not exist yet gives an empty list.
juce::StringArray LoopbackHttpServer::getRequests() const
{
    juce::StringArray lines;
    lines.addLines (folder.getFile().getChildFile ("requests.log").loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

// Brings the path to the same form as serve() does, then counts the log lines equal to it as a
// whole.
int LoopbackHttpServer::countRequests (const juce::String& path) const
{
    const auto wanted = "/" + path.trimCharactersAtStart ("/");
    int n = 0;
    for (const auto& p : getRequests())
        n += p == wanted ? 1 : 0;
    return n;
}
