#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace FixedWindowSize
{
    /** Holds a window that is not resizable at its present size for as long as it lives.

        On X11, JUCE 7.0.5 writes the size limits of such a window and overwrites them at once
        with its position hints, so a window manager may map it at a size of its own choosing (as
        small as 128 x 128) or let the user resize it. So after every move or resize the limits
        are written again, min = max = this size, and a size forced on the window from outside is
        undone. Call before the window is first shown, so a window manager sees the limits when
        it maps the window. Elsewhere the limits JUCE sets suffice.

        The client area is held at this size times the window's scale, to the physical pixel,
        which JUCE's own sizing misses by a pixel or two at some scales (on Windows at some
        monitor scales; on Linux when the desktop's scale changed while the program runs). The
        window's logical size may then differ from this size by a pixel, as JUCE reads it back;
        a window whose content must keep its own size lays it out at that size itself. */
    void keep (juce::Component& window);

    /** A dialog built with a native title bar is sized for JUCE's own title bar and border
        first, and its content stretched to that; this gives both the content's own size again,
        centred where the dialog was. */
    void fitToContent (juce::ResizableWindow& dialog, int contentWidth, int contentHeight);
} // namespace FixedWindowSize
