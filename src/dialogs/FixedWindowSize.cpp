// Only this file needs JUCE's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "FixedWindowSize.h"
#include "DisplayScale.h"

#include <cmath>

#if JUCE_WINDOWS
// From user32, declared here rather than through <windows.h>, whose macros clash with JUCE's names.
namespace Win32
{
    struct Rect
    {
        long left, top, right, bottom;
    };
    constexpr unsigned int keepPlace = 0x0002 | 0x0004 | 0x0010 | 0x0200; // SWP_NOMOVE, NOZORDER, NOACTIVATE, NOOWNERZORDER
} // namespace Win32
extern "C" __declspec (dllimport) int __stdcall GetClientRect (void* window, Win32::Rect* rect);
extern "C" __declspec (dllimport) int __stdcall GetWindowRect (void* window, Win32::Rect* rect);
extern "C" __declspec (dllimport) int __stdcall IsIconic (void* window);
extern "C" __declspec (dllimport) int __stdcall SetWindowPos (void* window, void* after, int x, int y, int width, int height, unsigned int flags);
#endif

namespace
{
    /** A transparent pixel on top of the window that reports when it is painted: JUCE places
        the native window once more on its first paint, and that drops the limits again. */
    class PaintProbe final : public juce::Component
    {
    public:
        explicit PaintProbe (std::function<void()> painted) : onPaint (std::move (painted))
        {
            setInterceptsMouseClicks (false, false);
            setOpaque (false);
            setAlwaysOnTop (true);
            setBounds (0, 0, 1, 1);
        }

        void paint (juce::Graphics&) override { onPaint(); }

    private:
        std::function<void()> onPaint;
    };

    class Keeper final : private juce::ComponentListener, private juce::AsyncUpdater
    {
    public:
        explicit Keeper (juce::Component& w) : window (w), size (w.getWidth(), w.getHeight()), probe ([this] { triggerAsyncUpdate(); })
        {
            window.addChildComponent (probe);
            probe.setVisible (true);
            window.addComponentListener (this);
            writeLimits();
            setClientArea();
        }

        ~Keeper() override
        {
            window.removeComponentListener (this);
            window.removeChildComponent (&probe);
        }

    private:
        void componentMovedOrResized (juce::Component&, bool, bool) override { triggerAsyncUpdate(); }
        void componentParentHierarchyChanged (juce::Component&) override { triggerAsyncUpdate(); }
        void componentVisibilityChanged (juce::Component&) override { triggerAsyncUpdate(); }
        void componentBeingDeleted (juce::Component&) override { delete this; }

        void handleAsyncUpdate() override
        {
            DisplayScale::hold();

#if JUCE_WINDOWS
            // Here the client area is what is kept; setting the logical size again would only
            // bring JUCE's rounding back.
            setClientArea();
#else
            // A window manager that will not take the limits (a tiling one) gets its way in the
            // end rather than an endless exchange of resizes.
            if (window.getWidth() != size.x || window.getHeight() != size.y)
                if (++corrections <= maxCorrections)
                    window.setSize (size.x, size.y);
            writeLimits();
#endif
        }

        /** Windows: JUCE sizes a window on a monitor of its own DPI through its frame, in logical
            pixels: the physical border divided by the scale and rounded, added to the logical
            size, and the sum scaled back. Where the border is not a whole number of logical
            pixels, the client area comes out a pixel or two off (1730 x 877 at 200 % under
            Wine). So the client area is set here in physical pixels, the size times the window's
            scale; the window's logical size then follows what JUCE reads back from that, which
            may be a pixel off the size kept. */
        void setClientArea()
        {
#if JUCE_WINDOWS
            auto* peer = window.getPeer();
            if (peer == nullptr || IsIconic (peer->getNativeHandle()))
                return;

            // The global factor is a float: its last bits would tip a half pixel either way.
            const auto scale = std::round (peer->getPlatformScaleFactor() * (double) window.getDesktopScaleFactor() * 1.0e6) / 1.0e6;
            const auto width = juce::roundToInt (size.x * scale), height = juce::roundToInt (size.y * scale);
            Win32::Rect client {}, frame {};
            if (! GetClientRect (peer->getNativeHandle(), &client) || ! GetWindowRect (peer->getNativeHandle(), &frame))
                return;
            if (client.right == width && client.bottom == height)
                return;
            // A cap against an exchange of resizes with something that will not take this size,
            // counted afresh for each new scale.
            if (const juce::Point<int> target { width, height }; target != lastClientArea)
            {
                lastClientArea = target;
                corrections = 0;
            }
            if (++corrections > maxCorrections)
                return;
            SetWindowPos (peer->getNativeHandle(), nullptr, 0, 0, (int) (frame.right - frame.left - client.right) + width,
                          (int) (frame.bottom - frame.top - client.bottom) + height, Win32::keepPlace);
#endif
        }

        void writeLimits()
        {
#if JUCE_LINUX || JUCE_BSD
            auto* peer = window.getPeer();
            auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
            if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
                return;

            // From the size we keep, never from the peer's bounds, which follow whatever the
            // window manager did; through the global scale first and then the display's, each
            // rounded as the peer rounds it, so that the limits are the size the peer asks for.
            const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
            const auto bounds = window.getScreenBounds().withSize (size.x, size.y);
            const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (
                juce::Rectangle<int> (juce::roundToInt ((float) bounds.getX() * scale), juce::roundToInt ((float) bounds.getY() * scale),
                                      juce::roundToInt ((float) bounds.getWidth() * scale), juce::roundToInt ((float) bounds.getHeight() * scale)));
            const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

            juce::XWindowSystemUtilities::ScopedXLock lock;
            auto* x11 = juce::X11Symbols::getInstance();
            if (auto* hints = x11->xAllocSizeHints())
            {
                hints->flags = PMinSize | PMaxSize | USPosition | USSize;
                hints->x = physical.getX();
                hints->y = physical.getY();
                hints->width = hints->min_width = hints->max_width = physical.getWidth();
                hints->height = hints->min_height = hints->max_height = physical.getHeight();
                x11->xSetWMNormalHints (system->getDisplay(), handle, hints);
                x11->xFree (hints);
                x11->xFlush (system->getDisplay());
            }
#endif
        }

        static constexpr int maxCorrections = 50;

        juce::Component& window;
        const juce::Point<int> size;
        PaintProbe probe;
        int corrections = 0;
        juce::Point<int> lastClientArea; // the client area last set on Windows, in physical pixels
    };
} // namespace

void FixedWindowSize::keep (juce::Component& window)
{
    new Keeper (window); // deletes itself with the window
}

void FixedWindowSize::fitToContent (juce::ResizableWindow& dialog, int contentWidth, int contentHeight)
{
    const auto centre = dialog.getBounds().getCentre();
    dialog.setContentComponentSize (contentWidth, contentHeight);
    dialog.setCentrePosition (centre);
}
