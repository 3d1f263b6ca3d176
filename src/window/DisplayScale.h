#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The one scale every window of the program is drawn at: logical pixels to physical ones.

    JUCE 7.0.5 on Linux takes the desktop's scale only under a window manager, and only whole
    numbers (GNOME's window factor, or the monitor's DPI rounded); the Xft/DPI setting and the
    Xft.dpi resource, by which most desktops ask for 125 % or 150 %, it never reads. So the
    desktop's wish is read here, and JUCE's own display factor is divided out of the global
    factor set on top of it: the total is always this one scale, never a product of two. */
namespace DisplayScale
{
    constexpr int minPercent = 100, maxPercent = 400;

    /** A scale given by the user ("150", "150%", "137.5"): the factor, or nothing when it is not
        a number from 100 to 400. */
    std::optional<double> parsePercent (const juce::String& text);

    /** The scale of Xft/DPI in the bytes of an _XSETTINGS_SETTINGS property (1024ths of a dot per
        inch, 96 dpi being 1.0); nothing when the setting is missing, unset or out of range, or
        the bytes are damaged. */
    std::optional<double> fromXSettings (const void* data, size_t size);

    /** The scale of Xft.dpi in a RESOURCE_MANAGER text, as fromXSettings. */
    std::optional<double> fromResources (const juce::String& resources);

    /** What the desktop asks for: Xft/DPI from the XSETTINGS manager, else the Xft.dpi resource,
        else nothing (JUCE's own reading stands; on Windows always, as JUCE asks each monitor).
        Read once, at the first call: a change while running applies at the next start. */
    std::optional<double> desktop();

    /** Puts a scale into effect for every window, those open included: `wanted`, or the
        desktop's when it is empty. Call on the message thread. */
    void apply (std::optional<double> wanted);

    /** Puts the scale last applied back into effect when JUCE's own display factor has changed
        since (a desktop that changes its scale while the program runs): that change applies at
        the next start. Called by the windows that keep a fixed size, as they are moved or resized;
        on Linux from the display factor that `window` last read, so that no window is placed anew. */
    void hold (const juce::Component& window);

    /** The scale in effect on the main display: JUCE's display factor times the global one. */
    double total();
} // namespace DisplayScale
