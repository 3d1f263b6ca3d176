#pragma once

#include "midi/Messages.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A printable A4 sheet of the modes' assignments: per mode its name, trigger mode and device
    status, and the eight buttons in the controller's layout with what each shows, its channel
    and its value's name. The same layout is written as SVG (text stays text) and drawn as PNG. */
namespace Sheet
{
    inline constexpr float pageWidthMm = 210.0f, pageHeightMm = 297.0f;

    /** The SVG document, in millimetres. */
    juce::String toSvg (const std::vector<MappingMessage>& messages);

    /** The page drawn at `widthPx` pixels across (1240 is 150 dpi). */
    juce::Image toImage (const std::vector<MappingMessage>& messages, int widthPx = 1240);

    /** Writes FILE.svg or FILE.png, by the file's extension; the target is replaced only once complete. */
    juce::Result write (const std::vector<MappingMessage>& messages, const juce::File& file);

    /** The current mode, or all seven, as a sheet (the editor's and lumo's export). */
    juce::Result exportModes (bool allModes, const juce::File& file);
} // namespace Sheet
