#include "Prompts.h"

#include "FixedWindowSize.h"
#include "Keyboard.h"

namespace
{
    int blockingOpen = 0;

    /** Counts a prompt that waits for the user while it is open (message thread only). */
    struct Blocking
    {
        Blocking() { ++blockingOpen; }
        ~Blocking() { --blockingOpen; }
    };

    class JucePrompts final : public Prompts
    {
    public:
        void showMessageAsync (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) override
        {
            juce::AlertWindow::showMessageBoxAsync (kind, title, text);
        }

        void showMessageModal (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) override
        {
            const Blocking open;
            juce::AlertWindow::showMessageBox (kind, title, text);
        }

        bool showOkCancel (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) override
        {
            const Blocking open;
            return juce::AlertWindow::showOkCancelBox (kind, title, text, {}, {}, nullptr, nullptr);
        }

        int runModal (juce::DialogWindow::LaunchOptions& options) override
        {
            const Blocking open;
            auto* dialog = create (options);
            dialog->enterModalState (true, nullptr, true);
            Keyboard::focusFirstControl (*dialog);
            return dialog->runModalLoop();
        }

        void launchAsync (juce::DialogWindow::LaunchOptions& options) override
        {
            auto* dialog = create (options);
            dialog->enterModalState (true, nullptr, true);
            Keyboard::focusFirstControl (*dialog);
        }

        /** As LaunchOptions makes it, sized to its content and kept at that size when fixed. */
        static juce::DialogWindow* create (juce::DialogWindow::LaunchOptions& options)
        {
            const bool fixed = ! options.resizable, native = options.useNativeTitleBar;
            const auto contentSize = options.content != nullptr ? options.content->getBounds().getBottomRight() : juce::Point<int>();
            auto* dialog = options.create();
            if (native && ! contentSize.isOrigin())
                FixedWindowSize::fitToContent (*dialog, contentSize.x, contentSize.y);
            if (fixed)
                FixedWindowSize::keep (*dialog);
            return dialog;
        }

        int runDialogModal (juce::DialogWindow& dialog) override
        {
            const Blocking open;
            if (! dialog.isOnDesktop())
                dialog.addToDesktop();
            if (auto* content = dialog.getContentComponent(); content != nullptr && dialog.isUsingNativeTitleBar())
                FixedWindowSize::fitToContent (dialog, content->getWidth(), content->getHeight());
            if (! dialog.isResizable())
                FixedWindowSize::keep (dialog);
            dialog.setVisible (true);
            Keyboard::focusFirstControl (dialog);
            return dialog.runModalLoop();
        }

        std::optional<juce::File> chooseFileToOpen (const juce::String& title,
                                                    const juce::String& patterns,
                                                    const juce::File& initial) override
        {
            const Blocking open;
            juce::FileChooser chooser (title, initial, patterns);
            Keyboard::focusFileNameWhenShown();
            if (chooser.browseForFileToOpen())
                return chooser.getResult();
            return std::nullopt;
        }

        std::optional<juce::File> chooseFileToSave (const juce::String& title,
                                                    const juce::String& patterns,
                                                    const juce::File& initial) override
        {
            const Blocking open;
            juce::FileChooser chooser (title, initial, patterns);
            Keyboard::focusFileNameWhenShown();
            if (chooser.browseForFileToSave (true))
                return chooser.getResult();
            return std::nullopt;
        }
    };

    JucePrompts& jucePrompts()
    {
        static JucePrompts prompts;
        return prompts;
    }

    Prompts* installed = nullptr;
} // namespace

int Prompts::blockingPromptsOpen()
{
    return blockingOpen;
}

Prompts& Prompts::get()
{
    return installed != nullptr ? *installed : jucePrompts();
}

Prompts* Prompts::install (Prompts* prompts)
{
    auto* previous = installed;
    installed = prompts;
    return previous;
}
