#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Every message box, modal dialog and file chooser goes through here, so that a test can answer
    them and read what was shown. The application uses the JUCE ones. */
class Prompts
{
public:
    virtual ~Prompts() = default;

    /** A box with one default button; returns at once. */
    virtual void showMessageAsync (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) = 0;

    /** A box with one default button; returns when it is closed. */
    virtual void showMessageModal (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) = 0;

    /** A box with the default OK and Cancel buttons; true for OK. */
    virtual bool showOkCancel (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) = 0;

    /** Runs the dialog modally; the result is the dialog's modal result. */
    virtual int runModal (juce::DialogWindow::LaunchOptions& options) = 0;

    /** Shows a dialog the caller has made (one that decides itself whether it may close) and
        runs it modally; the result is its modal result. */
    virtual int runDialogModal (juce::DialogWindow& dialog) = 0;

    /** Opens the dialog modally without waiting for it. */
    virtual void launchAsync (juce::DialogWindow::LaunchOptions& options) = 0;

    /** Nothing when the user cancels. */
    virtual std::optional<juce::File> chooseFileToOpen (const juce::String& title,
                                                        const juce::String& patterns,
                                                        const juce::File& initial = {}) = 0;

    /** Asks before overwriting an existing file; nothing when the user cancels. */
    virtual std::optional<juce::File> chooseFileToSave (const juce::String& title,
                                                        const juce::String& patterns,
                                                        const juce::File& initial = {}) = 0;

    /** The program's dialog: its title, a native title bar, a fixed size, Escape closes it,
        centred on `centreAround` (the screen when null); the caller sets the content. */
    static void setDialogOptions (juce::DialogWindow::LaunchOptions& options, const juce::String& title,
                                  juce::Component* centreAround);

    /** Shows `content` (not owned) in the program's dialog and runs it modally through the
        process-wide prompts; the result is its modal result. */
    static int showModalDialog (juce::Component& content, const juce::String& title, juce::Component* centreAround);

    /** How many of the JUCE prompts that wait for the user are open now. A native file chooser
        runs in a process of its own and is no modal component, so this is how to know it is open. */
    static int blockingPromptsOpen();

    /** The process-wide prompts: the JUCE ones unless others were installed. */
    static Prompts& get();

    /** Makes `prompts` (not owned) the process-wide ones and returns those it replaces;
        null puts the JUCE ones back. Message thread only. */
    static Prompts* install (Prompts* prompts);
};
