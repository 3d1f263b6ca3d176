#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the editor's and the wizard's windows share so that the keyboard reaches every control. */
namespace Keyboard
{
    /** Space, Return or Alt+Down: the keys that open a selector's list. */
    bool opensList (const juce::KeyPress& key);

    /** The window passes the keyboard focus to its first control whenever it gains it, there and
        then, so that a key that follows at once already finds that control (a JUCE window takes the
        focus itself, and JUCE moves the focus among a window's children only). Call before it shows. */
    void focusFirstControl (juce::Component& window);

    /** Call before a window opens over the one that has the focus. JUCE moves the focus to a new
        window before the system says it left the old one, and by then the old window no longer
        knows which of its controls had it: on its next activation it would give the focus to the
        control it remembered from an earlier time, and the user's next Tab would start there. */
    void parkFocus();

    /** Makes a window one that never holds the keyboard focus itself (construct it before the
        window shows), so that its activation can never take the focus from its controls. Handed
        the focus (by the window system's activation, which may be handled late, or after the
        window lost track of its last control), JUCE then leaves it on the control inside that has
        it, or else gives it to the window's default: the control that last had it, or the window's
        content (which takes the panel's keys) before any. The window's
        createKeyboardFocusTraverser returns traverser(). */
    class FocusReturn final : private juce::FocusChangeListener
    {
    public:
        explicit FocusReturn (juce::ResizableWindow& window);
        ~FocusReturn() override;

        std::unique_ptr<juce::ComponentTraverser> traverser();

    private:
        void globalFocusChanged (juce::Component* focused) override;
        juce::Component* lastOrContent() const;

        juce::ResizableWindow& window;
        juce::Component::SafePointer<juce::Component> last;
    };

    /** JUCE's own file chooser with the focus in its file-name box from the moment the window has
        it, so that a name can be typed at once (JUCE's leaves the focus on the window). */
    class NameFirstChooserBox final : public juce::FileChooserDialogBox
    {
    public:
        NameFirstChooserBox (const juce::String& title, juce::FileBrowserComponent& browser, bool warnAboutOverwrite);
        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    private:
        juce::Component* nameBox = nullptr;
    };

    /** A selector whose list also opens with Space and Alt+Down (JUCE opens it on Return only);
        Up and Down still step its value at once, and other keys go on to its parents. */
    class Selector : public juce::ComboBox
    {
    public:
        using juce::ComboBox::ComboBox;
        bool keyPressed (const juce::KeyPress& key) override;
    };

    /** Tab order over a window's content without a stop on the content itself: its controls in
        reading order (top to bottom, then left to right), wrapping at both ends. */
    class ControlsTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        explicit ControlsTraverser (juce::Component& content) : content (content) {}

        juce::Component* getDefaultComponent (juce::Component* parent) override;
        juce::Component* getNextComponent (juce::Component* current) override;
        juce::Component* getPreviousComponent (juce::Component* current) override;
        std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

    private:
        juce::Component& content;
    };

    /** A mark around the control that has the keyboard focus, in the program's violet, while the
        keyboard is in use: a key shows it, a click anywhere in the content hides it, so the mouse
        user's window looks as it did. It lies over the whole content and takes no clicks. */
    class FocusMark final : public juce::Component, private juce::FocusChangeListener, private juce::KeyListener
    {
    public:
        explicit FocusMark (juce::Component& content);
        ~FocusMark() override;

        /** The control that carries the mark now, or nullptr. */
        juce::Component* getMarked() const { return marked.getComponent(); }
        /** Where the mark is drawn, in the content's coordinates; empty without a mark. */
        juce::Rectangle<int> getMarkArea() const;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        static constexpr juce::uint32 colour = 0xff6655a8;

    private:
        void globalFocusChanged (juce::Component* focused) override;
        using juce::Component::keyPressed; // the listener's is the one it answers
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        void update();

        juce::Component& content;
        bool keyboardInUse = false;
        juce::Component::SafePointer<juce::Component> marked;
        juce::Rectangle<int> shownArea;
    };
} // namespace Keyboard
