// The keyboard reaches everything: Tab order, the focus mark, the arrows among the eight buttons,
// the selectors' keys, and a whole job done with keys alone.

#include "EditorFixture.h"

#include "app/MappingFile.h"
#include "devices/VirtualDevices.h"
#include "widgets/Keyboard.h"
#include "midi/DeviceImage.h"
#include "support/AccessibilityRead.h"
#include "widgets/PortChooser.h"

namespace
{
    const juce::KeyPress tab (juce::KeyPress::tabKey), shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey), left (juce::KeyPress::leftKey),
        right (juce::KeyPress::rightKey), space (juce::KeyPress::spaceKey, 0, ' '), enter (juce::KeyPress::returnKey),
        escape (juce::KeyPress::escapeKey), altDown (juce::KeyPress::downKey, juce::ModifierKeys::altModifier, 0),
        letterR ('r', 0, 'r');

    juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }
} // namespace

class KeyboardTest : public PanelTest
{
protected:
    /** As the main window does: activated, it leaves the focus on its control or gives it back
        to the last one. */
    struct Window : juce::DocumentWindow
    {
        Window() : juce::DocumentWindow ("K-Dorn Lumo", juce::Colours::white, 0, true) {}

        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override { return focusReturn.traverser(); }

        Keyboard::FocusReturn focusReturn { *this };
    };

    void SetUp() override
    {
        ASSERT_TRUE (VirtualDevices::install().wasOk());
        PanelTest::SetUp();
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display (scripts/test runs the suite on an X server of its own)";
        accessibility::ignoreXErrorsAsTheApplicationDoes();

        // In a window as the application shows it: keys reach it through the window's peer, as typed.
        window = std::make_unique<Window>();
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (panel.get(), true);
        window->setVisible (true);
        // The window in front, so that an open list is not closed as one of a process in the background.
        window->toFront (true);
        for (int i = 0; i < 100 && ! (juce::Process::isForegroundProcess() && window->getPeer()->isFocused()); ++i)
            pump (20);
        panel->grabKeyboardFocus();
        pump (20);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        window = nullptr;
        panel = nullptr;
        VirtualDevices::uninstall();
        PanelTest::TearDown();
    }

    /** A key typed into the window: to the focused control (or the open list), up its parents,
        and Tab moves the focus, as JUCE's window does it. */
    void press (const juce::KeyPress& key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            auto* peer = window->getPeer();
            ASSERT_NE (peer, nullptr);
            activate (*peer);
            if (focused() == nullptr) // a closed dialog took it along; the system gives it to the window
                window->grabKeyboardFocus();
            peer->handleKeyPress (key);
            pump (5);
        }
    }

    /** As a user's keys go to the window they look at: the window is active before a key (a
        dialog that closed leaves the system's focus nowhere on an X server without a manager). */
    static void activate (juce::ComponentPeer& peer)
    {
        // Until JUCE has seen the activation too (the system answers at once, the event comes after).
        for (int i = 0; i < 100 && ! (peer.isFocused() && focused() != nullptr); ++i)
        {
            if (! peer.isFocused())
                peer.grabFocus();
            pump (10);
        }
    }

    /** Tabs until `target` has the focus; fails when 40 presses never reach it. */
    void tabTo (juce::Component& target, const juce::KeyPress& key = tab)
    {
        for (int i = 0; i < 40 && focused() != &target; ++i)
            press (key);
        ASSERT_EQ (focused(), &target) << "40 presses of Tab never reach " << target.getTitle() << ", stuck at "
                                       << (focused() != nullptr ? typeid (*focused()).name() + std::string (" ") + focused()->getTitle().toStdString() : "nothing");
    }

    std::vector<juce::Component*> readingOrder()
    {
        auto p = ui();
        std::vector<juce::Component*> order;
        for (int id = 1; id <= 8; ++id)
            order.push_back (&control (id));
        for (juce::Component* c : std::initializer_list<juce::Component*> { &p.trigModeBox, &p.devStatusBox, &p.modeBox, &p.chanBox, &p.valueBox,
                                                                             &p.fwUpgradeBtn, &p.connectBtn, &p.sendBtn, &p.loadBtn, &p.saveBtn })
            order.push_back (c);
        return order;
    }

    /** Opens `box`'s list with `opener` and waits until the list is up, as a user looks before
        the next key: JUCE shows the list a message later, and a key before that is the closed
        box's (Down steps its value). */
    static bool opensList (juce::ComboBox& box, const std::function<void()>& opener)
    {
        opener();
        return box.isPopupActive() && runLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5000);
    }

    /** A key that closes the list, and the wait until it has gone (and its choice is made). */
    bool closesList (juce::ComboBox& box, const juce::KeyPress& key)
    {
        press (key);
        return runLoopUntil ([&box] { return ! box.isPopupActive() && juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000);
    }

    juce::String editorText()
    {
        return juce::String::toHexString (curr, imageSize) + state().getModes().toXmlString();
    }

    std::unique_ptr<Window> window;
};

TEST_F (KeyboardTest, TabReachesEveryControlInReadingOrderWithAVisibleMark)
{
    const auto order = readingOrder();
    auto& mark = panel->getFocusMark();
    EXPECT_EQ (mark.getMarked(), nullptr) << "nothing marked before a key";

    for (size_t round = 0; round < 2; ++round) // the second round starts again from the end
        for (size_t i = 0; i < order.size(); ++i)
        {
            press (tab);
            ASSERT_EQ (focused(), order[i]) << "stop " << i << " of round " << round << ": " << (focused() != nullptr ? focused()->getTitle() : "nothing");
            ASSERT_EQ (mark.getMarked(), order[i]);

            // The mark is drawn: the violet line just outside the control.
            const auto area = mark.getMarkArea();
            const auto snapshot = panel->createComponentSnapshot (area, false);
            EXPECT_EQ (snapshot.getPixelAt (1, area.getHeight() / 2).getARGB(), Keyboard::FocusMark::colour) << i;
        }

    for (size_t i = order.size(); i-- > 0;)
    {
        press (shiftTab);
        ASSERT_EQ (focused(), order[(i + order.size() - 1) % order.size()])
            << "Shift+Tab, stop " << i << ": at " << (std::find (order.begin(), order.end(), focused()) - order.begin());
    }
}

TEST_F (KeyboardTest, ArrowsMoveAmongTheEightButtons)
{
    tabTo (control (1));
    struct Step
    {
        const juce::KeyPress* key;
        int expected;
    };
    const Step steps[] = { { &right, 2 }, { &down, 6 }, { &left, 5 }, { &left, 4 }, { &right, 5 }, { &up, 1 }, { &left, 1 },
                           { &up, 1 },    { &down, 5 }, { &down, 5 }, { &right, 6 }, { &right, 7 }, { &right, 8 }, { &right, 8 } };
    for (const auto& step : steps)
    {
        press (*step.key);
        EXPECT_EQ (focused(), &control (step.expected)) << "to " << step.expected;
    }
    EXPECT_EQ (panel->findSelectedControl(), nullptr) << "moving the focus selects nothing";

    press (space);
    EXPECT_EQ (panel->findSelectedControl(), &control (8));
    press (up);
    press (enter);
    EXPECT_EQ (panel->findSelectedControl(), &control (4));
    EXPECT_EQ (ui().msgLabel.getText(), "CC Number");
}

TEST_F (KeyboardTest, SelectorsStepOpenAndCloseFromTheKeyboard)
{
    auto p = ui();
    tabTo (control (2));
    press (enter);
    tabTo (p.chanBox);

    // Up and Down step the value at once.
    press (down);
    EXPECT_EQ (controlProperty (2, "chan"), 2);
    press (up);
    press (up);
    EXPECT_EQ (controlProperty (2, "chan"), 1) << "no step before the first channel";

    // Space, Return and Alt+Down open the list; the arrows and Return choose; Escape closes it.
    for (const auto* opener : { &space, &enter, &altDown })
    {
        ASSERT_TRUE (opensList (p.chanBox, [&] { press (*opener); })) << opener->getTextDescription();
        EXPECT_TRUE (closesList (p.chanBox, escape)) << "Escape closes the list first";
        EXPECT_EQ (focused(), &p.chanBox);
    }
    // Under load JUCE has closed the open list between the arrows: in about one run in four with
    // four tests at a time beside two busy loops, never alone. The program stayed in front and the
    // keyboard focus on the selector, so it is not JUCE's close on a change of the active program;
    // of JUCE's other closes, one follows any configure of the window (taken for a drag of its
    // title bar), which would fit, not shown. Keeping the window's image, so that no paint places
    // it anew, did not end them (8 retries in 60 runs against 14). A list that closed under the
    // keys is opened again from the first channel, and said: a retry, not a pass.
    for (int attempt = 1;; ++attempt)
    {
        ASSERT_TRUE (opensList (p.chanBox, [&] { press (altDown); }));
        press (down, 3);
        if (p.chanBox.isPopupActive() || attempt == 3)
            break;
        std::cout << "RETRY: the list of Channel closed under the arrows (attempt " << attempt << ")" << std::endl;
        for (int i = 0; i < 20 && controlProperty (2, "chan") > 1; ++i)
            press (up);
    }
    EXPECT_TRUE (closesList (p.chanBox, enter));
    EXPECT_EQ (controlProperty (2, "chan"), 4) << "three items below the chosen one";

    // R is no command while a list is open: the keys are the list's.
    for (juce::ComboBox* box : std::initializer_list<juce::ComboBox*> { &p.chanBox, &p.valueBox, &p.modeBox })
    {
        tabTo (*box);
        ASSERT_TRUE (opensList (*box, [&] { press (altDown); })) << box->getTitle();
        press (letterR);
        pump (20);
        EXPECT_EQ (controlProperty (2, "chan"), 4) << "R reset the mode with the list of " << box->getTitle() << " open";
        EXPECT_EQ (state().getCurrentCtMode().type, 0) << box->getTitle();
        EXPECT_TRUE (closesList (*box, escape)) << box->getTitle();
    }

    // R resets from a selector.
    tabTo (p.chanBox);
    press (letterR);
    pump (20);
    EXPECT_EQ (controlProperty (2, "chan"), 1) << "reset";
}

TEST_F (KeyboardTest, AWholeJobWithKeysAlone)
{
    auto p = ui();
    const auto file = settingsDir.getChildFile ("keys.lumo");
    prompts.fileAnswers.push_back (file);
    // The port chooser is driven by keys too: its first port is chosen, Tab reaches Connect, Return presses it.
    prompts.realModalLoops = true;
    prompts.dialogAnswers.push_back ([] (juce::Component& content) {
        auto* peer = content.getPeer();
        auto& chooser = dynamic_cast<DeviceSelectComponent&> (content);
        // The chooser gives its list the focus once its window is up.
        for (int i = 0; i < 100 && ! chooser.getDeviceBox().hasKeyboardFocus (false); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_TRUE (chooser.getDeviceBox().hasKeyboardFocus (false)) << "the port chooser's list has no focus";
        for (int i = 0; i < 10 && juce::Component::getCurrentlyFocusedComponent() != &chooser.getConnectButton(); ++i)
        {
            activate (*peer);
            peer->handleKeyPress (tab);
        }
        activate (*peer);
        peer->handleKeyPress (enter);
        return -1; // Connect ends the dialog itself
    });

    // Mode "Logic".
    tabTo (p.modeBox);
    press (down, 2);
    pump (20);
    ASSERT_EQ (state().getCurrentCtMode().type, 2);

    // Button 3.
    tabTo (control (1), shiftTab);
    press (right, 2);
    press (space);
    ASSERT_EQ (panel->findSelectedControl(), &control (3));

    // Channel 2, value 21.
    tabTo (p.chanBox);
    press (down);
    tabTo (p.valueBox);
    const int steps = p.valueBox.getSelectedItemIndex() - 21;
    press (steps > 0 ? up : down, std::abs (steps));
    pump (20);

    // "Toggle".
    tabTo (p.trigModeBox, shiftTab);
    press (down);
    pump (20);

    // Connect, Send Data, Save File.
    tabTo (p.connectBtn);
    press (space);
    pump (50);
    ASSERT_EQ (state().getCurrentOutputDevice(), "K-Dorn");
    tabTo (p.sendBtn);
    press (space);
    pump (50);
    ASSERT_FALSE (prompts.shown.empty());
    EXPECT_EQ (prompts.last().title, "Send Mapping");
    EXPECT_EQ (prompts.last().text, "Done!");
    tabTo (p.saveBtn);
    press (space);
    pump (50);

    // What the device took.
    const auto sent = VirtualDevices::kdorn()->lastMapping (2);
    ASSERT_TRUE (sent.has_value()) << "nothing reached the K-Dorn in mode Logic";
    EXPECT_EQ ((*sent)[ImageOffset::channels + 2], 1) << "channel 2";
    EXPECT_EQ ((*sent)[ImageOffset::values + 2], 21);
    EXPECT_EQ ((*sent)[ImageOffset::triggerMode], triggerModeToggle) << "Toggle";
    EXPECT_EQ ((*sent)[ImageOffset::modeNumber], 2);

    // What the file holds.
    const auto saved = juce::XmlDocument::parse (file);
    ASSERT_NE (saved, nullptr) << "nothing saved";
    const auto map = juce::ValueTree::fromXml (*saved);
    EXPECT_EQ (map.getProperty ("mode").toString(), "Logic");
    const auto three = CtMap (map).getControlById (3);
    EXPECT_EQ ((int) three.getProperty ("chan"), 2);
    EXPECT_EQ ((int) three.getProperty ("value"), 21);
}

// A box that takes the focus at once (it does on a display without a window manager, and may under
// one) leaves the window without a record of where its focus was; on its return the window would
// give it to a control it remembered from before, and the next Tab would start there. The window's
// loss and return of the focus are called as the window system's events call them, in their order.
TEST_F (KeyboardTest, AMessageBoxGivesTheFocusBackToTheControlThatOpenedIt)
{
    auto p = ui();
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    // An earlier time the window lost the focus (another program in front), on Connect.
    tabTo (p.connectBtn);
    peer->handleFocusLoss();
    peer->handleFocusGain();
    ASSERT_EQ (focused(), &p.connectBtn);
    tabTo (p.sendBtn);

    auto* scripted = Prompts::install (nullptr); // the real box
    Prompts::get().showMessageAsync (juce::MessageBoxIconType::InfoIcon, "Send Mapping", "Done!");
    Prompts::install (scripted);
    juce::Component::SafePointer<juce::Component> box (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box.getComponent(), nullptr);
    ASSERT_TRUE (box->hasKeyboardFocus (true)) << "the box did not take the focus at once";
    peer->handleFocusLoss();
    box->exitModalState (0);
    for (int i = 0; i < 100 && box != nullptr; ++i)
        pump (10);
    ASSERT_EQ (box.getComponent(), nullptr) << "the box stays";
    peer->handleFocusGain();
    EXPECT_EQ (focused(), &p.sendBtn) << "the focus came back to "
                                      << (focused() != nullptr ? (focused()->getTitle() + " " + focused()->getName()).toStdString() : "nothing");
}

// The window system's activation may be handled late: after keys that moved the focus on, and
// before JUCE's own note of that move has gone round. It must leave the focus where it is.
TEST_F (KeyboardTest, AnActivationHandledLateLeavesTheFocusOnItsControl)
{
    auto p = ui();
    tabTo (p.sendBtn);
    auto* peer = window->getPeer();
    peer->handleKeyPress (tab);
    ASSERT_EQ (focused(), &p.loadBtn);
    peer->handleFocusGain();
    EXPECT_EQ (focused(), &p.loadBtn) << "the focus went to " << (focused() != nullptr ? (focused()->getTitle() + " " + focused()->getName()).toStdString() : "nothing");
}

// The file choosers (Load, Save, Export, Import) open with the focus in their name box, which takes
// what is typed; Escape there closes the chooser as its Cancel button does. The name box keeps
// Escape to itself, key down and press, so the button's own Escape never hears of it.
TEST_F (KeyboardTest, EscapeInAFileChoosersNameBoxClosesIt)
{
    const auto folder = juce::File::createTempFile ("choosers");
    ASSERT_TRUE (folder.createDirectory());
    for (const int flags : { juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting })
    {
        juce::WildcardFileFilter filter ("*.lumo", {}, {});
        juce::FileBrowserComponent browser (flags, folder, &filter, nullptr);
        Keyboard::NameFirstChooserBox box ("Load Mapping", browser, true);
        box.centreWithSize (600, 500);
        box.enterModalState (true);
        auto* peer = box.getPeer();
        ASSERT_NE (peer, nullptr);
        activate (*peer);
        auto* name = dynamic_cast<juce::TextEditor*> (focused());
        ASSERT_NE (name, nullptr) << "the name box does not have the focus";

        peer->handleKeyPress (juce::KeyPress ('x', 0, 'x'));
        pump (20);
        EXPECT_TRUE (name->getText().endsWith ("x")) << "the name box did not take a key: " << name->getText();
        EXPECT_TRUE (box.isCurrentlyModal()) << "a letter closed the chooser";

        peer->handleKeyPress (escape);
        EXPECT_TRUE (runLoopUntil ([&box] { return ! box.isCurrentlyModal(); }, 5000))
            << "Escape in the name box left the chooser open (flags " << flags << ")";
        box.exitModalState (0);
    }
    folder.deleteRecursively();
}
