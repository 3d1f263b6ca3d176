/*
 * Checks that an open port chooser notices input ports changing under it, by editing the fake's
 * input list and running the message loop until the combo box shows the new names.
 */
#include "ports/MidiPorts.h"
#include "support/FakePorts.h"
#include "support/Waits.h"
#include "widgets/PortChooser.h"

#include <gtest/gtest.h>

namespace
{
    juce::StringArray listed (juce::ComboBox& box)
    {
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));
        return items;
    }
} // namespace

TEST (DeviceChooserRefresh, TheListFollowsThePortsAndKeepsTheChoice)
{
    // Input ports that come and go, as a device restarting into its boot loader makes them.
    const auto fake = FakePorts::install ({}, { "K-Dorn", "Other" });
    {
        // The inner scope destroys the chooser, and its timer with it, before the fake ports are
        // removed.
        zelko::DeviceSelectComponent chooser;
        juce::ComboBox* box = nullptr;
        for (auto* c : chooser.getChildren())
            if (auto* b = dynamic_cast<juce::ComboBox*> (c))
                box = b;
        ASSERT_NE (box, nullptr);
        // Picks the second entry, since the first is what an untouched chooser gives.
        box->setSelectedItemIndex (1, juce::sendNotificationSync);

        // Read again on the chooser's own timer, about once a second.
        auto waitFor = [&] (const juce::StringArray& expected)
        {
            runLoopUntil ([&] { return listed (*box) == expected; });
            // Reads the list afresh, so a failed wait reports the names really shown.
            return listed (*box);
        };

        fake->inputs = { "Zelko firmware upgrade", "Other" };
        EXPECT_EQ (waitFor ({ "Zelko firmware upgrade", "Other" }), juce::StringArray ({ "Zelko firmware upgrade", "Other" }));
        EXPECT_EQ (chooser.deviceName, "Other");

        // Now the chosen port itself goes, and the choice moves to the one that is left.
        fake->inputs = { "Zelko firmware upgrade" };
        EXPECT_EQ (waitFor ({ "Zelko firmware upgrade" }), juce::StringArray ({ "Zelko firmware upgrade" }));
        EXPECT_EQ (chooser.deviceName, "Zelko firmware upgrade");
    }
    MidiPorts::install (nullptr);
}
