/*
 * Tests CtMap, which wraps a juce::ValueTree holding one map and its eight controls. The cases
 * cover the tree a new map gets, its form after a trip through XML, lookups by position and by id,
 * and reset. Building and resetting both take their numbers from the GTR template and leave it in
 * the device image, so the image is checked along with the tree.
 */
#include "model/CtMap.h"
#include "support/ImageFixture.h"

using CtMapTest = ImageTest;

namespace
{
    const int gtrValues[] = { 23, 24, 20, 21, 16, 17, 18, 19 };
}

TEST_F (CtMapTest, NewMapHasTheFactorySchema)
{
    // Puts the values 40 to 47 in the image first, so that the GTR values expected below can come
    // neither from what was left there nor from the requested mode 2.
    DeviceImage::selectMode (1);
    CtMap map (CtMode (2));
    const auto& tree = map.getTree();

    EXPECT_EQ (tree.getType(), Tags::map);
    ASSERT_EQ (tree.getNumProperties(), 2);
    // Property order matters because XML attributes are written in it, and XmlForm compares the
    // text literally.
    EXPECT_EQ (tree.getPropertyName (0), Tags::mode);
    EXPECT_EQ (tree.getPropertyName (1), Tags::name);
    EXPECT_EQ (tree[Tags::mode].toString(), "Logic");
    EXPECT_EQ (tree[Tags::name].toString(), "Logic");
    ASSERT_EQ (tree.getNumChildren(), 1);

    const auto controls = tree.getChild (0);
    EXPECT_EQ (controls.getType(), Tags::controls);
    EXPECT_EQ (controls.getNumProperties(), 0);
    ASSERT_EQ (controls.getNumChildren(), 8);
    for (int p = 0; p < 8; ++p)
    {
        const auto control = controls.getChild (p);
        EXPECT_EQ (control.getType(), Tags::control);
        ASSERT_EQ (control.getNumProperties(), 4);
        const juce::Identifier order[] = { Tags::id, Tags::kind, Tags::chan, Tags::value };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (control.getPropertyName (i), order[i]);
        // A new map holds ids as integers, one read from XML as text; getControlById has to find
        // both.
        EXPECT_TRUE (control[Tags::id].isInt());
        EXPECT_EQ ((int) control[Tags::id], p + 1);
        EXPECT_EQ (control[Tags::kind].toString(), "button");
        EXPECT_EQ ((int) control[Tags::chan], 1);
        EXPECT_EQ ((int) control[Tags::value], gtrValues[p]);
    }

    // Building a map always leaves the "GTR" template in the image, whatever the mode.
    EXPECT_EQ (imageBytes(), std::vector<int> (gtr0, gtr0 + imageSize));
}

TEST_F (CtMapTest, XmlForm)
{
    CtMap map (CtMode (0));
    auto xml = map.getTree().createXml();
    ASSERT_NE (xml, nullptr);
    const auto text = xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    EXPECT_TRUE (text.startsWith (R"(<map mode="GTR" name="GTR"><controls><control id="1" kind="button" chan="1" value="23"/>)"))
        << text;
    EXPECT_EQ (xml->getChildByName ("controls")->getNumChildElements(), 8);

    // Through XML every property comes back as text, and lookups still work.
    CtMap loaded (juce::ValueTree::fromXml (*xml));
    EXPECT_TRUE (loaded.getControlById (1)[Tags::id].isString());
    // ValueTree equality means the same underlying node, not equal contents.
    EXPECT_EQ (loaded.getControlById (1), loaded.getControl (0));
    EXPECT_EQ (loaded.getControlById (8)[Tags::value].toString(), "19");
}

TEST_F (CtMapTest, Lookups)
{
    CtMap map (CtMode (4));
    // Positions run from 0 to 7 and ids from 1 to 8, so id 3 is position 2.
    EXPECT_FALSE (map.getControl (8).isValid());
    EXPECT_FALSE (map.getControl (-1).isValid());
    EXPECT_FALSE (map.getControlById (9).isValid());
    EXPECT_FALSE (map.getControlById (0).isValid());
    EXPECT_EQ (map.getControlById (3), map.getControl (2));

    // A map without a mode property counts as mode 0.
    EXPECT_EQ (CtMap (juce::ValueTree (Tags::map)).getCtMode().type, 0);
    juce::ValueTree program (Tags::map);
    program.setProperty (Tags::mode, "Program", nullptr);
    EXPECT_EQ (CtMap (program).getCtMode().type, 6);

    // Even an invalid tree can be asked: lookups return an invalid control and the mode is 0.
    CtMap invalid { juce::ValueTree() };
    EXPECT_FALSE (invalid.getControlById (1).isValid());
    EXPECT_EQ (invalid.getCtMode().type, 0);
}

TEST_F (CtMapTest, ResetRestoresChannelsAndValuesOnly)
{
    CtMap map (CtMode (2));
    // This handle shares its node with the map, so it shows the reset without a new lookup.
    auto control = map.getControlById (4);
    control.setProperty (Tags::chan, 10, nullptr);
    control.setProperty (Tags::value, 60, nullptr);

    CtMap handle (map.getTree()); // copies share the tree
    handle.reset();

    EXPECT_EQ ((int) control[Tags::chan], 1);
    // The GTR value of control 4, although the map's own mode 2 has 95 in that slot.
    EXPECT_EQ ((int) control[Tags::value], 21);
    EXPECT_EQ ((int) control[Tags::id], 4);
    EXPECT_EQ (control[Tags::kind].toString(), "button");
    EXPECT_EQ (map.getTree()[Tags::mode].toString(), "Logic");
    EXPECT_EQ (map.getTree()[Tags::name].toString(), "Logic");
}

TEST_F (CtMapTest, ResetGivesControlsWithoutASlotChannelOneValueZero)
{
    CtMap map (CtMode (0));
    auto stray = map.getControl (7);
    stray.setProperty (Tags::id, 12, nullptr);
    stray.setProperty (Tags::chan, 9, nullptr);
    stray.setProperty (Tags::value, 99, nullptr);
    // A control with no id at all gets the same fallback as one with an unknown id.
    map.getControl (6).removeProperty (Tags::id, nullptr);

    map.reset();
    EXPECT_EQ ((int) stray[Tags::chan], 1);
    // Values are looked up by id, not position; by position this last control would get 19.
    EXPECT_EQ ((int) stray[Tags::value], 0);
    EXPECT_EQ ((int) map.getControl (6)[Tags::value], 0);
    EXPECT_EQ ((int) map.getControl (0)[Tags::value], 23);
    EXPECT_EQ (imageBytes(), std::vector<int> (gtr0, gtr0 + imageSize));
}
