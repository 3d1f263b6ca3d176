#include "Prompts.h"

namespace
{
    class JucePrompts final : public Prompts
    {
    public:
        void showMessageAsync (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) override
        {
            juce::AlertWindow::showMessageBoxAsync (kind, title, text);
        }

        void showMessageModal (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) override
        {
            juce::AlertWindow::showMessageBox (kind, title, text);
        }

        bool showOkCancel (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) override
        {
            return juce::AlertWindow::showOkCancelBox (kind, title, text, {}, {}, nullptr, nullptr);
        }

        int runModal (juce::DialogWindow::LaunchOptions& options) override { return options.runModal(); }

        int runDialogModal (juce::DialogWindow& dialog) override
        {
            if (! dialog.isOnDesktop())
                dialog.addToDesktop();
            dialog.setVisible (true);
            return dialog.runModalLoop();
        }

        void launchAsync (juce::DialogWindow::LaunchOptions& options) override { options.launchAsync(); }

        std::optional<juce::File> chooseFileToOpen (const juce::String& title,
                                                    const juce::String& patterns,
                                                    const juce::File& initial) override
        {
            juce::FileChooser chooser (title, initial, patterns);
            if (chooser.browseForFileToOpen())
                return chooser.getResult();
            return std::nullopt;
        }

        std::optional<juce::File> chooseFileToSave (const juce::String& title,
                                                    const juce::String& patterns,
                                                    const juce::File& initial) override
        {
            juce::FileChooser chooser (title, initial, patterns);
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
