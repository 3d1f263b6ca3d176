/*
 * Reads another thread's call stack by sending it a signal whose handler runs on that thread and
 * stores its own backtrace. The caller waits for the frame count, copies the frames out, and can
 * then turn them into text or test the innermost one. The frames and their count are static,
 * shared by every request.
 */
#include "ThreadStack.h"

#if defined(__linux__)
 #include <atomic>
 #include <chrono>
 #include <cstdlib>
 #include <cstring>
 #include <cxxabi.h>
 #include <dlfcn.h>
 #include <execinfo.h>
 #include <signal.h>
 #include <thread>

namespace
{
    constexpr int maxFrames = 48;
    void* frames[maxFrames];
    // -1 means no answer yet. The handler's release store pairs with the acquire loads in `of`, so
    // a reader that sees a count also sees the frames.
    std::atomic<int> depth { -1 };

    int signalNumber() { return SIGRTMIN + 5; }

    void handler (int)
    {
        const int n = backtrace (frames, maxFrames);
        depth.store (n, std::memory_order_release);
    }

    bool install()
    {
        static const bool installed = []
        {
            void* warmUp[2];
            backtrace (warmUp, 2); // loads the unwinder now, not inside the handler
            struct sigaction action {};
            action.sa_handler = handler;
            action.sa_flags = SA_RESTART;
            sigemptyset (&action.sa_mask);
            return sigaction (signalNumber(), &action, nullptr) == 0;
        }();
        return installed;
    }

    std::string demangled (const char* line)
    {
        // "module(mangled+0x12) [0x...]"
        std::string s (line);
        // For "app(_Z3foov+0x12)" open is 3 and plus is 11, so "_Z3foov" is cut out and becomes
        // "foo()". A frame without a symbol, "app(+0x12)", has plus at open + 1 and stays as it
        // is.
        const auto open = s.find ('('), plus = s.find ('+', open == std::string::npos ? 0 : open);
        if (open == std::string::npos || plus == std::string::npos || plus == open + 1)
            return s;
        const auto mangled = s.substr (open + 1, plus - open - 1);
        int status = 0;
        char* name = abi::__cxa_demangle (mangled.c_str(), nullptr, nullptr, &status);
        if (status != 0 || name == nullptr)
            return s;
        std::string result = s.substr (0, open + 1) + name + s.substr (plus);
        std::free (name);
        return result;
    }
} // namespace

std::vector<void*> ThreadStack::of (pthread_t thread)
{
    if (! install())
        return {};
    // Reset before signalling, or the count from an earlier request would end the wait at once.
    depth.store (-1);
    if (pthread_kill (thread, signalNumber()) != 0)
        return {};
    for (int i = 0; i < 500 && depth.load (std::memory_order_acquire) < 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const int n = depth.load (std::memory_order_acquire);
    // Past the handler and the signal's trampoline.
    return n > 2 ? std::vector<void*> (frames + 2, frames + n) : std::vector<void*> {};
}

std::string ThreadStack::describe (const std::vector<void*>& stack)
{
    if (stack.empty())
        return "  (no stack: the thread did not answer)\n";
    std::string text;
    char** lines = backtrace_symbols (stack.data(), (int) stack.size());
    for (size_t i = 0; i < stack.size(); ++i)
        text += "  " + (lines != nullptr ? demangled (lines[i]) : std::string ("?")) + "\n";
    // The strings live in the same block as the array, so one free releases them all.
    std::free (lines);
    return text;
}

bool ThreadStack::isWaitingInPoll (const std::vector<void*>& stack)
{
    // The innermost frame is the one the signal interrupted: inside poll() itself.
    Dl_info info {};
    return ! stack.empty() && dladdr (stack.front(), &info) != 0 && info.dli_sname != nullptr
           && (std::strcmp (info.dli_sname, "poll") == 0 || std::strcmp (info.dli_sname, "__poll") == 0);
}
#endif
