#pragma once

#include <juce_core/juce_core.h>

/** A real HTTP server on 127.0.0.1 and a free port, in a child process, for network tests.
    Routes can be set before or while it runs; every request path is recorded. It stops when
    the object is destroyed. */
class LoopbackHttpServer
{
public:
    struct Route
    {
        int status = 200;
        juce::String body;
        juce::File bodyFile;         // used instead of body when set
        juce::int64 bodyBytes = -1;  // when not negative, a body of that many "x"
        juce::StringPairArray headers;
        int delayMs = 0;             // before the status line
        juce::Array<int> delaysMs;   // when set, instead of delayMs: the n-th request's delay, the last repeating
        int cutAfterBytes = -1;      // when not negative, the body stops after that many bytes
        int cutPauseMs = 0;          // pause before the connection of a cut body closes

        static Route text (const juce::String& body, int status = 200)
        {
            Route r;
            r.body = body;
            r.status = status;
            return r;
        }
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    bool isRunning() const { return port > 0; }
    int getPort() const { return port; }

    /** "http://127.0.0.1:PORT/" */
    juce::String getBaseUrl() const;

    /** Serves `path` (relative, as "firmware.xml") as the route says; other paths answer 404. */
    void serve (const juce::String& path, const Route& route);
    void serveText (const juce::String& path, const juce::String& body, int status = 200);

    /** The paths requested so far, in order, each with its leading "/". */
    juce::StringArray getRequests() const;
    int countRequests (const juce::String& path) const;

private:
    void writeRoutes();

    /** A file's path as the server process sees it. */
    static juce::String serverPath (const juce::File& file);

    juce::TemporaryFile folder;
    juce::ChildProcess process;
    juce::DynamicObject::Ptr routes { new juce::DynamicObject() };
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE (LoopbackHttpServer)
};

/** A port on 127.0.0.1 that nothing listens on, for as long as the object lives: it is bound but
    never listening, so connections are refused and no other test's server can be given it, as
    it could be a port just freed. */
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();

    int getPort() const { return port; }

private:
    int socket = -1, port = 0;

    JUCE_DECLARE_NON_COPYABLE (ClosedPort)
};
