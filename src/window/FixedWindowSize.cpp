// Only this file needs JUCE's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "FixedWindowSize.h"
#include "DisplayScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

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
    /** A transparent layer over the whole window that reports every paint. JUCE places the
        native window once more whenever it paints into a new image, which drops the limits: on
        its first paint, and on the first after it let go of the image (which the keeper's timer
        prevents). That paint may be of one control alone, so the layer covers every pixel. */
    class PaintProbe final : public juce::Component
    {
    public:
        explicit PaintProbe (std::function<void()> painted) : onPaint (std::move (painted))
        {
            setInterceptsMouseClicks (false, false);
            setOpaque (false);
            setAlwaysOnTop (true);
            setAccessible (false);
        }

        void paint (juce::Graphics&) override { onPaint(); }

    private:
        std::function<void()> onPaint;
    };

    class Keeper final : private juce::ComponentListener, private juce::AsyncUpdater, private juce::Timer
    {
    public:
        explicit Keeper (juce::Component& w) : window (w), size (w.getWidth(), w.getHeight()), probe ([this] { triggerAsyncUpdate(); })
        {
            window.addChildComponent (probe);
            probe.setBounds (window.getLocalBounds());
            probe.setVisible (true);
            window.addComponentListener (this);
            writeLimits();
            setClientArea();
#if JUCE_LINUX || JUCE_BSD
            startTimer (keepImageMs);
#endif
        }

        ~Keeper() override
        {
            window.removeComponentListener (this);
            window.removeChildComponent (&probe);
        }

    private:
        void componentMovedOrResized (juce::Component&, bool, bool) override
        {
            probe.setBounds (window.getLocalBounds());
            triggerAsyncUpdate();
        }
        void componentParentHierarchyChanged (juce::Component&) override { triggerAsyncUpdate(); }
        void componentVisibilityChanged (juce::Component&) override { triggerAsyncUpdate(); }
        void componentBeingDeleted (juce::Component&) override { delete this; }

        /** Linux: JUCE lets go of an idle window's image 3 s after its last paint, and its first
            paint into a new one places the window anew. After the desktop's factor changed while
            the program runs, that place is wrong: from bounds in the old factor's units until the
            window's next configure (twice its place and size for 1 to 2), and from the frame's
            size as read at the first factor after it (under openbox 20 rows up, each time). A
            pixel drawn every second keeps the image, so only a move or resize places the window. */
        void timerCallback() override
        {
            probe.repaint (0, 0, 1, 1);
            noticeMove();
        }

        /** Linux: JUCE reads the window's place from the server when told of a configure, and
            keeps it until the next. Under openbox on a loaded machine it once kept the place from
            before a move (xdotool's) for good, no notice after the move reaching it, and with it
            the limits' place (and where its menus open). Once a second the place on the server
            is compared with the last one seen; a change sends the window the notice itself,
            which JUCE reads as the manager's. */
        void noticeMove()
        {
#if JUCE_LINUX || JUCE_BSD
            const auto x = xWindow();
            if (! x)
                return;
            auto* display = x->display;
            const auto handle = x->handle;
            auto* x11 = juce::X11Symbols::getInstance();

            juce::XWindowSystemUtilities::ScopedXLock lock;
            const auto root = x11->xDefaultRootWindow (display);
            juce::Point<int> place;
            ::Window child {};
            if (! x11->xTranslateCoordinates (display, handle, root, 0, 0, &place.x, &place.y, &child))
                return;
            const bool moved = serverPlace.has_value() && *serverPlace != place;
            serverPlace = place;
            if (! moved)
                return;

            ::XEvent event {};
            event.xconfigure.type = ConfigureNotify;
            event.xconfigure.send_event = True;
            event.xconfigure.display = display;
            event.xconfigure.event = handle;
            event.xconfigure.window = handle;
            event.xconfigure.x = place.x; // JUCE reads the place and size from the server anyway
            event.xconfigure.y = place.y;
            event.xconfigure.above = None;
            x11->xSendEvent (display, handle, False, StructureNotifyMask, &event);
            x11->xFlush (display);
#endif
        }

        void handleAsyncUpdate() override
        {
            DisplayScale::hold (window);

#if JUCE_WINDOWS
            // Here the client area is what is kept; setting the logical size again would only
            // bring JUCE's rounding back.
            setClientArea();
#else
            // The logical size first, through JUCE; once that is right, the physical size that
            // JUCE's rounding may miss. A window manager that will not take the limits (a tiling
            // one) gets its way in the end rather than an endless exchange of resizes. A logical
            // size off by JUCE's rounding of a client area that is right is left: at a display
            // factor of 2 an odd number of rows reads back a row short whatever is set, and each
            // setting places the window anew, which under a window manager moves it by its frame.
            if ((window.getWidth() != size.x || window.getHeight() != size.y) && ! clientAreaIsRight())
            {
                if (mayCorrect())
                    window.setSize (size.x, size.y);
            }
            else if (! setClientArea())
            {
                corrections = 0;
            }
            writeLimits();
#endif
        }

        /** Whether one more correction may be made: at most maxCorrections in a row, counted
            afresh once the window is as it should be. */
        bool mayCorrect() { return ++corrections <= maxCorrections; }

        /** The client area the window should have, in physical pixels: the size times the
            window's scale, rounded as JUCE rounds. */
        juce::Point<int> physicalSize (double scale) const
        {
            // The global factor is a float: its last bits would tip a half pixel either way.
            scale = std::round (scale * 1.0e6) / 1.0e6;
            return { juce::roundToInt (size.x * scale), juce::roundToInt (size.y * scale) };
        }

        /** JUCE sizes a window in logical pixels and scales the result, so the client area may
            miss the size times the scale by a pixel or two. On Windows, on a monitor of its own
            DPI, the frame's border is divided by the scale and rounded on the way (1730 x 877 at
            200 % under Wine). On Linux, where the desktop's scale is JUCE's whole display factor
            times the global one, the size is rounded at the global factor before the display's
            doubles it: 438 at 150 % as 2 x 0.75 gives 656, not 657. So the client area is set
            here in physical pixels; the window's logical size then follows what JUCE reads back,
            which may be a pixel off the size kept. Returns whether it had to set it. */
        bool setClientArea()
        {
            auto* peer = window.getPeer();
            if (peer == nullptr)
                return false;
#if JUCE_WINDOWS
            if (IsIconic (peer->getNativeHandle()))
                return false;
            const auto target = physicalSize (peer->getPlatformScaleFactor() * (double) window.getDesktopScaleFactor());
            Win32::Rect client {}, frame {};
            if (! GetClientRect (peer->getNativeHandle(), &client) || ! GetWindowRect (peer->getNativeHandle(), &frame))
                return false;
            if (client.right == target.x && client.bottom == target.y)
                return false;
            if (! isNewTarget (target) && ! mayCorrect())
                return true;
            SetWindowPos (peer->getNativeHandle(), nullptr, 0, 0, (int) (frame.right - frame.left - client.right) + target.x,
                          (int) (frame.bottom - frame.top - client.bottom) + target.y, Win32::keepPlace);
            return true;
#elif JUCE_LINUX || JUCE_BSD
            auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
            if (system == nullptr || system->getDisplay() == nullptr || peer->isMinimised())
                return false;
            const auto target = physicalSize (physicalScale());
            const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
            auto* x11 = juce::X11Symbols::getInstance();
            const auto area = clientArea (system->getDisplay(), handle);
            if (! area || *area == target)
                return false;
            if (! isNewTarget (target) && ! mayCorrect())
                return true;
            // The limits first, or a window manager would hold the window to the old ones.
            writeLimits();
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x11->xResizeWindow (system->getDisplay(), handle, (unsigned int) target.x, (unsigned int) target.y);
            x11->xFlush (system->getDisplay());
            return true;
#else
            return false;
#endif
        }

        /** Linux: whether the client area is the size times the scale already (and a logical
            size a pixel off is JUCE's rounding). */
        bool clientAreaIsRight() const
        {
#if JUCE_LINUX || JUCE_BSD
            auto* peer = window.getPeer();
            auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
            if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
                return false;
            const auto area = clientArea (system->getDisplay(), (::Window) (juce::pointer_sized_uint) peer->getNativeHandle());
            return area && *area == physicalSize (physicalScale())
                   && std::abs (window.getWidth() - size.x) <= 1 && std::abs (window.getHeight() - size.y) <= 1;
#else
            return false;
#endif
        }

#if JUCE_LINUX || JUCE_BSD
        static std::optional<juce::Point<int>> clientArea (::Display* display, ::Window handle)
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            ::Window root {};
            int x = 0, y = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;
            if (! juce::X11Symbols::getInstance()->xGetGeometry (display, handle, &root, &x, &y, &width, &height, &border, &depth))
                return std::nullopt;
            return juce::Point<int> ((int) width, (int) height);
        }
#endif

        /** A new target (a new scale) starts the count of corrections afresh. */
        bool isNewTarget (juce::Point<int> target)
        {
            if (target == lastClientArea)
                return false;
            lastClientArea = target;
            corrections = 1;
            return true;
        }

        /** Linux: the scale JUCE's window draws at, the display factor it last read times the
            global one. After the desktop's factor changes, JUCE's window reads the new one only at
            its next configure (a move); until then the display's scale is not the window's, and a
            size or place worked out from it would be off by the change. */
        double physicalScale() const
        {
            const auto global = (double) juce::Desktop::getInstance().getGlobalScaleFactor();
            if (const auto* peer = window.getPeer(); peer != nullptr && peer->getPlatformScaleFactor() > 0.0)
                return peer->getPlatformScaleFactor() * global;
            const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
            return display != nullptr && display->scale > 0.0 ? display->scale : DisplayScale::total();
        }

        void writeLimits()
        {
#if JUCE_LINUX || JUCE_BSD
            const auto x = xWindow();
            if (! x)
                return;

            // From the size we keep, never from the peer's bounds, which follow whatever the
            // window manager did: the client area setClientArea holds, at the window's place.
            const auto target = physicalSize (physicalScale());
            // The place through the global scale and then the window's factor, rounded as the
            // peer does, from the corner of the display it is on (as JUCE's own mapping goes).
            const auto global = juce::Desktop::getInstance().getGlobalScaleFactor();
            const auto factor = (float) (physicalScale() / global);
            const auto bounds = window.getScreenBounds();
            const juce::Point<int> peerPlace (juce::roundToInt ((float) bounds.getX() * global), juce::roundToInt ((float) bounds.getY() * global));
            const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);
            const auto place = display == nullptr
                                   ? (peerPlace.toFloat() * factor).roundToInt()
                                   : ((peerPlace.toFloat() - display->totalArea.getTopLeft().toFloat() * global) * factor
                                      + display->topLeftPhysical.toFloat()).roundToInt();
            const auto handle = x->handle;

            juce::XWindowSystemUtilities::ScopedXLock lock;
            // Every paint asks for this; the window manager hears of a change only.
            const long wanted = PMinSize | PMaxSize | USPosition | USSize;
            if (held (x->display, handle, { wanted, place.getX(), place.getY(), target.x, target.y, target.x, target.y, target.x, target.y }))
                return;
            auto* x11 = juce::X11Symbols::getInstance();
            if (auto* hints = x11->xAllocSizeHints())
            {
                hints->flags = wanted;
                hints->x = place.getX();
                hints->y = place.getY();
                hints->width = hints->min_width = hints->max_width = target.x;
                hints->height = hints->min_height = hints->max_height = target.y;
                x11->xSetWMNormalHints (x->display, handle, hints);
                x11->xFree (hints);
                x11->xFlush (x->display);
            }
#endif
        }

#if JUCE_LINUX || JUCE_BSD
        /** The window's X display and handle, while it has a peer there. */
        struct XWindow
        {
            ::Display* display;
            ::Window handle;
        };
        std::optional<XWindow> xWindow() const
        {
            auto* peer = window.getPeer();
            auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
            if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
                return std::nullopt;
            return XWindow { system->getDisplay(), (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() };
        }

        /** Whether WM_NORMAL_HINTS begins with these nine fields (flags, place, size, minimum
            and maximum size), the flags as a set. */
        static bool held (::Display* display, ::Window handle, const std::array<long, 9>& fields)
        {
            const juce::XWindowSystemUtilities::GetXProperty prop (display, handle, XA_WM_NORMAL_HINTS, 0, 18, false, XA_WM_SIZE_HINTS);
            if (! prop.success || prop.actualFormat != 32 || prop.numItems < fields.size())
                return false;
            const auto* data = reinterpret_cast<const long*> (prop.data);
            if ((data[0] & fields[0]) != fields[0])
                return false;
            return std::equal (fields.begin() + 1, fields.end(), data + 1);
        }
#endif

        static constexpr int maxCorrections = 50;
        static constexpr int keepImageMs = 1000; // well inside JUCE's 3 s, for a loaded machine

        juce::Component& window;
        const juce::Point<int> size;
        PaintProbe probe;
        int corrections = 0;
        juce::Point<int> lastClientArea; // the client area last aimed at, in physical pixels
        std::optional<juce::Point<int>> serverPlace; // the client area's corner on the server, as last read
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
