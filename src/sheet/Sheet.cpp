/*
 * Turns mapping messages into a one-page sheet and saves it as vector or pixel output. A single
 * layout step works out positions in millimetres and fills a Page with boxes and texts; toSvg and
 * toImage each walk those lists, so both outputs share one geometry and a change to it belongs in
 * layout. Both paint the boxes first and the texts over them. write picks the renderer by the
 * file's extension and hands the finished bytes to SafeFile, and exportModes feeds it from the
 * mapping editor.
 */
#include "Sheet.h"
#include "app/MappingEditor.h"
#include "app/SafeFile.h"

#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"
#include "model/CtMode.h"

#include <algorithm>

namespace
{
    enum class Align { left, centre, right };

    struct Box
    {
        juce::Rectangle<float> area;
        float radius;
        juce::uint32 fill, stroke;
    };

    // A line of text, centred vertically in its area; align decides whether it starts at the left
    // edge, sits in the middle or ends at the right edge.
    struct Text
    {
        juce::Rectangle<float> area;
        juce::String text;
        float size; // millimetres
        bool bold;
        Align align;
        juce::uint32 colour;
    };

    // List order is paint order: a plate must be pushed before the keys that lie on it, or it
    // would cover them.
    struct Page
    {
        std::vector<Box> boxes;
        std::vector<Text> texts;
    };

    // Alpha comes first and is full in all of these; toImage uses the value whole, while
    // colourText drops the alpha.
    constexpr juce::uint32 ink = 0xff202020, grey = 0xff606060, plate = 0xffe4e4e4, plateEdge = 0xffb0b0b0,
                           key = 0xffffffff, keyEdge = 0xff707070, accent = 0xff4a3f86;

    // What a key shows from top to bottom: label large, line with channel and value, then name,
    // which stays empty when it would add nothing.
    struct Button
    {
        juce::String label, line, name;
    };

    Button describe (const MappingMessage& m, int id)
    {
        // Values and channels are both looked up by the slot that slotFor returns, not by the
        // button's id.
        const int slot = DeviceImage::slotFor (id);
        const int code = m[ImageOffset::messageType];
        const int value = m[(size_t) (ImageOffset::values + slot)];
        // The low four bits count channels from 0, the sheet from 1: 0 becomes Ch 1 and 15 becomes
        // Ch 16.
        const int channel = (m[(size_t) (ImageOffset::channels + slot)] & 0x0F) + 1;

        Button b;
        juce::String kind;
        // 9 is a note and 11 a control change; any other code is shown as a program change.
        if (code == 9)
        {
            // The mask keeps the index within 0 to 127, so 200 would read entry 72.
            b.label = juce::String (NOTE[value & 0x7F]).trim();
            kind = "Note";
        }
        else if (code == 11)
        {
            b.label = "CC" + juce::String (value);
            kind = "CC";
        }
        else
        {
            b.label = "PC." + juce::String (value);
            kind = "Program";
        }
        b.line = "Ch " + juce::String (channel) + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + kind + " "
                 + juce::String (value);

        // A name that only repeats the label is dropped below, so that a key does not print the
        // same text twice.
        auto name = juce::String (Defa::getName2 (value, code)).trim();
        // The tables mark numbers without a name with dashes.
        if (name.containsOnly ("-") || name == b.label)
            name = {};
        b.name = name.replace ("*", " ");
        return b;
    }

    // Takes the messages by value, so that sorting leaves the caller's order alone. Each message
    // adds a heading, a plate and eight keys, then moves y down one block; an empty list leaves
    // just the two title texts. Seven messages are the most that fit: the seventh block starts at
    // 250 mm and its plate ends at 287.
    Page layout (std::vector<MappingMessage> messages)
    {
        std::sort (messages.begin(), messages.end(),
                   [] (const auto& a, const auto& b) { return a[ImageOffset::modeNumber] < b[ImageOffset::modeNumber]; });

        Page page;
        const float margin = 12.0f, width = Sheet::pageWidthMm - 2 * margin;
        page.texts.push_back ({ { margin, 7.0f, width, 9.0f }, "K-Dorn button assignments", 6.5f, true, Align::left, ink });
        page.texts.push_back ({ { margin, 7.0f, width, 9.0f }, "K-Dorn Lumo", 3.2f, false, Align::right, grey });

        // Seven blocks fill the page down to 8 mm above its edge.
        const float blockHeight = 38.5f, gap = 2.5f, keyHeight = 12.0f, headerHeight = 6.0f;
        // The plate's 4 mm inset on both sides and three gaps come off the width: (186 - 8 - 7.5)
        // / 4 = 42.625 mm for each key.
        const float keyWidth = (width - 8.0f - 3 * gap) / 4.0f;
        float y = 19.0f;
        for (const auto& m : messages)
        {
            const int mode = m[ImageOffset::modeNumber];
            page.texts.push_back ({ { margin, y, width, headerHeight }, CtMode::nameForType (mode), 4.6f, true, Align::left, accent });
            const juce::String options = juce::String ("Trigger mode: ") + (m[ImageOffset::triggerMode] != 0 ? "Toggle" : "Trigger")
                                         + "     Device status: " + (m[ImageOffset::deviceStatus] != 0 ? "Slave" : "Master");
            page.texts.push_back ({ { margin, y, width, headerHeight }, options, 3.2f, false, Align::right, ink });

            // Heading 6 mm, space 0.5 and plate 30.5 make 37 mm, which leaves 1.5 of the block's
            // 38.5 before the next heading.
            const juce::Rectangle<float> plateArea (margin, y + headerHeight + 0.5f, width, 2 * keyHeight + gap + 4.0f);
            page.boxes.push_back ({ plateArea, 3.0f, plate, plateEdge });

            for (int id = 1; id <= 8; ++id)
            {
                // Ids 1 to 4 fill the upper row and 5 to 8 the lower: id 6 gives row 1, column 1.
                const int row = (id - 1) / 4, column = (id - 1) % 4;
                const juce::Rectangle<float> k (plateArea.getX() + 4.0f + (float) column * (keyWidth + gap),
                                                plateArea.getY() + 2.0f + (float) row * (keyHeight + gap), keyWidth, keyHeight);
                page.boxes.push_back ({ k, 1.8f, key, keyEdge });
                // Within the key's 12 mm the label starts at 0.5, the line at 5.1 and the name at
                // 8.4, ending at 11.4; a new line of text needs these offsets shared out again.
                const auto b = describe (m, id);
                page.texts.push_back ({ { k.getX() + 1.2f, k.getY() + 0.6f, 4.0f, 3.0f }, juce::String (id), 2.2f, false, Align::left, grey });
                page.texts.push_back ({ { k.getX(), k.getY() + 0.5f, k.getWidth(), 4.8f }, b.label, 3.9f, true, Align::centre, ink });
                page.texts.push_back ({ { k.getX(), k.getY() + 5.1f, k.getWidth(), 3.2f }, b.line, 2.6f, false, Align::centre, ink });
                if (b.name.isNotEmpty())
                    page.texts.push_back ({ { k.getX() + 0.8f, k.getY() + 8.4f, k.getWidth() - 1.6f, 3.0f }, b.name, 2.4f, false, Align::centre, grey });
            }
            y += blockHeight;
        }
        return page;
    }

    // Padding keeps leading zeros that the hex conversion drops: 0xff0012ff gives 12ff and then
    // #0012ff.
    juce::String colourText (juce::uint32 argb)
    {
        return "#" + juce::String::toHexString ((int) (argb & 0xffffff)).paddedLeft ('0', 6);
    }

    // Two decimals, shortened: 2.50 becomes 2.5 and 10.00 becomes 10. Zeros go before the point,
    // which stops the trimming from reaching the zero of 10.
    juce::String number (float v)
    {
        return juce::String (v, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }
} // namespace

namespace Sheet
{
    juce::String toSvg (const std::vector<MappingMessage>& messages)
    {
        const auto page = layout (messages);
        juce::String svg;
        // The viewBox has one unit per millimetre of the page, so layout's numbers go in unscaled.
        svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\">\n"
            << "<title>K-Dorn button assignments</title>\n"
            << "<rect width=\"210\" height=\"297\" fill=\"#ffffff\"/>\n";
        for (const auto& b : page.boxes)
            svg << "<rect x=\"" << number (b.area.getX()) << "\" y=\"" << number (b.area.getY()) << "\" width=\""
                << number (b.area.getWidth()) << "\" height=\"" << number (b.area.getHeight()) << "\" rx=\"" << number (b.radius)
                << "\" fill=\"" << colourText (b.fill) << "\" stroke=\"" << colourText (b.stroke) << "\" stroke-width=\"0.3\"/>\n";
        for (const auto& t : page.texts)
        {
            const char* anchor = t.align == Align::left ? "start" : t.align == Align::centre ? "middle" : "end";
            // SVG places text by a point, so x must be the edge or centre that matches the anchor.
            // The area's width does not limit the text here.
            const float x = t.align == Align::left ? t.area.getX() : t.align == Align::centre ? t.area.getCentreX() : t.area.getRight();
            // The ampersand is replaced first; done later, it would escape the ampersands that the
            // other two replacements bring in.
            svg << "<text x=\"" << number (x) << "\" y=\"" << number (t.area.getCentreY()) << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\""
                << number (t.size) << "\"" << (t.bold ? " font-weight=\"bold\"" : "") << " text-anchor=\"" << anchor
                << "\" dominant-baseline=\"central\" fill=\"" << colourText (t.colour) << "\">"
                << t.text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;")
                << "</text>\n";
        }
        svg << "</svg>\n";
        return svg;
    }

    juce::Image toImage (const std::vector<MappingMessage>& messages, int widthPx)
    {
        const auto page = layout (messages);
        // Pixels per millimetre: 1240 / 210 is about 5.905, which makes the image 1754 pixels
        // high.
        const float scale = (float) widthPx / pageWidthMm;
        juce::Image image (juce::Image::RGB, widthPx, juce::roundToInt (pageHeightMm * scale), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // From here on positions, radii, stroke widths and font sizes are all given in
        // millimetres.
        g.addTransform (juce::AffineTransform::scale (scale));

        for (const auto& b : page.boxes)
        {
            g.setColour (juce::Colour (b.fill));
            g.fillRoundedRectangle (b.area, b.radius);
            g.setColour (juce::Colour (b.stroke));
            g.drawRoundedRectangle (b.area, b.radius, 0.3f);
        }
        for (const auto& t : page.texts)
        {
            g.setColour (juce::Colour (t.colour));
            // Fonts hinted at millimetre sizes come out blurred; the transform does the scaling.
            g.setFont (juce::Font ("DejaVu Sans", t.size, t.bold ? juce::Font::bold : juce::Font::plain));
            const auto just = t.align == Align::left ? juce::Justification::centredLeft
                            : t.align == Align::centre ? juce::Justification::centred : juce::Justification::centredRight;
            // The last argument lets a text too wide for its area end in an ellipsis.
            g.drawText (t.text, t.area, just, true);
        }
        return image;
    }

    // Any extension but these two fails before anything is drawn or written.
    juce::Result write (const std::vector<MappingMessage>& messages, const juce::File& file)
    {
        const auto failure = juce::Result::fail ("Could not write sheet " + file.getFullPathName());
        if (file.hasFileExtension ("svg"))
        {
            const auto svg = toSvg (messages);
            return SafeFile::replace (file, svg.toRawUTF8(), svg.getNumBytesAsUTF8()) ? juce::Result::ok() : failure;
        }
        if (file.hasFileExtension ("png"))
        {
            // The PNG is encoded in memory first, so a failed encoding never reaches the target
            // file.
            juce::MemoryOutputStream data;
            if (! juce::PNGImageFormat().writeImageToStream (toImage (messages), data))
                return failure;
            return SafeFile::replace (file, data.getData(), data.getDataSize()) ? juce::Result::ok() : failure;
        }
        return juce::Result::fail ("A sheet is written as FILE.svg or FILE.png");
    }

    juce::Result exportModes (bool allModes, const juce::File& file)
    {
        return write (MappingEditor::messagesToSend (allModes), file);
    }
} // namespace Sheet
