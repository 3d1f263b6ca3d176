// The port choosers' lights: a press on a unit lights its row, and only its row, while a chooser
// is open; the inputs are let go with the chooser.

#include "EditorFixture.h"

#include "devices/VirtualDevices.h"
#include "widgets/PortLights.h"
#include "widgets/PortChooser.h"

#include <stdexcept>

namespace
{
    PortLights& lightsOf (juce::Component& chooser)
    {
        for (auto* c : chooser.getChildren())
            if (auto* lights = dynamic_cast<PortLights*> (c))
                return *lights;
        throw std::runtime_error ("the chooser has no lights");
    }

    /** Whether the light's colour shows in a row of the open list, as the list draws it. */
    bool rowShowsLit (PortLights& lights, int index)
    {
        juce::PopupMenu::CustomComponent* row = nullptr;
        int i = 0;
        for (juce::PopupMenu::MenuItemIterator it (*lights.getRootMenu()); it.next(); ++i)
            if (i == index)
                row = it.getItem().customComponent.get();
        if (row == nullptr)
            return false;
        int w = 0, h = 0;
        row->getIdealSize (w, h);
        row->setSize (w, h);
        const auto image = row->createComponentSnapshot (row->getLocalBounds());
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, image.getHeight() / 2).getARGB() == PortLights::onColour)
                return true;
        return false;
    }
} // namespace

class PortLightsTest : public TwoUnitsPanelTest
{
protected:
    /** Presses a button of unit 2 until its row is seen lit: a loaded machine may look only
        after the flash has ended. Meanwhile unit 1's row stays dark. */
    void pressFindsItsRow (PortLights& lights)
    {
        ASSERT_EQ (lights.getNumItems(), 2);
        ASSERT_EQ (lights.getItemText (0), "K-Dorn");
        ASSERT_EQ (lights.getItemText (1), "K-Dorn (2)");
        EXPECT_TRUE (lights.hasLight ("K-Dorn"));
        EXPECT_TRUE (lights.hasLight ("K-Dorn (2)"));
        EXPECT_FALSE (lights.isLit ("K-Dorn") || lights.isLit ("K-Dorn (2)")) << "lit before any press";

        bool seen = false;
        for (int attempt = 0; attempt < 20 && ! seen; ++attempt)
        {
            ASSERT_TRUE (VirtualDevices::kdorn (2)->press (1 + attempt % 8));
            VirtualDevices::bus()->flush();
            if (lights.isLit ("K-Dorn (2)"))
            {
                const bool drawn = rowShowsLit (lights, 1), otherDrawn = rowShowsLit (lights, 0);
                seen = lights.isLit ("K-Dorn (2)"); // still within the flash while drawing
                if (seen)
                {
                    EXPECT_TRUE (drawn) << "the lit row is drawn dark";
                    EXPECT_FALSE (otherDrawn) << "the other unit's row is drawn lit";
                }
            }
            EXPECT_FALSE (lights.isLit ("K-Dorn")) << "unit 1's row lit by unit 2's press";
        }
        EXPECT_TRUE (seen) << "unit 2's press never lit its row";

        // A flash, not a lamp left on.
        pump (PortLights::flashMs + 100);
        EXPECT_FALSE (lights.isLit ("K-Dorn (2)"));
    }
};

TEST_F (PortLightsTest, APressLightsItsUnitsRowInTheEditorsChooser)
{
    {
        DeviceSelectComponent chooser;
        EXPECT_TRUE (PortLights::anyOpen());
        pressFindsItsRow (lightsOf (chooser));
    }
    EXPECT_FALSE (PortLights::anyOpen()) << "the inputs outlive the chooser";
}

TEST_F (PortLightsTest, APressLightsItsUnitsRowInTheWizardsChooser)
{
    {
        zelko::DeviceSelectComponent chooser;
        pressFindsItsRow (lightsOf (chooser));
    }
    EXPECT_FALSE (PortLights::anyOpen());
}

TEST_F (PortLightsTest, TheEditorLetsGoOfTheChosenUnitsInputWhileAChooserHoldsIt)
{
    state().setCurrentOutputDevice ("K-Dorn (2)");
    panel->getUnitPresses().setForegroundCheck ([] { return true; });
    panel->getUnitPresses().update();
    ASSERT_TRUE (panel->getUnitPresses().isListening());
    {
        DeviceSelectComponent chooser;
        panel->getUnitPresses().update();
        EXPECT_FALSE (panel->getUnitPresses().isListening());

        // A press while choosing finds the row; it selects nothing on the surface.
        ASSERT_TRUE (VirtualDevices::kdorn (2)->press (3));
        VirtualDevices::bus()->flush();
        pump (50);
        EXPECT_EQ (panel->findSelectedControl(), nullptr);
    }
    panel->getUnitPresses().update();
    EXPECT_TRUE (panel->getUnitPresses().isListening());
}

TEST (PortLights, AnInputThatCannotBeOpenedLeavesItsRowWithoutALightAndTheOthersCloseWithTheChooser)
{
    // Both ports are listed; only the first input opens.
    const auto fake = FakePorts::install ({ "K-Dorn", "K-Dorn MIDI 2" }, { "K-Dorn", "K-Dorn MIDI 2" });
    fake->inputOpens = [] (int index) { return index == 0; };
    const auto open = [fake] { return fake->openInputs; };
    EXPECT_EQ (open(), 0);
    {
        DeviceSelectComponent chooser;
        auto& lights = lightsOf (chooser);
        ASSERT_EQ (lights.getNumItems(), 2);
        EXPECT_TRUE (lights.hasLight ("K-Dorn"));
        EXPECT_FALSE (lights.hasLight ("K-Dorn MIDI 2"));
        EXPECT_EQ (open(), 1);
        chooser.refreshPorts(); // the refused input is tried again; the open one is not opened twice
        EXPECT_EQ (open(), 1);
    }
    EXPECT_EQ (open(), 0) << "an input outlives the chooser";
    MidiPorts::install (nullptr);
}
