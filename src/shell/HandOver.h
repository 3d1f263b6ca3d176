#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What a later start asks of the running editor: to come to the front, and to load a file.
    While a modal dialog is open (the wizard, a file chooser, a message box) the main window must
    not cover it, nor a file load beneath it, where a Save would then store a map the user never
    saw: the dialog comes to the front instead, and the files wait, in order, until the last
    modal dialog has closed. */
class HandOver : private juce::Timer
{
public:
    struct Target
    {
        std::function<void()> raiseMainWindow;
        std::function<void (const juce::File&)> openFile;
        std::function<void (juce::Component&)> raiseDialog = [] (juce::Component& c) { c.toFront (true); };
    };

    explicit HandOver (Target);
    ~HandOver() override;

    /** A request from a later start; `fileToOpen` may be none. */
    void request (const juce::File& fileToOpen);

    /** Whether a modal dialog is open: a modal component, or a chooser that runs outside the
        program (a native one is no component). */
    static bool modalOpen();

    int waitingFiles() const { return waiting.size(); }

private:
    void timerCallback() override;

    Target target;
    juce::Array<juce::File> waiting;
    bool raiseWhenFree = false;
};
