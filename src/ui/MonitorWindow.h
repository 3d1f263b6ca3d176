#pragma once

#include "app/EditorSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The MIDI monitor's content: what the chosen unit sends (and, when asked, what the program
    sends it), a line a message from the session's monitor store, with pause, clear, copy of the
    selected lines and save as text. It drains the store on a timer and follows the newest line
    while the last one is in view. */
class MonitorComponent : public juce::Component, private juce::ListBoxModel, private juce::Timer
{
public:
    explicit MonitorComponent (EditorSession& session);
    ~MonitorComponent() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Takes what came; the timer calls it. */
    void refresh();

    /** The selected lines, one a line, onto the clipboard. */
    void copySelected();
    /** Asks for a file and saves every line; a file that cannot be written is said. */
    void saveAsText();

    struct Widgets
    {
        juce::Label& status;
        juce::TextButton &pause, &clear, &copy, &save;
        juce::ToggleButton &showSent, &hex;
        juce::ListBox& lines;
    };
    Widgets widgets() { return { status, pauseBtn, clearBtn, copyBtn, saveBtn, showSentBtn, hexBtn, list }; }

    static constexpr int refreshMs = 40;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    juce::String getNameForRow (int row) override;
    void timerCallback() override { refresh(); }
    void updateStatus();

    EditorSession& session;
    juce::Label status;
    juce::TextButton pauseBtn, clearBtn, copyBtn, saveBtn;
    juce::ToggleButton showSentBtn, hexBtn;
    juce::ListBox list;
    std::uint64_t shownAdded = 0;
    int refreshes = 0;
    bool hasInput = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorComponent)
};

/** "MIDI Monitor": a window of its own beside the editor, not modal. Closing it ends the
    monitoring; opening it again starts it anew. */
class MonitorWindow : public juce::DocumentWindow
{
public:
    explicit MonitorWindow (EditorSession& session);
    ~MonitorWindow() override;

    void closeButtonPressed() override;
    /** Shows it beside `editor` (if given) and starts monitoring. */
    void open (juce::Component* editor);

    MonitorComponent& getMonitor() { return *monitor; }

private:
    EditorSession& session;
    MonitorComponent* monitor;
};
