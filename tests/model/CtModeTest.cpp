/*
 * Covers the conversions between text and the numbers of modes and control kinds, plus the tag
 * texts. The strict constructors turn unknown text into 0, while fromSlug and fromUserText return
 * an empty optional for it, so only those two can tell a bad text from mode 0.
 */
#include "model/CtMode.h"
#include "model/Tags.h"

#include <gtest/gtest.h>

TEST (CtModeTest, ParsesSlugsTrimmedAndExact)
{
    // Surrounding whitespace is dropped, but case and spelling must match. Display names and
    // digits are not slugs and end up as 0.
    const std::pair<const char*, int> cases[] = {
        { "GTR", 0 }, { "Live", 1 }, { "Logic", 2 }, { "Samplitude", 3 }, { "Note", 4 }, { "CC", 5 }, { "Program", 6 },
        { " Live ", 1 }, { "\tProgram\n", 6 },
        { "", 0 }, { "Ableton Live", 0 }, { "Samplitude/Cubase", 0 }, { "SAMPLITUDE", 0 }, { "live", 0 }, { "7", 0 },
    };
    for (auto [text, mode] : cases)
        EXPECT_EQ (CtMode (juce::String (text)).type, mode) << "'" << text << "'";
}

TEST (CtModeTest, StoredSlugsAndWhatAPersonTypes)
{
    // -1: names no mode
    struct Case { const char* text; int slug, user; };
    // Both parsers trim or accept exact slugs; only the one for typed text also ignores case and
    // takes display names and the numbers of existing modes. A mere beginning such as "Lo" is
    // refused by both.
    const Case cases[] = {
        { "Logic", 2, 2 }, { " CC ", 5, 5 }, { "logic", -1, 2 }, { "Ableton Live", -1, 1 }, { "ableton live", -1, 1 },
        { "Samplitude/Cubase", -1, 3 }, { "6", -1, 6 }, { "7", -1, -1 }, { "", -1, -1 }, { "Lo", -1, -1 },
    };
    // Mode 0 is a real mode, so a missing one needs a number of its own.
    auto number = [] (std::optional<CtMode> m) { return m.has_value() ? m->type : -1; };
    for (const auto& c : cases)
    {
        EXPECT_EQ (number (CtMode::fromSlug (c.text)), c.slug) << "'" << c.text << "'";
        EXPECT_EQ (number (CtMode::fromUserText (c.text)), c.user) << "'" << c.text << "'";
    }
}

TEST (CtModeTest, SlugsAndNamesByNumber)
{
    const char* names[] = { "GTR", "Ableton Live", "Logic", "Samplitude/Cubase", "Note", "CC", "Program" };
    for (int m = 0; m < CtMode::count; ++m)
    {
        // Each slug must parse back to the number it came from; display names differ from it for
        // modes 1 and 3.
        EXPECT_EQ (CtMode (CtMode::slugForType (m)).type, m);
        EXPECT_EQ (CtMode::nameForType (m), names[m]);
    }
    EXPECT_EQ (CtMode::slugForType (7), "");
    EXPECT_EQ (CtMode::slugForType (-1), "");
    EXPECT_EQ (CtMode::nameForType (7), "");
}

TEST (CtModeTest, KindsParseUntrimmed)
{
    // Unlike modes, kinds are not trimmed: " knob" falls back to 0.
    const std::pair<const char*, int> cases[] = {
        { "button", 0 }, { "knob", 1 }, { "jog-wheel", 2 }, { "fader", 3 }, { "master-fader", 4 },
        { " knob", 0 }, { "Knob", 0 }, { "", 0 },
    };
    for (auto [text, kind] : cases)
        EXPECT_EQ (CtKind (juce::String (text)).type, kind) << "'" << text << "'";
    EXPECT_EQ (CtKind::slugForType (-1), "");
    EXPECT_EQ (CtKind::slugForType (5), "");
    EXPECT_EQ (CtKind::slugForType (2), "jog-wheel");
}

TEST (CtModeTest, TagTexts)
{
    // These texts become element and attribute names when a map is written as XML, so changing one
    // changes the format.
    const std::pair<juce::Identifier, const char*> tags[] = {
        { Tags::modes, "modes" }, { Tags::map, "map" }, { Tags::mode, "mode" }, { Tags::name, "name" },
        { Tags::controls, "controls" }, { Tags::control, "control" }, { Tags::id, "id" }, { Tags::kind, "kind" },
        { Tags::chan, "chan" }, { Tags::value, "value" },
    };
    for (auto& [id, text] : tags)
        EXPECT_EQ (id.toString(), text);
}
