// Only this file needs JUCE's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "NativeWindowSize.h"

void NativeWindowSize::keepFixed (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    // Without a native window or an X connection there is nowhere to set hints.
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;

    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto bounds = peer->getBounds();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    if (auto* hints = x11->xAllocSizeHints())
    {
        // Setting the hints replaces the whole property, so position and size go in again beside
        // the limits. Minimum and maximum both equal the current size: at 800 by 600 no other size
        // is allowed.
        hints->flags = PMinSize | PMaxSize | USPosition | USSize;
        hints->x = bounds.getX();
        hints->y = bounds.getY();
        hints->width = hints->min_width = hints->max_width = bounds.getWidth();
        hints->height = hints->min_height = hints->max_height = bounds.getHeight();
        x11->xSetWMNormalHints (system->getDisplay(), handle, hints);
        // The structure was allocated by Xlib, so Xlib has to free it.
        x11->xFree (hints);
        x11->xFlush (system->getDisplay());
    }
#else
    juce::ignoreUnused (window);
#endif
}
