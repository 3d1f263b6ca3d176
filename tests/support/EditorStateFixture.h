#pragma once

#include "support/ImageFixture.h"
#include "support/ScratchFolder.h"

#include "app/SteloPlus.h"
#include "ports/MidiPorts.h"

#include <vector>

/** A fresh editor state per test (each test runs in its own process), with its settings in a
    temporary folder and the device image at its initial bytes; the editor window's tests and the
    editor library's share it. */
class EditorStateTest : public ImageTest
{
protected:
    void SetUp() override
    {
        ImageTest::SetUp();
        settingsDir = makeScratchFolder ("lumo-settings");
        ASSERT_TRUE (settingsDir.isDirectory());
        SteloPlus::setSettingsFolder (settingsDir);
    }

    void TearDown() override
    {
        SteloPlus::singletonHolder.deleteInstance();
        MidiPorts::install (nullptr);
        settingsDir.deleteRecursively();
    }

    static SteloPlus& state() { return *SteloPlus::singletonHolder.get(); }

    juce::File fileWith (const juce::String& name, const juce::String& text) const
    {
        auto f = settingsDir.getChildFile (name);
        f.replaceWithText (text);
        return f;
    }

    /** Everything a failed operation must leave alone. */
    struct Snapshot
    {
        juce::String modes;
        std::vector<int> image;
        bool operator== (const Snapshot&) const = default;
    };

    static Snapshot snapshot()
    {
        return { state().getModes().toXmlString(), imageBytes() };
    }

    juce::File settingsDir;
};
