#include "ports/PortNames.h"

#include <gtest/gtest.h>

// Every rule on the same names, so that where they part is seen at a glance.
TEST (PortNames, EachRuleOnTheSameNames)
{
    const struct
    {
        const char* name;
        bool editor, kdornProduct, bootLoaderPort, bootLoaderChoice;
    } cases[] = {
        { "K-Dorn", true, true, false, false },
        { "k dorn", true, true, false, false },
        { "KDorn", true, false, false, false },          // the upgrader wants a separator
        { "Dorn Kit", true, false, false, false },       // the editor's parts in any order
        { "Dorn", false, false, false, false },
        { "ZELKO Midi", true, false, false, false },
        { "zelko Foo MIDI", true, false, false, false },
        { "ZELKO Out", false, false, false, false },
        { "Zelko firmware upgrade", false, false, true, true },
        { "USB Zelko firmware upgrade 2", false, false, true, true },
        { "zelko FIRMWARE upgrade", false, false, false, true },   // another case: chosen only
        { "Zelko firmware upgraded", false, false, true, false },  // not a whole word: listed only
        { "Zelko firmware upgrade K-Dorn", true, true, true, true },
        { "", false, false, false, false },
        { "Midi Through Port-0", false, false, false, false },
    };

    for (const auto& c : cases)
    {
        const juce::String name (c.name);
        EXPECT_EQ (DeviceHelpers::validDeviceName (name), c.editor) << c.name;
        EXPECT_EQ (name.toLowerCase().matchesWildcard (PortNames::kdornProduct, true), c.kdornProduct) << c.name;
        EXPECT_EQ (PortNames::isBootLoaderPort (name), c.bootLoaderPort) << c.name;
        EXPECT_EQ (PortNames::isBootLoaderChoice (name), c.bootLoaderChoice) << c.name;
    }
}
