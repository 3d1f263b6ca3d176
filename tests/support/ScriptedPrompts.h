#pragma once

#include "widgets/Keyboard.h"
#include "dialogs/Prompts.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

/** Prompts that answer from queues and keep a record of what was shown. Installs itself for its
    lifetime. An empty queue answers Cancel (false, result 0, no file).

    With realModalLoops set, dialogs are shown (a display is needed) and run their own modal
    loops: each dialog answer is called inside the loop, and a result of 0 or more ends the loop
    with that result, while a negative one leaves the dialog running for the test to close it as
    a user would (Escape, the close button). */
class ScriptedPrompts final : public Prompts
{
public:
    enum class What
    {
        messageAsync,
        messageModal,
        okCancel,
        dialog,
        asyncDialog,
        openChooser,
        saveChooser
    };

    struct Shown
    {
        What what = What::messageAsync;
        juce::MessageBoxIconType kind = juce::MessageBoxIconType::NoIcon;
        juce::String title, text;
    };

    std::vector<Shown> shown;
    /** Where the last file chooser opened. */
    juce::File chooserFolder;

    std::deque<bool> okCancelAnswers;
    /** Each answer gets the dialog's content and returns its modal result. */
    std::deque<std::function<int (juce::Component&)>> dialogAnswers;
    std::deque<std::optional<juce::File>> fileAnswers;

    bool realModalLoops = false;

    /** Contents of dialogs launched asynchronously that the dialog would have owned. */
    std::vector<std::unique_ptr<juce::Component>> launched;

    ScriptedPrompts() : previous (Prompts::install (this)) {}
    ~ScriptedPrompts() override { Prompts::install (previous); }

    void showMessageAsync (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) override
    {
        shown.push_back ({ What::messageAsync, kind, title, text });
    }

    void showMessageModal (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) override
    {
        shown.push_back ({ What::messageModal, kind, title, text });
    }

    bool showOkCancel (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) override
    {
        shown.push_back ({ What::okCancel, kind, title, text });
        return pop (okCancelAnswers, false);
    }

    int runModal (juce::DialogWindow::LaunchOptions& options) override
    {
        shown.push_back ({ What::dialog, juce::MessageBoxIconType::NoIcon, options.dialogTitle, {} });
        auto answer = pop (dialogAnswers, {});
        if (realModalLoops)
        {
            std::unique_ptr<juce::DialogWindow> dialog (options.create());
            const int result = runLoop (*dialog, answer);
            dialog->clearContentComponent();
            return result;
        }
        const int result = (answer && options.content != nullptr) ? answer (*options.content) : 0;
        options.content.reset();
        return result;
    }

    int runDialogModal (juce::DialogWindow& dialog) override
    {
        shown.push_back ({ What::dialog, juce::MessageBoxIconType::NoIcon, dialog.getName(), {} });
        auto answer = pop (dialogAnswers, {});
        if (realModalLoops)
            return runLoop (dialog, answer);
        auto* content = dialog.getContentComponent();
        return (answer && content != nullptr) ? answer (*content) : 0;
    }

    void launchAsync (juce::DialogWindow::LaunchOptions& options) override
    {
        shown.push_back ({ What::asyncDialog, juce::MessageBoxIconType::NoIcon, options.dialogTitle, {} });
        if (options.content.willDeleteObject())
            launched.emplace_back (options.content.release());
        else
            options.content.reset();
    }

    std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::String& patterns, const juce::File& initial) override
    {
        chooserFolder = initial;
        shown.push_back ({ What::openChooser, juce::MessageBoxIconType::NoIcon, title, patterns });
        return pop (fileAnswers, std::optional<juce::File> {});
    }

    std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::String& patterns, const juce::File& initial) override
    {
        chooserFolder = initial;
        shown.push_back ({ What::saveChooser, juce::MessageBoxIconType::NoIcon, title, patterns });
        return pop (fileAnswers, std::optional<juce::File> {});
    }

    /** The last thing shown, or a blank record. */
    Shown last() const { return shown.empty() ? Shown {} : shown.back(); }

private:
    static int runLoop (juce::DialogWindow& dialog, std::function<int (juce::Component&)> answer)
    {
        if (! dialog.isOnDesktop())
            dialog.addToDesktop();
        dialog.setVisible (true);
        dialog.enterModalState (false);
        Keyboard::focusFirstControl (dialog);

        juce::Component::SafePointer<juce::DialogWindow> window (&dialog);
        juce::MessageManager::callAsync ([window, answer]
        {
            if (window == nullptr || ! window->isCurrentlyModal (false))
                return;
            const int result = (answer && window->getContentComponent() != nullptr) ? answer (*window->getContentComponent()) : 0;
            if (result >= 0 && window != nullptr)
                window->exitModalState (result);
        });
        return dialog.runModalLoop();
    }

    template <typename T>
    static T pop (std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        auto front = std::move (queue.front());
        queue.pop_front();
        return front;
    }

    Prompts* previous;
};
