// Only this file of the window layer needs JUCE's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "NativeWindow.h"

void NativeWindow::raise (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    x11->xMapRaised (system->getDisplay(), (::Window) (juce::pointer_sized_uint) peer->getNativeHandle());
    x11->xFlush (system->getDisplay());
#else
    juce::ignoreUnused (window);
#endif
}
