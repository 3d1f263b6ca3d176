/*
 * Decides which keys open a list, where the focus starts in a window, the order in which it moves
 * between controls, and which control is ringed. Focus requests run on a short timer, since the
 * system may activate a window some time after it shows. The traverser treats the controls of one
 * content component as a closed ring. FocusMark lies over its content and listens to keys, clicks
 * and focus changes, each of which ends in update(), where the marked control is chosen.
 */
#include "Keyboard.h"

namespace Keyboard
{
    // Alt+Down counts, but not with Ctrl or Shift added; Space and Return count only with no
    // modifier held. Plain Down is refused, which leaves it to the caller's own handling.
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
        /** Tries every 50 ms for 3 s, or until the attempt says it is done: a window takes the
            focus only once the system has activated it, which may come after it shows, and the
            activation gives the focus to the window itself again. Deleted at shutdown when the
            program ends before it does. */
        class Retry final : private juce::Timer, private juce::DeletedAtShutdown
        {
        public:
            // Nobody keeps the pointer: the object deletes itself or is deleted at shutdown. The
            // first attempt comes 50 ms after this call, not within it.
            static void start (std::function<bool()> attempt) { new Retry (std::move (attempt)); }

        private:
            explicit Retry (std::function<bool()> a) : attempt (std::move (a)) { startTimer (50); }

            void timerCallback() override
            {
                // An attempt that returns true ends it at once; otherwise the 60th does, 60 x 50
                // ms being the 3 s. Nothing may touch a member after the delete.
                if (attempt() || ++tries >= 60)
                    delete this;
            }

            std::function<bool()> attempt;
            int tries = 0;
        };

        juce::TextEditor* findEditable (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* editor = dynamic_cast<juce::TextEditor*> (child); editor != nullptr && ! editor->isReadOnly() && editor->isShowing())
                    return editor;
                if (auto* found = findEditable (*child))
                    return found;
            }
            return nullptr;
        }
    } // namespace

    void focusFirstControl (juce::Component& window)
    {
        // Only while the window holds the focus itself: what the user has reached stays.
        Retry::start ([safe = juce::Component::SafePointer<juce::Component> (&window)]
        {
            auto* w = safe.getComponent();
            // A window that is not showing ends the retries for good, so the caller has to show it
            // before the first attempt.
            if (w == nullptr || ! w->isShowing())
                return true;
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (focused == w || (focused == nullptr && w->isCurrentlyModal()))
                if (auto traverser = w->createKeyboardFocusTraverser())
                    if (auto* first = traverser->getDefaultComponent (w))
                        first->grabKeyboardFocus();
            // Not done even after a grab: a later activation may hand the focus back to the
            // window, and the next attempt then moves it on again.
            return false;
        });
    }

    void focusFileNameWhenShown()
    {
        Retry::start ([]
        {
            auto* modal = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
            if (modal == nullptr) // not up yet, a native chooser, or already gone
                return false;
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (focused == nullptr || focused == modal)
                if (auto* editor = findEditable (*modal))
                    editor->grabKeyboardFocus();
            return false;
        });
    }

    bool Selector::keyPressed (const juce::KeyPress& key)
    {
        if (opensList (key))
        {
            // The key counts as used even when the box is disabled or its list is already open, so
            // the base class does not act on it too.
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
        // With controls A, B and C, C is followed by A. A current component that is not in the
        // list also leads to A.
        return it == all.end() || std::next (it) == all.end() ? all.front() : *std::next (it);
    }

    juce::Component* ControlsTraverser::getPreviousComponent (juce::Component* current)
    {
        const auto all = getAllComponents (&content);
        if (all.empty())
            return nullptr;
        const auto it = std::find (all.begin(), all.end(), current);
        // The mirror image: A goes back to C, as does an unlisted component. Testing for begin()
        // keeps std::prev from stepping before the start.
        return it == all.end() || it == all.begin() ? all.back() : *std::prev (it);
    }

    // The argument is ignored, so the order is content's whichever container is asked about.
    // content itself is taken out, so that the focus lands on controls and not on their container.
    std::vector<juce::Component*> ControlsTraverser::getAllComponents (juce::Component*)
    {
        auto all = juce::KeyboardFocusTraverser::getAllComponents (&content);
        all.erase (std::remove (all.begin(), all.end(), &content), all.end());
        return all;
    }

    //==============================================================================
    FocusMark::FocusMark (juce::Component& c) : content (c)
    {
        // The mark covers the whole content, so it has to let clicks through and take no focus
        // itself.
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
        // These are content's coordinates and also the mark's own, since update() lays it over
        // content from (0, 0).
        return content.getLocalArea (c, c->getLocalBounds()).expanded (2);
    }

    void FocusMark::paint (juce::Graphics& g)
    {
        const auto area = getMarkArea();
        if (area.isEmpty())
            return;
        g.setColour (juce::Colour (colour));
        // The line is centred on its path, hence the reduction by half its width. For a control
        // starting at x = 10 the area starts at 8, the path runs at 9 and the line covers 8 to 10,
        // ending at the control's edge.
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
        // The old area is redrawn to wipe the ring and the new one to draw it. Either may be
        // empty, which means no mark.
        if (area != shownArea)
        {
            repaint (shownArea);
            repaint (area);
            shownArea = area;
        }
    }
} // namespace Keyboard
