#pragma once

#include "widgets/Keyboard.h"
#include "widgets/TextFitLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class HandOver;
class SingleInstance;

/** The application: options, single instance, the order of start-up and shutdown. */
class MainApp : public juce::JUCEApplication
{
public:
    MainApp();
    ~MainApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& title);
        ~MainWindow() override;

        bool keyPressed (const juce::KeyPress&) override;
        void closeButtonPressed() override;
        /** Activated, the window leaves the focus on its control, or gives it back to the last
            one (the panel before any, so that Tab moves among the controls and the panel's keys
            work from the start). */
        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override { return focusReturn.traverser(); }

        void openMappingFile (const juce::File&);
        /** The panel keeps its own size, whatever the window's (FixedWindowSize::keep). */
        void resized() override;

    private:
        Keyboard::FocusReturn focusReturn { *this };
        juce::Point<int> contentSize;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    /** Ends the run before it starts, with a message and an exit status. */
    void refuseToStart (const juce::String& message, int status);
    void initializeApplication();
    /** A later start's request: the window to the front, restored if minimised, and its file loaded. */
    void bringForward (const juce::File& fileToOpen);

    std::unique_ptr<SingleInstance> singleInstance;
    TextFitLookAndFeel lookAndFeel; // outlives every window
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<HandOver> handOver; // after the window, which it calls


    JUCE_DECLARE_NON_COPYABLE (MainApp)
};
