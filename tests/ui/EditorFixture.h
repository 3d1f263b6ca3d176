#pragma once

#include "support/EditorStateFixture.h"
#include "support/MessageThreadWatchdog.h"
#include "support/FakePorts.h"
#include "support/Waits.h"
#include "support/ScriptedPrompts.h"

#include "app/SteloPlus.h"
#include "devices/VirtualDevices.h"
#include "ports/MidiPorts.h"
#include "ui/ContentComponent.h"

#include <memory>

/** The labels of the eight control buttons, controls 1 to 8. */
inline juce::StringArray buttonTexts (ControlSection& section)
{
    juce::StringArray texts;
    for (int id = 1; id <= 8; ++id)
        texts.add (section.getButton (id).getButtonText());
    return texts;
}

/** A fresh editor state with nothing restored, and scripted prompts. */
class EditorUiTest : public EditorStateTest
{
protected:
    void SetUp() override
    {
        EditorStateTest::SetUp();
        SteloPlus::setRestoreSettings (false);
        ASSERT_NE (SteloPlus::singletonHolder.get(), nullptr);
    }

    /** Runs the message loop so that posted clicks and callbacks arrive. */
    static void pump (int ms = 50)
    {
        const MessageThreadWatchdog::Watch watch ("the message loop");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    MessageThreadWatchdog watchdog;
    ScriptedPrompts prompts;
};

/** The editor panel on top of a fresh editor state. */
class PanelTest : public EditorUiTest
{
protected:
    void SetUp() override
    {
        EditorUiTest::SetUp();
        panel = std::make_unique<ContentComponent>();
    }

    void TearDown() override
    {
        panel = nullptr;
        EditorUiTest::TearDown();
    }

    ContentComponent::Parts ui() { return panel->parts(); }
    MappableButton& control (int id) { return ui().controlSection.getButton (id); }

    /** A user's choice: selects with notification, as a click in the list does. */
    static void choose (juce::ComboBox& box, int itemIndex) { box.setSelectedItemIndex (itemIndex, juce::sendNotificationSync); }

    void chooseMode (int mode) { choose (ui().modeBox, mode); }

    /** A real click: it reaches the panel through the button's listeners. */
    static void click (juce::Button& b)
    {
        const MessageThreadWatchdog::Watch watch ("a click on \"" + b.getButtonText().toStdString() + "\"");
        b.triggerClick();
        pump (20);
    }

    void clickControl (int id) { click (control (id)); }

    int controlProperty (int id, const juce::Identifier& property)
    {
        return (int) state().getCurrentMap().getControlById (id).getProperty (property);
    }

    std::unique_ptr<ContentComponent> panel;
};

/** The panel with two emulated K-Dorns on the bus (their ports "K-Dorn" and "K-Dorn (2)"). */
class TwoUnitsPanelTest : public PanelTest
{
protected:
    void SetUp() override
    {
        VirtualDevices::Setup setup;
        setup.units = 2;
        ASSERT_TRUE (VirtualDevices::install (setup).wasOk());
        PanelTest::SetUp();
    }

    void TearDown() override
    {
        panel = nullptr;
        VirtualDevices::uninstall();
        PanelTest::TearDown();
    }
};
