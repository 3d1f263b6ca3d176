#pragma once

#include "CommandButton.h"
#include "ControlSection.h"
#include "CtModeComboBox.h"
#include "MapComboBox.h"
#include "MonitorWindow.h"
#include "UnitPresses.h"

#include "app/EditorSession.h"
#include "widgets/Keyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's content: the pictures, the control surface, the five selectors with their
    captions and the five commands. A view of its EditorSession: it turns clicks, keys and dropped
    files into the session's calls, asks for files and choices through the prompts, and redraws
    when the session says what changed. */
class ContentComponent : public juce::Component, public juce::Button::Listener, public juce::ComboBox::Listener,
                         public juce::FileDragAndDropTarget, private EditorSession::Listener
{
public:
    ContentComponent();
    ~ContentComponent() override;

    void paint (juce::Graphics&) override;
    void paintLogos (juce::Graphics&);
    juce::Rectangle<int> prodLogoArea() const;

    void resized() override;
    void updLayoutOfComboBoxes();
    void updLayoutOfCommandBtns();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    /** Tab goes through the controls in reading order, never stopping on the panel itself. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void showAboutDlg() const;

    /** Loads a mapping file exactly as "Load File" does after its chooser, or imports a SysEx
        file: a file given on the command line, handed over by a later start, or dropped on the window. */
    void openMappingFile (const juce::File& file);

    /** Only one mapping file (*.lumo) or SysEx file (*.syx) at a time is taken. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    MappableButton* findSelectedControl() const;
    void clearToggleStates();
    void updAttrBoxesWith (MappableButton&);
    void updWith (MapComboBox&, MappableButton&);

    /** The widgets, for tests. */
    struct Parts
    {
        juce::Label &trigModeLabel, &devStatusLabel, &modeLabel, &chanLabel, &msgLabel;
        CtModeComboBox& modeBox;
        MapComboBox &chanBox, &valueBox, &trigModeBox, &devStatusBox;
        CommandButton &saveBtn, &loadBtn, &sendBtn, &fwUpgradeBtn, &connectBtn;
        ControlSection& controlSection;
    };
    Parts parts();
    bool isLogoHovered() const { return logoHover; }
    const Keyboard::FocusMark& getFocusMark() const { return focusMark; }

    /** The command menu that a right click on the background, the Menu key or Shift+F10 opens;
        its item ids are EditorCommands::Id. */
    juce::PopupMenu commandMenu();
    /** Runs a command of EditorCommands by its id, when it is enabled. */
    void runCommand (int commandId);
    void showCommandMenu();

    /** What the user does to the maps; it lives as long as the panel. */
    EditorSession& getSession() { return session; }

    /** A press on the chosen K-Dorn: selects the button of the mode shown that sends the same,
        or says in a short notice over the surface that the unit holds another assignment. */
    void unitPressed (const juce::MidiMessage&);
    UnitPresses& getUnitPresses() { return unitPresses; }
    /** The notice over the surface; hidden when there is none. */
    const juce::Label& getPressNotice() const { return pressNotice; }
    static constexpr int pressNoticeMs = 4000;

    // The commands' flows (EditorCommands runs them): each asks what it needs through the
    // prompts, calls the session and shows the result.
    void chooseOutputPort();
    void sendMapping();
    void loadMapping();
    void saveMapping();
    void startFirmwareUpgrade();
    void sendAllModes();
    void exportSysex();
    void importSysex();
    void exportSheet();
    void chooseChannelForAll();
    /** The R key: the current mode back to its factory assignment, one step. */
    void resetCurrentMode();
    /** "Check Unit…": starts the check of the chosen unit, or ends the one running. */
    void checkUnit();
    /** "MIDI Monitor": opens its window beside the editor, or brings it to the front. */
    void showMidiMonitor();
    /** The monitor's window once opened; null before. */
    MonitorWindow* getMonitorWindow() { return monitorWindow.get(); }

private:
    /** The editor's state, or nullptr once it is gone. */
    static SteloPlus* stelo();
    juce::Rectangle<int> logoArea() const;
    /** The arrow keys on a focused control button: the focus to its neighbour on the surface. */
    bool moveAmongControls (const juce::KeyPress& key);
    void selectControl (MappableButton&);
    /** Rebinds the buttons, refills the selectors of the selected control and shows the mode,
        the image's trigger mode and device status. */
    void refreshControls();
    void sessionChanged (int what) override;

    void setAccessibleTexts();

    /** 1 the current mode, 2 all seven, 0 cancelled. */
    int askWhichModes (const juce::String& title);
    /** Asks which modes and the file (named `extension` when typed without one), writes them
        with `write` (all modes or the current one) and shows a failure. */
    void exportModes (const juce::String& title, const juce::String& patterns, const juce::String& extension,
                      const std::function<juce::Result (bool allModes, const juce::File&)>& write);
    /** The button of a command button's entry in EditorCommands. */
    CommandButton* buttonFor (int commandId);
    /** "Send Data" carries an accent while the current mode is not yet sent to the chosen port. */
    void updateUnsentMark();
    /** The check's state on the surface: the button to press and each button's mark in its
        colour, the step in the notice (and for screen readers), the summary at the end. */
    void showCheck();
    void showCheckSummary();
    void markControls (const UnitCheck* check);

    EditorSession session; // first: the widgets and the presses use it
    juce::TooltipWindow tooltipWindow { nullptr };
    juce::Point<float> lastMousePos;
    juce::Image logoImage, prodImage;
    juce::Label trigModeLabel, devStatusLabel, modeLabel, chanLabel, msgLabel;
    CtModeComboBox modeBox;
    MapComboBox chanBox, valueBox, trigModeBox, devStatusBox;
    CommandButton saveBtn, loadBtn, sendBtn, fwUpgradeBtn, connectBtn;
    ControlSection controlSection;
    bool logoHover = false;
    Keyboard::FocusMark focusMark { *this };
    void showPressNotice (const juce::String& text);
    juce::Label pressNotice;
    /** Hides the notice; owned here, so that no timer outlives the panel. */
    struct NoticeHider final : juce::Timer
    {
        explicit NoticeHider (juce::Label& l) : notice (l) {}
        void timerCallback() override { stopTimer(); notice.setVisible (false); }
        juce::Label& notice;
    } pressNoticeHider { pressNotice };
    juce::Colour plainControlColour;
    std::unique_ptr<MonitorWindow> monitorWindow;
    UnitPresses unitPresses; // last: it calls back into the panel

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
};
