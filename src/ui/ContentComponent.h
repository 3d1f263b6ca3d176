#pragma once

#include "CommandButton.h"
#include "ControlSection.h"
#include "CtModeComboBox.h"
#include "MapComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's content: the pictures, the control surface, the five selectors with their
    captions and the five commands. Every edit goes through MappingEditor or a control button;
    this class only keeps the widgets in line with the map and the device image. */
class ContentComponent : public juce::Component, public juce::Button::Listener, public juce::ComboBox::Listener,
                         public juce::FileDragAndDropTarget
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

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void showAboutDlg() const;

    /** Loads a mapping file exactly as "Load File" does after its chooser: a file given on the
        command line, handed over by a later start, or dropped on the window. */
    void openMappingFile (const juce::File& file);

    /** Only one mapping file (*.lumo) at a time is taken. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    MappableButton* findSelectedControl() const;
    void clearToggleStates();
    void updAttrBoxesWith (MappableButton&);
    void updWith (MapComboBox&, MappableButton&);
    void resetAndStabilizeControls();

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

    /** Every edit is one step; the history lives as long as the panel. */
    juce::UndoManager& getUndoManager() { return undoManager; }
    bool undo();
    bool redo();

private:
    juce::Rectangle<int> logoArea() const;
    void selectControl (MappableButton&);
    /** Rebinds the buttons, refills the selectors of the selected control and shows the image's
        trigger mode and device status. */
    void refreshControls();

    /** Runs one edit and records it as one undo step when it changed anything. */
    void recordEdit (const juce::String& name, const std::function<void()>& edit);
    /** After undo or redo: the widgets follow the restored state. */
    void showRestoredState();
    friend class EditStep;

    void setAccessibleTexts();

    void chooseOutputPort();
    void sendMapping();
    void loadMapping();
    void saveMapping();

    juce::TooltipWindow tooltipWindow { nullptr };
    juce::Point<float> lastMousePos;
    juce::Image logoImage, prodImage;
    juce::Label trigModeLabel, devStatusLabel, modeLabel, chanLabel, msgLabel;
    CtModeComboBox modeBox;
    MapComboBox chanBox, valueBox, trigModeBox, devStatusBox;
    CommandButton saveBtn, loadBtn, sendBtn, fwUpgradeBtn, connectBtn;
    ControlSection controlSection;
    bool logoHover = false;
    // Each step holds two copies of all maps (a few kilobytes): the last 500 steps are kept.
    juce::UndoManager undoManager { 5000, 30 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComponent)
};
