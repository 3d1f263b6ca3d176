#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace NativeWindow
{
    /** Puts the window on top of the others (mapped and raised). JUCE's toFront only asks the window manager to
        activate it, which does nothing where no window manager runs; this also restacks it
        (a window manager may still decide). Elsewhere this does nothing. */
    void raise (juce::Component& window);
} // namespace NativeWindow
