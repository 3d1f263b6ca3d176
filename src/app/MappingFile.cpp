/*
 * Turns mapping files into checked map trees and back. Loading goes from a size-limited byte read
 * through text decoding and parsing to a check, which tests the parsed element completely before
 * it builds a new tree. The caller's tree is therefore set only on success. The check also runs
 * alone on elements that come from elsewhere, such as the settings. Saving turns a tree into text
 * and replaces the target file as a whole; no state is kept between calls.
 */
#include "MappingFile.h"
#include "BoundedFile.h"
#include "SafeFile.h"

#include "common/SafeXml.h"

#include "model/CtMap.h"

#include <array>

namespace
{
    // Used bare for a missing file or text that does not parse; failure() adds the reason to it in
    // the other cases.
    const juce::String loadFailure ("Could not load mapping data");

    juce::Result failure (const juce::String& why)
    {
        return juce::Result::fail (loadFailure + ": " + why);
    }

    /** A decimal number in [low, high], blanks around it allowed; -1 when it is anything else. */
    int decimalIn (const juce::String& text, int low, int high)
    {
        const auto t = text.trim();
        // The length limit comes before the conversion, so the digits cannot overflow an int.
        // "007" gives 7, while "-5", "+5" and "0128" give -1.
        if (t.isEmpty() || t.length() > 3 || ! t.containsOnly ("0123456789"))
            return -1;
        const int n = t.getIntValue();
        // -1 can mark a bad number because the callers' ranges start at 0 or 1.
        return n >= low && n <= high ? n : -1;
    }

    juce::String quoted (const juce::String& s)
    {
        return "\"" + s + "\"";
    }
} // namespace

namespace MappingFile
{
    juce::Result read (const juce::File& file, juce::ValueTree& map)
    {
        if (BoundedFile::kindOf (file) == BoundedFile::Kind::missing)
            return juce::Result::fail (loadFailure);

        juce::MemoryBlock data;
        if (const auto readable = BoundedFile::read (file, data); readable.failed())
            return failure (readable.getErrorMessage());

        // As File::loadFileAsString decodes: a byte-order mark picks UTF-16, else UTF-8.
        auto element = parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()));
        if (element == nullptr)
            return juce::Result::fail (loadFailure);

        return check (*element, map);
    }

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        return SafeXml::parse (text);
    }

    // Works in two passes: the first tests whatever can fail and notes in byId where each control
    // was found, the second builds the tree and cannot fail. A map without a controls element
    // passes and gets eight default controls.
    juce::Result check (const juce::XmlElement& element, juce::ValueTree& map)
    {
        if (! element.hasTagName (Tags::map.toString()))
            return failure ("the root element is <" + element.getTagName() + ">, not <map>");

        if (! element.hasAttribute (Tags::mode.toString()))
            return failure ("the map names no mode");

        const auto parsedMode = CtMode::fromSlug (element.getStringAttribute (Tags::mode.toString()));
        if (! parsedMode.has_value())
            return failure ("unknown mode " + quoted (element.getStringAttribute (Tags::mode.toString())));
        const int mode = parsedMode->type;

        const juce::XmlElement* controls = nullptr;
        for (auto* child : element.getChildIterator())
        {
            if (! child->hasTagName (Tags::controls.toString()))
                return failure ("unexpected element <" + child->getTagName() + "> in the map");
            if (controls != nullptr)
                return failure ("more than one <controls> element");
            controls = child;
        }

        // Slot id - 1 points at the control with that id, or is null when the file has none. The
        // pointers belong to `element` and are used only during this call.
        std::array<const juce::XmlElement*, 8> byId {};
        if (controls != nullptr)
        {
            for (auto* control : controls->getChildIterator())
            {
                if (! control->hasTagName (Tags::control.toString()))
                    return failure ("unexpected element <" + control->getTagName() + "> in the controls");
                if (! control->hasAttribute (Tags::id.toString()))
                    return failure ("a control has no id");

                const auto idText = control->getStringAttribute (Tags::id.toString());
                const int id = decimalIn (idText, 1, 8);
                if (id < 0)
                    return failure ("control id " + quoted (idText) + " is not 1-8");
                // Ids are compared as numbers, so "3" and "03" are the same control and the second
                // one is refused.
                if (byId[(size_t) id - 1] != nullptr)
                    return failure ("control " + juce::String (id) + " appears more than once");

                const auto chan = Tags::chan.toString();
                // A missing attribute is fine and gets its default below, but one that is present
                // must be a number in range; an empty one fails.
                if (control->hasAttribute (chan) && decimalIn (control->getStringAttribute (chan), 1, 16) < 0)
                    return failure ("control " + juce::String (id) + " has channel " + control->getStringAttribute (chan));

                const auto value = Tags::value.toString();
                if (control->hasAttribute (value) && decimalIn (control->getStringAttribute (value), 0, 127) < 0)
                    return failure ("control " + juce::String (id) + " has value " + control->getStringAttribute (value));

                byId[(size_t) id - 1] = control;
            }
        }

        // Build the normalised map: known properties first, in the stored order, then whatever
        // else the file carried, unchanged.
        juce::ValueTree result (Tags::map);
        // Written from the parsed number instead of copied, because the editor state looks a
        // mode's map up by its exact slug text.
        result.setProperty (Tags::mode, CtMode::slugForType (mode), nullptr);
        result.setProperty (Tags::name, element.getStringAttribute (Tags::name.toString(), CtMode::nameForType (mode)), nullptr);
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const juce::Identifier attr (element.getAttributeName (i));
            // Mode and name are already set in their final form; copying them again would put the
            // raw text back.
            if (attr != Tags::mode && attr != Tags::name)
                result.setProperty (attr, element.getAttributeValue (i), nullptr);
        }

        // Made even when the file has no controls element, so that the eight controls have a
        // parent.
        juce::ValueTree controlsTree (Tags::controls);
        if (controls != nullptr)
            for (int i = 0; i < controls->getNumAttributes(); ++i)
                controlsTree.setProperty (controls->getAttributeName (i), controls->getAttributeValue (i), nullptr);

        for (int id = 1; id <= CtMap::numControls; ++id)
        {
            const auto* source = byId[(size_t) id - 1];
            // The fallback serves both a control the file lacks and a control that lacks this
            // attribute.
            auto text = [source] (const juce::Identifier& attr, const juce::String& fallback) {
                return source != nullptr ? source->getStringAttribute (attr.toString(), fallback) : fallback;
            };

            juce::ValueTree control (Tags::control);
            control.setProperty (Tags::id, juce::String (id), nullptr);
            control.setProperty (Tags::kind, text (Tags::kind, CtKind::slugForType (0)), nullptr);
            // Parsing and printing again gives one spelling: " 05 " is stored as "5". The first
            // pass has refused every text that would become -1 here.
            control.setProperty (Tags::chan, juce::String (decimalIn (text (Tags::chan, "1"), 1, 16)), nullptr);
            control.setProperty (Tags::value, juce::String (decimalIn (text (Tags::value, "0"), 0, 127)), nullptr);

            if (source != nullptr)
            {
                for (int i = 0; i < source->getNumAttributes(); ++i)
                {
                    const juce::Identifier attr (source->getAttributeName (i));
                    // The four known properties hold normalised text by now and must not be
                    // overwritten by the file's own spelling.
                    if (attr != Tags::id && attr != Tags::kind && attr != Tags::chan && attr != Tags::value)
                        control.setProperty (attr, source->getAttributeValue (i), nullptr);
                }
            }
            controlsTree.appendChild (control, nullptr);
        }

        result.appendChild (controlsTree, nullptr);
        // Points the caller's handle at the new tree; the tree it referred to before is not
        // modified.
        map = result;
        return juce::Result::ok();
    }

    juce::Result write (const juce::ValueTree& map, const juce::File& file)
    {
        // createXml gives null for an invalid tree, so an empty handle is reported instead of
        // written.
        const auto element = map.createXml();
        if (element == nullptr)
            return juce::Result::fail ("Could not save current mapping to disk");

        // The default format is the one the files have always had: UTF-8 declaration, no DOCTYPE,
        // wrap at 60, CRLF.
        const auto document = element->toString (juce::XmlElement::TextFormat());
        // The byte count leaves out the terminating zero, so none ends up in the file.
        if (! SafeFile::replace (file, document.toRawUTF8(), document.getNumBytesAsUTF8()))
            return juce::Result::fail ("Failed to write mapping file");

        return juce::Result::ok();
    }
} // namespace MappingFile
