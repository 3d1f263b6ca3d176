#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace NativeWindowSize
{
    /** Tells the window manager that a window which is not resizable has exactly its current size.
        On X11, JUCE 7.0.5 writes the size limits of such a window and overwrites them at once with
        its position hints, so window managers would still let the user resize it. Elsewhere this
        does nothing. */
    void keepFixed (juce::Component& window);
} // namespace NativeWindowSize
