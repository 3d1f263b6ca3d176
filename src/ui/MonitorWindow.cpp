/*
 * Shows the session's monitor store as a list and drives it from buttons and keys. A timer calls
 * refresh, which drains waiting messages into the store, updates the status line and then brings
 * the list's rows, selection and scroll position into step. Rows are formatted from the store as
 * they are painted, so this code keeps no text of its own for them. The window switches monitoring
 * on in open and off when it is closed or destroyed; closing hides it, and the content's timer
 * runs on until destruction.
 */
#include "MonitorWindow.h"

#include "dialogs/Prompts.h"
#include "ports/MidiPorts.h"
#include "language/Language.h"

namespace
{
    // Where each column starts, for a line's tab-separated parts: seconds, direction, port, message, button, bytes.
    constexpr int columns[] = { 6, 70, 110, 230, 700, 780 };
} // namespace

MonitorComponent::MonitorComponent (EditorSession& s) : session (s)
{
    for (auto* b : { &pauseBtn, &clearBtn, &copyBtn, &saveBtn })
        addAndMakeVisible (*b);
    pauseBtn.setButtonText (TRANS ("Pause"));
    clearBtn.setButtonText (TRANS ("Clear"));
    copyBtn.setButtonText (TRANS ("Copy"));
    saveBtn.setButtonText (TRANS (juce::String::fromUTF8 ("Save\xe2\x80\xa6")));
    pauseBtn.onClick = [this]
    {
        auto& store = session.getMonitor();
        store.setPaused (! store.isPaused());
        pauseBtn.setButtonText (store.isPaused() ? TRANS ("Resume") : TRANS ("Pause"));
        refresh();
    };
    clearBtn.onClick = [this]
    {
        session.getMonitor().clear();
        // The selection is kept by row number, so without this it would fall on whatever lines
        // arrive next.
        list.deselectAllRows();
        refresh();
    };
    copyBtn.onClick = [this] { copySelected(); };
    saveBtn.onClick = [this] { saveAsText(); };

    addAndMakeVisible (showSentBtn);
    showSentBtn.setButtonText (TRANS ("Show what is sent"));
    showSentBtn.setToggleState (session.monitorShowsSent(), juce::dontSendNotification);
    // A ToggleButton has already flipped by the time onClick runs, so this passes on the new
    // state.
    showSentBtn.onClick = [this] { session.setMonitorShowsSent (showSentBtn.getToggleState()); };
    addAndMakeVisible (hexBtn);
    hexBtn.setButtonText (TRANS ("Bytes in hex"));
    // The toggle is read while rows are painted, so a repaint is enough; copying and saving read
    // it as well.
    hexBtn.onClick = [this] { list.repaint(); };

    addAndMakeVisible (status);
    addAndMakeVisible (list);
    list.setModel (this);
    list.setMultipleSelectionEnabled (true);
    list.setRowHeight (18);
    list.setTitle (TRANS ("MIDI messages"));
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::white);

    setWantsKeyboardFocus (true);
    setSize (960, 420);
    refresh();
    startTimer (refreshMs);
}

MonitorComponent::~MonitorComponent()
{
    // The list's model is this object, so ticks end first and the two are then parted before the
    // members are destroyed.
    stopTimer();
    list.setModel (nullptr);
}

void MonitorComponent::resized()
{
    auto area = getLocalBounds().reduced (8);
    auto row = area.removeFromTop (26);
    for (auto* b : { &pauseBtn, &clearBtn, &copyBtn, &saveBtn })
    {
        b->setBounds (row.removeFromLeft (90));
        row.removeFromLeft (6);
    }
    showSentBtn.setBounds (row.removeFromLeft (200));
    hexBtn.setBounds (row.removeFromLeft (140));
    status.setBounds (area.removeFromBottom (22));
    area.removeFromTop (6);
    list.setBounds (area);
}

void MonitorComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffeeeeee));
}

bool MonitorComponent::keyPressed (const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;
    if (key == juce::KeyPress ('c', command, 0))
        return copySelected(), true;
    if (key == juce::KeyPress ('s', command, 0))
        return saveAsText(), true;
    // getNumRows() is one past the last row; the ListBox limits the range to the rows it has.
    if (key == juce::KeyPress ('a', command, 0))
        return list.selectRangeOfRows (0, getNumRows()), true;
    // Escape closes the monitor, as it closes what is open in the editor.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
        if (auto* window = findParentComponentOfClass<MonitorWindow>())
            return window->closeButtonPressed(), true;
    return false;
}

void MonitorComponent::refresh()
{
    auto& store = session.getMonitor();
    // Taken before the drain, since the lines gone and the scroll position are both judged against
    // the rows as they were.
    const auto sizeBefore = (std::uint64_t) getNumRows();
    store.drain();
    // linesAdded is a running total, so the difference from shownAdded is what has come since the
    // list was last updated. The size alone would not tell, as old lines can go while new ones
    // come.
    const auto added = store.linesAdded() - shownAdded;
    // Whether the unit has an input at all, looked up once a second: a listing asks the system.
    if (refreshes++ % (1000 / refreshMs) == 0)
        hasInput = MidiPorts::service().getInputNames().contains (session.getPort());
    // Done before the early return, because the port, the pause or the count of dropped messages
    // can change while no line arrives. hasInput is renewed on the first call and on every 25th
    // after it (1000 / 40).
    updateStatus();
    if (added == 0 && sizeBefore == store.size())
        return;
    shownAdded = store.linesAdded();

    // Old lines go as new ones come: the selection moves with its lines.
    const auto gone = (std::int64_t) sizeBefore + (std::int64_t) added - (std::int64_t) store.size();
    // Asked before updateContent, while the list still counts its old rows. The point tested lies
    // 2 pixels above the list's bottom edge, and a negative answer means the rows do not reach
    // that far down. If none of these cases holds, the user has scrolled up and the view is not
    // pulled to the end.
    const bool atEnd = sizeBefore == 0 || list.getRowContainingPosition (0, list.getHeight() - 2) >= (int) sizeBefore - 1
                       || list.getRowContainingPosition (0, list.getHeight() - 2) < 0;
    // With 1000 rows before, 30 added and 1000 after, gone is 30: a selected row 50 becomes row
    // 20, and a selected row 10 is left out because its line no longer exists.
    if (gone > 0 && list.getNumSelectedRows() > 0)
    {
        juce::SparseSet<int> moved;
        const auto selected = list.getSelectedRows();
        for (int i = 0; i < selected.size(); ++i)
            if (selected[i] - gone >= 0)
                moved.addRange ({ (int) (selected[i] - gone), (int) (selected[i] - gone) + 1 });
        list.setSelectedRows (moved, juce::dontSendNotification);
    }
    list.updateContent();
    if (atEnd)
        list.scrollToEnsureRowIsOnscreen (getNumRows() - 1);
}

void MonitorComponent::updateStatus()
{
    const auto& store = session.getMonitor();
    const auto port = session.getPort();
    auto text = port.isEmpty() ? TRANS ("No unit is chosen: \"Connect\" chooses one")
              : hasInput       ? Language::tr ("What {port} sends", { { "{port}", port } })
                               : Language::tr ("{port} has no input: nothing it sends can be seen", { { "{port}", port } });
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    text << dot << Language::tr ("{n} lines", { { "{n}", juce::String ((int) store.size()) } });
    if (store.messagesDropped() > 0)
        text << dot << Language::tr ("{n} dropped", { { "{n}", juce::String ((juce::int64) store.messagesDropped()) } });
    if (store.isPaused())
        text << dot << TRANS ("paused");
    status.setText (text, juce::dontSendNotification);
}

int MonitorComponent::getNumRows()
{
    return (int) session.getMonitor().size();
}

void MonitorComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto& store = session.getMonitor();
    // The list renews its own row count in updateContent, so it can ask for a row the store does
    // not hold.
    if (row < 0 || (size_t) row >= store.size())
        return;
    const auto& line = store[(size_t) row];
    if (selected)
        g.fillAll (juce::Colour (0xffb8d4f5));
    g.setColour (line.isNote() ? juce::Colour (0xffa03030) : line.words.malformed ? juce::Colour (0xffc05000) : juce::Colours::black);
    g.setFont ((float) height * 0.7f);
    const auto parts = juce::StringArray::fromTokens (line.text (hexBtn.getToggleState()), "\t", "");
    for (int i = 0; i < parts.size() && i < (int) std::size (columns); ++i)
    {
        // A part ends 6 pixels before the next column, so the message runs from 230 to 694. The
        // last part of a line has no neighbour and may use the rest of the row; parts beyond the
        // six columns are not drawn.
        const int right = i + 1 < (int) std::size (columns) && i + 1 < parts.size() ? columns[i + 1] - 6 : width;
        g.drawText (parts[i], columns[i], 0, juce::jmax (0, right - columns[i]), height, juce::Justification::centredLeft, true);
    }
}

juce::String MonitorComponent::getNameForRow (int row)
{
    auto& store = session.getMonitor();
    // Read out without the hex form whatever the toggle says, with commas in place of the column
    // tabs.
    return row >= 0 && (size_t) row < store.size() ? store[(size_t) row].text (false).replace ("\t", ", ") : juce::String();
}

void MonitorComponent::copySelected()
{
    std::vector<size_t> rows;
    const auto selected = list.getSelectedRows();
    for (int i = 0; i < selected.size(); ++i)
        rows.push_back ((size_t) selected[i]);
    std::sort (rows.begin(), rows.end());
    // With nothing selected, the clipboard keeps what it had.
    if (! rows.empty())
        juce::SystemClipboard::copyTextToClipboard (session.getMonitor().copy (rows, hexBtn.getToggleState()));
}

void MonitorComponent::saveAsText()
{
    const auto title = TRANS ("Save MIDI Monitor");
    const auto file = Prompts::get().chooseFileToSave (title, "*.txt", session.startFolder());
    if (! file.has_value())
        return;
    const auto target = EditorSession::withDefaultExtension (*file, "txt");
    if (const auto saved = session.getMonitor().save (target, hexBtn.getToggleState()); saved.failed())
        Prompts::get().showMessageAsync (juce::MessageBoxIconType::WarningIcon, title, saved.getErrorMessage());
}

//==============================================================================
MonitorWindow::MonitorWindow (EditorSession& s)
    : juce::DocumentWindow (TRANS ("MIDI Monitor"), juce::Colour (0xffeeeeee), juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton, false),
      session (s)
{
    // setContentOwned hands the component to the window, which deletes it, so monitor is a plain
    // pointer. Its second argument makes the window fit the content's size, 960 by 420 at first.
    monitor = new MonitorComponent (session);
    setContentOwned (monitor, true);
    setUsingNativeTitleBar (true);
    setResizable (true, false);
}

MonitorWindow::~MonitorWindow()
{
    session.setMonitoring (false);
}

void MonitorWindow::closeButtonPressed()
{
    session.setMonitoring (false);
    setVisible (false);
}

void MonitorWindow::open (juce::Component* editor)
{
    session.setMonitoring (true);
    // The place is chosen at the first opening. Closing just hides the window, which stays on the
    // desktop, so a later opening finds it where the user left it.
    if (! isOnDesktop())
    {
        if (auto* top = editor != nullptr ? editor->getTopLevelComponent() : nullptr; top != nullptr && top->isOnDesktop())
            setTopLeftPosition (top->getScreenBounds().getRight() + 8, top->getScreenY());
        else
            centreWithSize (getWidth(), getHeight());
        addToDesktop();
    }
    setVisible (true);
    toFront (true);
    // Comes after setVisible, since a hidden component cannot take the focus; the content needs it
    // for its shortcuts to work without a click.
    monitor->grabKeyboardFocus();
}
