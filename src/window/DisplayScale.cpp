// Only this file of the dialogs needs JUCE's X11 declarations, besides FixedWindowSize.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "DisplayScale.h"

#include <cmath>
#include <vector>

namespace
{
    std::optional<double> inRange (double scale)
    {
        // Compared in percent, so that 100 % read from a DPI of 96 is not lost to rounding.
        const auto percent = scale * 100.0;
        if (! std::isfinite (percent) || percent < DisplayScale::minPercent - 1.0e-9 || percent > DisplayScale::maxPercent + 1.0e-9)
            return std::nullopt;
        return scale;
    }

    /** A plain decimal number and nothing else: no sign, no exponent, no trailing words. */
    std::optional<double> plainNumber (const juce::String& text)
    {
        const auto t = text.trim();
        if (t.isEmpty() || t.length() > 16 || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.')
            || t.startsWithChar ('.') || t.endsWithChar ('.'))
            return std::nullopt;
        return t.getDoubleValue();
    }
} // namespace

std::optional<double> DisplayScale::parsePercent (const juce::String& text)
{
    auto t = text.trim();
    if (t.endsWithChar ('%'))
        t = t.dropLastCharacters (1);
    if (const auto percent = plainNumber (t))
        return inRange (*percent / 100.0);
    return std::nullopt;
}

std::optional<double> DisplayScale::fromXSettings (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    size_t at = 0;
    if (bytes == nullptr || size < 12)
        return std::nullopt;

    const bool bigEndian = bytes[0] == 1; // MSBFirst
    if (bytes[0] > 1)
        return std::nullopt;

    auto card16 = [&] (size_t pos) -> juce::uint32 {
        return bigEndian ? juce::ByteOrder::bigEndianShort (bytes + pos) : juce::ByteOrder::littleEndianShort (bytes + pos);
    };
    auto card32 = [&] (size_t pos) -> juce::uint32 {
        return bigEndian ? juce::ByteOrder::bigEndianInt (bytes + pos) : juce::ByteOrder::littleEndianInt (bytes + pos);
    };
    auto padded = [] (size_t n) { return (n + 3) & ~(size_t) 3; };

    const auto count = card32 (8);
    at = 12;
    for (juce::uint32 i = 0; i < count; ++i)
    {
        if (size - at < 8)
            return std::nullopt;
        const auto type = bytes[at];
        const size_t nameLength = card16 (at + 2);
        if (size - at - 4 < padded (nameLength) + 4)
            return std::nullopt;
        const juce::String name (juce::CharPointer_ASCII (reinterpret_cast<const char*> (bytes + at + 4)), nameLength);
        at += 4 + padded (nameLength) + 4; // the name and the last change's serial

        size_t body = 0;
        switch (type)
        {
            case 0: body = 4; break;                                               // integer
            case 1: body = size - at < 4 ? size : 4 + padded (card32 (at)); break; // string
            case 2: body = 8; break;                                               // colour
            default: return std::nullopt;
        }
        if (size - at < body)
            return std::nullopt;

        if (name == "Xft/DPI")
        {
            if (type != 0)
                return std::nullopt;
            const auto value = (juce::int32) card32 (at);
            // -1 asks for the default; 1024ths of a dot per inch otherwise.
            return value <= 0 ? std::nullopt : inRange (value / 1024.0 / 96.0);
        }
        at += body;
    }
    return std::nullopt;
}

std::optional<double> DisplayScale::fromResources (const juce::String& resources)
{
    // One "name:\tvalue" a line; the last of a name counts, as xrdb -merge keeps the last.
    std::optional<double> found;
    bool seen = false;
    for (const auto& line : juce::StringArray::fromLines (resources))
    {
        const auto colon = line.indexOfChar (':');
        if (colon < 0 || line.substring (0, colon).trim() != "Xft.dpi")
            continue;
        seen = true;
        const auto dpi = plainNumber (line.substring (colon + 1));
        found = dpi ? inRange (*dpi / 96.0) : std::nullopt;
    }
    return seen ? found : std::nullopt;
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
    struct XProperty
    {
        juce::MemoryBlock data;
        bool found = false;
    };

    XProperty readProperty (::Display* display, ::Window window, Atom property)
    {
        auto* x11 = juce::X11Symbols::getInstance();
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long items = 0, after = 0;
        unsigned char* bytes = nullptr;
        XProperty result;
        // Both properties are small; a megabyte is far above any real one.
        if (x11->xGetWindowProperty (display, window, property, 0, 1 << 18, False, AnyPropertyType, &actualType,
                                     &actualFormat, &items, &after, &bytes) == Success)
        {
            if (bytes != nullptr && actualFormat == 8)
            {
                result.data.append (bytes, items);
                result.found = true;
            }
            if (bytes != nullptr)
                x11->xFree (bytes);
        }
        return result;
    }

    std::optional<double> readDesktop()
    {
        juce::Desktop::getInstance(); // opens the display, when there is one
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = system != nullptr ? system->getDisplay() : nullptr;
        if (display == nullptr)
            return std::nullopt;

        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x11 = juce::X11Symbols::getInstance();
        const int screen = x11->xDefaultScreen (display);

        const auto selection = x11->xInternAtom (display, ("_XSETTINGS_S" + juce::String (screen)).toRawUTF8(), False);
        if (const auto owner = x11->xGetSelectionOwner (display, selection); owner != None)
        {
            const auto settings = readProperty (display, owner, x11->xInternAtom (display, "_XSETTINGS_SETTINGS", False));
            if (const auto scale = DisplayScale::fromXSettings (settings.data.getData(), settings.data.getSize()))
                return scale;
        }

        const auto resources = readProperty (display, x11->xRootWindow (display, 0), XA_RESOURCE_MANAGER);
        if (resources.found)
            return DisplayScale::fromResources (resources.data.toString());
        return std::nullopt;
    }
} // namespace
#endif

std::optional<double> DisplayScale::desktop()
{
#if JUCE_LINUX || JUCE_BSD
    static const auto scale = readDesktop();
    return scale;
#else
    // Windows: JUCE asks each monitor for its DPI (per-monitor aware), Wine its prefix's LogPixels.
    return std::nullopt;
#endif
}

namespace
{
    /** JUCE's own factor for the main display, without the global one set on top. */
    double platformScale()
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto* main = desktop.getDisplays().getPrimaryDisplay();
        return main != nullptr && main->scale > 0.0 ? main->scale / desktop.getGlobalScaleFactor() : 1.0;
    }
} // namespace

namespace
{
    std::optional<double> inEffect; // the scale last applied, on the message thread only
} // namespace

void DisplayScale::apply (std::optional<double> wanted)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto platform = platformScale();
    const auto target = wanted ? *wanted : DisplayScale::desktop().value_or (platform);
    inEffect = target;
    const auto before = desktop.getGlobalScaleFactor(), after = (float) (target / platform);
    if (juce::approximatelyEqual (before, after))
        return;

    // JUCE keeps an open window's physical size when the factor changes, and so changes its
    // logical size; each window gets its own size back, at the new scale, about the same centre.
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, juce::Rectangle<int>>> windows;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i))
            windows.emplace_back (window, window->getBounds());

    desktop.setGlobalScaleFactor (after);

    for (auto& [window, bounds] : windows)
        if (window != nullptr)
            window->setBounds (bounds.withCentre ((bounds.getCentre().toFloat() * (before / after)).roundToInt()));
}

double DisplayScale::total()
{
    return platformScale() * juce::Desktop::getInstance().getGlobalScaleFactor();
}

void DisplayScale::hold (const juce::Component& window)
{
    if (! inEffect)
        return;
#if JUCE_LINUX || JUCE_BSD
    // The display factor the window's peer last read, which its bounds are in: it takes the
    // desktop's new factor only once the window is configured (a move). Only the global factor
    // changes then; JUCE derives every bounds anew and nothing goes to the server. A window placed
    // anew by the program would land off by its frame under a window manager, which takes the
    // place asked for as the client's while JUCE asks for the frame's.
    const auto* peer = window.getPeer();
    if (peer == nullptr)
        return;
    auto& desktop = juce::Desktop::getInstance();
    const auto platform = peer->getPlatformScaleFactor();
    if (platform > 0.0 && std::abs (platform * desktop.getGlobalScaleFactor() - *inEffect) > 1.0e-3)
        desktop.setGlobalScaleFactor ((float) (*inEffect / platform));
#else
    juce::ignoreUnused (window);
    if (std::abs (total() - *inEffect) > 1.0e-3)
        apply (*inEffect);
#endif
}
