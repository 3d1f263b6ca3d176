#include "ports/MidiPorts.h"
#include "zelko/DeviceSelectComponent.h"

#include <gtest/gtest.h>

namespace
{
    /** Input ports that come and go, as a device restarting into its boot loader makes them. */
    struct ChangingInputs : MidiPorts::Service
    {
        explicit ChangingInputs (std::shared_ptr<juce::StringArray> n) : names (std::move (n)) {}
        juce::StringArray getOutputNames() override { return {}; }
        juce::StringArray getInputNames() override { return *names; }
        std::unique_ptr<MidiPorts::Output> openOutput (int) override { return {}; }
        std::unique_ptr<MidiPorts::Input> openInput (int, juce::MidiInputCallback*) override { return {}; }
        std::shared_ptr<juce::StringArray> names;
    };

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
    auto names = std::make_shared<juce::StringArray> (juce::StringArray { "K-Dorn", "Other" });
    MidiPorts::install (std::make_unique<ChangingInputs> (names));
    {
        zelko::DeviceSelectComponent chooser;
        juce::ComboBox* box = nullptr;
        for (auto* c : chooser.getChildren())
            if (auto* b = dynamic_cast<juce::ComboBox*> (c))
                box = b;
        ASSERT_NE (box, nullptr);
        box->setSelectedItemIndex (1, juce::sendNotificationSync);

        // Read again on the chooser's own timer, about once a second.
        auto waitFor = [&] (const juce::StringArray& expected)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + 20000;
            while (listed (*box) != expected && juce::Time::getMillisecondCounter() < deadline)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            return listed (*box);
        };

        *names = { "Zelko firmware upgrade", "Other" };
        EXPECT_EQ (waitFor ({ "Zelko firmware upgrade", "Other" }), juce::StringArray ({ "Zelko firmware upgrade", "Other" }));
        EXPECT_EQ (chooser.deviceName, "Other");

        *names = { "Zelko firmware upgrade" };
        EXPECT_EQ (waitFor ({ "Zelko firmware upgrade" }), juce::StringArray ({ "Zelko firmware upgrade" }));
        EXPECT_EQ (chooser.deviceName, "Zelko firmware upgrade");
    }
    MidiPorts::install (nullptr);
}
