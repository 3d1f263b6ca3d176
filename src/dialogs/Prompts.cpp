/*
 * Shows the program's message boxes, dialogs and file choosers through JUCE, unless other prompts
 * have been installed in their place. Calls go through Prompts::get(), which picks the installed
 * object or the JUCE one. Prompts that wait for the user hold a Blocking for as long as they run,
 * which is what blockingPromptsOpen() counts. Dialogs are made, fitted to their content, fixed in
 * size and given a first focus, in that order, before their modal loop starts.
 */
#include "Prompts.h"

#include "window/FixedWindowSize.h"
#include "widgets/Keyboard.h"

namespace
{
    // A count and not a flag, since one waiting prompt can open another; the inner one's end must
    // not hide that the outer is still open.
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
            Keyboard::parkFocus();
            juce::AlertWindow::showMessageBoxAsync (kind, title, text);
        }

        void showMessageModal (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) override
        {
            // Lives until the function returns, so the box is counted until it has closed. The
            // async calls hold none, as they return while their window is still up.
            const Blocking open;
            Keyboard::parkFocus();
            juce::AlertWindow::showMessageBox (kind, title, text);
        }

        bool showOkCancel (juce::MessageBoxIconType kind, const juce::String& title, const juce::String& text) override
        {
            const Blocking open;
            Keyboard::parkFocus();
            // The empty button texts give JUCE's default ones. The null callback makes the call
            // wait for the answer; with a callback it would return at once.
            return juce::AlertWindow::showOkCancelBox (kind, title, text, {}, {}, nullptr, nullptr);
        }

        int runModal (juce::DialogWindow::LaunchOptions& options) override
        {
            const Blocking open;
            Keyboard::parkFocus();
            auto* dialog = create (options);
            Keyboard::focusFirstControl (*dialog);
            // The last argument has the dialog deleted when it is dismissed, so the pointer must
            // not be used once the loop below has returned.
            dialog->enterModalState (true, nullptr, true);
            return dialog->runModalLoop();
        }

        void launchAsync (juce::DialogWindow::LaunchOptions& options) override
        {
            Keyboard::parkFocus();
            auto* dialog = create (options);
            Keyboard::focusFirstControl (*dialog);
            dialog->enterModalState (true, nullptr, true);
        }

        /** As LaunchOptions makes it, sized to its content and kept at that size when fixed. */
        static juce::DialogWindow* create (juce::DialogWindow::LaunchOptions& options)
        {
            // Read before options.create(), which hands the content over to the dialog and leaves
            // the options without it.
            const bool fixed = ! options.resizable, native = options.useNativeTitleBar;
            const auto contentSize = options.content != nullptr ? options.content->getBounds().getBottomRight() : juce::Point<int>();
            auto* dialog = options.create();
            // Fitting comes before keep(), which holds whatever size the window has when it is
            // called. Without content, or with content of no size, the point is the origin and the
            // dialog stays as created.
            if (native && ! contentSize.isOrigin())
                FixedWindowSize::fitToContent (*dialog, contentSize.x, contentSize.y);
            if (fixed)
                FixedWindowSize::keep (*dialog);
            return dialog;
        }

        int runDialogModal (juce::DialogWindow& dialog) override
        {
            const Blocking open;
            // On the desktop first, so that the window has its native peer when keep() writes the
            // size limits to it.
            if (! dialog.isOnDesktop())
                dialog.addToDesktop();
            if (auto* content = dialog.getContentComponent(); content != nullptr && dialog.isUsingNativeTitleBar())
                FixedWindowSize::fitToContent (dialog, content->getWidth(), content->getHeight());
            if (! dialog.isResizable())
                FixedWindowSize::keep (dialog);
            // The focus timer gives up on a window that is not showing, but it first fires from
            // the message loop, after setVisible() below.
            Keyboard::focusFirstControl (dialog);
            dialog.setVisible (true);
            // The dialog belongs to the caller: unlike in runModal(), nothing here deletes it when
            // it closes.
            return dialog.runModalLoop();
        }

        std::optional<juce::File> chooseFileToOpen (const juce::String& title,
                                                    const juce::String& patterns,
                                                    const juce::File& initial) override
        {
            const Blocking open;
            return browse (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                           title, patterns, initial);
        }

        std::optional<juce::File> chooseFileToSave (const juce::String& title,
                                                    const juce::String& patterns,
                                                    const juce::File& initial) override
        {
            const Blocking open;
            return browse (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                               | juce::FileBrowserComponent::warnAboutOverwriting,
                           title, patterns, initial);
        }

        /** The system's chooser where there is one; otherwise JUCE's own, built here rather than by
            juce::FileChooser so that its name box has the focus from the moment the window does. */
        static std::optional<juce::File> browse (int flags, const juce::String& title,
                                                 const juce::String& patterns, const juce::File& initial)
        {
            // Noted before parkFocus() is called, and as a safe pointer, since the control may be
            // deleted while the box is open.
            const juce::Component::SafePointer<juce::Component> restore (juce::Component::getCurrentlyFocusedComponent());
            Keyboard::parkFocus();
            if (juce::FileChooser::isPlatformDialogAvailable())
            {
                juce::FileChooser chooser (title, initial, patterns);
                // The mode bit in the flags picks the call; true asks for the warning before
                // overwriting, as the flag does for JUCE's own box.
                const bool chosen = (flags & juce::FileBrowserComponent::saveMode) != 0 ? chooser.browseForFileToSave (true)
                                                                                        : chooser.browseForFileToOpen();
                return chosen ? std::optional (chooser.getResult()) : std::nullopt;
            }

            // The browser refers to the filter and the box to the browser, so they are declared in
            // this order and destroyed in reverse.
            juce::WildcardFileFilter filter (patterns, {}, {});
            juce::FileBrowserComponent browser (flags, initial, &filter, nullptr);
            Keyboard::NameFirstChooserBox box (title, browser, (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0);
            // A confirmed box with no file selected counts as cancelled, which also keeps
            // getSelectedFile (0) within range.
            const bool chosen = box.show() && browser.getNumSelectedFiles() > 0;
            // The focus goes back only if the old control still exists, is showing and is not
            // behind another modal component.
            if (auto* c = restore.getComponent(); c != nullptr && c->isShowing() && ! c->isCurrentlyBlockedByAnotherModalComponent())
                c->grabKeyboardFocus();
            return chosen ? std::optional (browser.getSelectedFile (0)) : std::nullopt;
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
    // The caller can pass the returned pointer back later to undo this; null is a valid value
    // there.
    auto* previous = installed;
    installed = prompts;
    return previous;
}

void Prompts::setDialogOptions (juce::DialogWindow::LaunchOptions& options, const juce::String& title, juce::Component* centreAround)
{
    options.dialogTitle = title;
    options.componentToCentreAround = centreAround;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    // create() reads this as the request to keep the window at its size.
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
}

int Prompts::showModalDialog (juce::Component& content, const juce::String& title, juce::Component* centreAround)
{
    juce::DialogWindow::LaunchOptions options;
    setDialogOptions (options, title, centreAround);
    // Not owned, so neither the options nor the dialog deletes the content; it has to outlive the
    // call below.
    options.content.setNonOwned (&content);
    return get().runModal (options);
}
