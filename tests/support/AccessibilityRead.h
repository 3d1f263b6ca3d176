#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace accessibility
{
    /** The application runs with JUCE's X error handler, which ignores errors such as the one
        JUCE itself causes without a window manager (it asks for WM_STATE before anyone made it).
        JUCE installs it only in a standalone application, so a test process installs its own. */
    inline void ignoreXErrorsAsTheApplicationDoes()
    {
        using Handler = int (*) (void*, void*);
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
    }

    struct Read
    {
        juce::String title, value, help, description;
    };

    /** What a screen reader gets: only a component on the desktop has a handler. */
    inline Read read (juce::Component& c)
    {
        auto* handler = c.getAccessibilityHandler();
        if (handler == nullptr)
            return { "<no handler>", {}, {}, {} };
        auto* value = handler->getValueInterface();
        return { handler->getTitle(), value != nullptr ? value->getCurrentValueAsString() : juce::String ("<no value>"),
                 handler->getHelp(), handler->getDescription() };
    }
} // namespace accessibility
