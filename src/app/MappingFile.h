#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Mapping files (*.lumo): one controller map as XML. The same check serves loaded files and the
    maps read back from the settings, so a map that reaches the editor state is always usable. */
namespace MappingFile
{
    /** Parses and checks a file; on success `map` holds the normalised map tree. A folder, a pipe,
        a device or a file larger than 1 MiB is refused without being read. */
    juce::Result read (const juce::File& file, juce::ValueTree& map);

    /** Parses XML text; null when it is not well-formed or is a text JUCE's parser cannot take
        (see SafeXml). */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Checks one `map` element and builds the normalised tree: the mode's exact slug, eight
        controls in id order with every property as text, missing controls and attributes added
        with channel 1 and value 0. Fails with "Could not load mapping data: <what is wrong>". */
    juce::Result check (const juce::XmlElement& element, juce::ValueTree& map);

    /** Writes a map tree; the target is replaced only once the new document is complete. */
    juce::Result write (const juce::ValueTree& map, const juce::File& file);
} // namespace MappingFile
