#include "Keyboard.h"

namespace Keyboard
{
    bool opensList (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        if (key.isKeyCode (juce::KeyPress::downKey))
            return mods.isAltDown() && ! mods.isCommandDown() && ! mods.isShiftDown();
        if (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey))
            return ! mods.isAnyModifierKeyDown();
        return false;
    }

    namespace
    {
        juce::TextEditor* findEditable (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* editor = dynamic_cast<juce::TextEditor*> (child); editor != nullptr && ! editor->isReadOnly() && editor->isVisible())
                    return editor;
                if (auto* found = findEditable (*child))
                    return found;
            }
            return nullptr;
        }

        /** The default control is the name box while it shows; Tab's order stays JUCE's. */
        class NameFirst final : public juce::KeyboardFocusTraverser
        {
        public:
            explicit NameFirst (juce::Component* nameBox) : nameBox (nameBox) {}

            juce::Component* getDefaultComponent (juce::Component* parent) override
            {
                if (nameBox != nullptr && nameBox->isShowing() && nameBox->isEnabled())
                    return nameBox;
                return juce::KeyboardFocusTraverser::getDefaultComponent (parent);
            }

        private:
            juce::Component* nameBox;
        };
    } // namespace

    void focusFirstControl (juce::Component& window)
    {
        // Activation (the window manager's, or the first one) calls grabKeyboardFocus on the
        // window, which then goes to the default control in the same call, before the next event.
        window.setWantsKeyboardFocus (false);
        if (juce::Component::getCurrentlyFocusedComponent() == &window)
            window.grabKeyboardFocus();
    }

    void parkFocus()
    {
        // The window's own loss of focus, while it still has it, is what makes it remember.
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            if (auto* peer = focused->getPeer())
                peer->handleFocusLoss();
    }

    FocusReturn::FocusReturn (juce::ResizableWindow& w) : window (w)
    {
        window.setWantsKeyboardFocus (false);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    FocusReturn::~FocusReturn()
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

    juce::Component* FocusReturn::lastOrContent() const
    {
        if (auto* c = last.getComponent(); c != nullptr && c->isShowing() && c->isEnabled() && c->getWantsKeyboardFocus())
            return c;
        if (auto* content = window.getContentComponent(); content != nullptr && content->isShowing())
            return content;
        return nullptr;
    }

    std::unique_ptr<juce::ComponentTraverser> FocusReturn::traverser()
    {
        struct Back final : juce::KeyboardFocusTraverser
        {
            explicit Back (const FocusReturn& r) : owner (r) {}

            juce::Component* getDefaultComponent (juce::Component* parent) override
            {
                if (auto* c = owner.lastOrContent())
                    return c;
                return juce::KeyboardFocusTraverser::getDefaultComponent (parent);
            }

            const FocusReturn& owner;
        };
        return std::make_unique<Back> (*this);
    }

    void FocusReturn::globalFocusChanged (juce::Component* focused)
    {
        if (focused != nullptr && focused != window.getContentComponent() && window.isParentOf (focused))
            last = focused;
    }

    NameFirstChooserBox::NameFirstChooserBox (const juce::String& title, juce::FileBrowserComponent& browser, bool warnAboutOverwrite)
        : juce::FileChooserDialogBox (title, {}, browser, warnAboutOverwrite,
                                      browser.findColour (juce::AlertWindow::backgroundColourId)),
          nameBox (findEditable (browser))
    {
        setWantsKeyboardFocus (false);
        // The name box takes Escape for itself, key down and press alike, so the Cancel button's
        // Escape never hears of it while the box has the focus (which it has from the start).
        if (auto* editor = dynamic_cast<juce::TextEditor*> (nameBox))
            editor->onEscapeKey = [this] { exitModalState (0); };
    }

    std::unique_ptr<juce::ComponentTraverser> NameFirstChooserBox::createKeyboardFocusTraverser()
    {
        return std::make_unique<NameFirst> (nameBox);
    }

    bool Selector::keyPressed (const juce::KeyPress& key)
    {
        if (opensList (key))
        {
            if (isEnabled() && ! isPopupActive())
                showPopup();
            return true;
        }
        return juce::ComboBox::keyPressed (key);
    }

    //==============================================================================
    juce::Component* ControlsTraverser::getDefaultComponent (juce::Component* parent)
    {
        auto all = getAllComponents (parent != nullptr ? parent : &content);
        return all.empty() ? nullptr : all.front();
    }

    juce::Component* ControlsTraverser::getNextComponent (juce::Component* current)
    {
        const auto all = getAllComponents (&content);
        if (all.empty())
            return nullptr;
        const auto it = std::find (all.begin(), all.end(), current);
        return it == all.end() || std::next (it) == all.end() ? all.front() : *std::next (it);
    }

    juce::Component* ControlsTraverser::getPreviousComponent (juce::Component* current)
    {
        const auto all = getAllComponents (&content);
        if (all.empty())
            return nullptr;
        const auto it = std::find (all.begin(), all.end(), current);
        return it == all.end() || it == all.begin() ? all.back() : *std::prev (it);
    }

    std::vector<juce::Component*> ControlsTraverser::getAllComponents (juce::Component*)
    {
        auto all = juce::KeyboardFocusTraverser::getAllComponents (&content);
        all.erase (std::remove (all.begin(), all.end(), &content), all.end());
        return all;
    }

    //==============================================================================
    FocusMark::FocusMark (juce::Component& c) : content (c)
    {
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (false);
        setAccessible (false);
        setAlwaysOnTop (true);
        content.addAndMakeVisible (this);
        content.addMouseListener (this, true);
        content.addKeyListener (this);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    FocusMark::~FocusMark()
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        content.removeKeyListener (this);
        content.removeMouseListener (this);
    }

    juce::Rectangle<int> FocusMark::getMarkArea() const
    {
        auto* c = marked.getComponent();
        if (c == nullptr)
            return {};
        return content.getLocalArea (c, c->getLocalBounds()).expanded (2);
    }

    void FocusMark::paint (juce::Graphics& g)
    {
        const auto area = getMarkArea();
        if (area.isEmpty())
            return;
        g.setColour (juce::Colour (colour));
        g.drawRoundedRectangle (area.toFloat().reduced (1.0f), 4.0f, 2.0f);
    }

    void FocusMark::mouseDown (const juce::MouseEvent&)
    {
        keyboardInUse = false;
        update();
    }

    void FocusMark::globalFocusChanged (juce::Component*)
    {
        update();
    }

    bool FocusMark::keyPressed (const juce::KeyPress&, juce::Component*)
    {
        // Seen before the content's own handling, so a key that moves the focus shows the mark
        // on the control it reaches.
        keyboardInUse = true;
        update();
        return false;
    }

    void FocusMark::update()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        const bool mark = keyboardInUse && focused != nullptr && focused != &content && content.isParentOf (focused);
        marked = mark ? focused : nullptr;

        setBounds (content.getLocalBounds());
        const auto area = getMarkArea();
        if (area != shownArea)
        {
            repaint (shownArea);
            repaint (area);
            shownArea = area;
        }
    }
} // namespace Keyboard
