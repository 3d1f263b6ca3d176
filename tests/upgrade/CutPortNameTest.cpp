// Port names as Windows' MIDI service (WinMM) gives them: at most 31 characters.
#include "upgrade/Product.h"

#include <gtest/gtest.h>

using zelko::Product;

TEST (CutPortName, RecognisesALongerModelWhoseNameWasCutAndNothingOnAGuess)
{
    const struct
    {
        const char* name; // before the cut
        int pid;          // of the first 31 characters
    } cases[] = {
        // The end of "(DV III)" or "VST" lost: still the Drivon model, not the plain S.
        { "2- Zelko Audio Kevlo 3S (DV III) MIDI 1", 133 },
        { "Zelko Audio MIDI Kevlo 8S (DV III)", 137 },
        { "10- Zelko Audio USB Kevlo 4S VST", 134 },
        { "MIDIIN2 (Zelko Kevlo 6S (DV III)) 2", 136 },
        // Nothing of the longer name survived the cut, or only a blank: the name means what it says.
        { "Zelko Audio Company: Kevlo 3S 1 Keys", 111 },
        { "Zelko Audio Company: Kevlo 3X 1 Keys", 147 },
        { "Zelko Audio Company: Trivo Pro X", 79 },
        { "Zelko Audio Kevlo 3S (DV III) Keyboard", 133 },
        // Unknown stays unknown, however much of a model name the end could begin.
        { "USB MIDI Interface Port 1 - Kevlo 3S", Product::Unknown },
        { "Some Other Maker Keyboard K-Dorn", Product::Unknown },
        { "Zelko Audio Corporation Kevlo 3", Product::Unknown }, // could begin a 3X, 3S or 3 Nano
        // Short names are whole.
        { "K-Dorn", 81 },
    };

    for (const auto& c : cases)
    {
        const auto cut = juce::String (c.name).substring (0, 31);
        EXPECT_EQ (Product::fromDeviceName (cut), c.pid) << "\"" << cut << "\"";
    }
}

TEST (CutPortName, TheRuleAppliesOnlyToNamesOfTheCutLength)
{
    // 30 characters: a whole name, so the plain S model (the first whole match) as everywhere.
    const juce::String whole ("2- Zelko Audio Kevlo 3S (DV II");
    ASSERT_EQ (whole.length(), 30);
    EXPECT_EQ (Product::fromDeviceName (whole), 111);
    EXPECT_EQ (Product::fromDeviceName (whole + "I"), 133);
}
