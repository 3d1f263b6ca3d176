/*
 * Holds the editor's working session: it applies edits to the shared mapping state, tells
 * listeners, sends to the chosen port, checks a unit's presses and feeds the monitor. An edit runs
 * between two snapshots; if they differ it becomes an undo step and goes to changed(), which
 * re-aims the monitor, tells the listeners and may send the current mode. Sending at once, Send
 * All Modes and the unit check share one timer: scheduleTick() arms it for the earliest deadline,
 * and tick() does what is due and arms it again. The mapping state is reached through SteloPlus's
 * singleton, so the methods that use it allow for its absence.
 */
#include "EditorSession.h"

#include "SysexFile.h"

#include "language/Language.h"
#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"
#include "ports/MidiPorts.h"

namespace
{
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    constexpr const char* atOnceKey = "sendChangesAtOnce";
} // namespace

/** One edit: the state before and after it, put back on undo and redo. */
class EditorSession::Step final : public juce::UndoableAction
{
public:
    Step (EditorSession& s, MappingEditor::Snapshot b, MappingEditor::Snapshot a)
        : session (s), before (std::move (b)), after (std::move (a)) {}

    // UndoManager calls this both when the step is recorded and on redo. firstPerform tells them
    // apart: the first call reports success without restoring or announcing anything, and later
    // calls put the after state back.
    bool perform() override
    {
        // The edit itself has already run when the step is recorded.
        if (std::exchange (firstPerform, false))
            return true;
        return show (after);
    }

    bool undo() override { return show (before); }

    int getSizeInUnits() override { return 10; }

private:
    bool show (const MappingEditor::Snapshot& snapshot)
    {
        // Restores first and announces second, so listeners and a send at once see the restored
        // maps. Undo and redo thus go out to the unit just as an edit does.
        MappingEditor::restore (snapshot);
        session.changed (maps);
        return true;
    }

    EditorSession& session;
    const MappingEditor::Snapshot before, after;
    bool firstPerform = true;
};

EditorSession::EditorSession()
    : coalescer ([this] (const juce::String&)
                 {
                     // Runs when the coalescer sends, perhaps some time after the edit. It takes
                     // the mapping current at that moment, so a delayed send carries the latest
                     // state. The port name passed in is not used, because sendCurrentMapping()
                     // works from the state.
                     auto* s = state();
                     const auto result = s != nullptr ? s->sendCurrentMapping() : juce::Result::fail ("The editor state is gone");
                     changed (sent);
                     return result;
                 },
                 nowMs)
{
    if (const auto* s = state())
        atOnceOn = s->getPreference (atOnceKey) == "on";
    watchChosenUnit();
}

EditorSession::~EditorSession()
{
    // The order matters. The timer and the MIDI tap stop first, then the alive flag goes false, so
    // a completion called while the job is being destroyed returns before it touches this session.
    // The undo steps hold a reference to the session, so they are cleared while it still exists.
    ticker.stopTimer();
    setMonitoring (false);
    *alive = false;
    sendJob = nullptr;
    undoManager.clearUndoHistory();
}

SteloPlus* EditorSession::state()
{
    return SteloPlus::singletonHolder.get();
}

void EditorSession::changed (int what)
{
    // The monitor gets the new assignment and port before any listener is told, so a listener that
    // reads it finds it up to date.
    if (what & (maps | port))
        watchChosenUnit();
    // A listener may remove itself, or another, while it is told.
    for (auto* l : std::vector<Listener*> (listeners))
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            l->sessionChanged (what);
    // Only a change with the maps bit leads on to a send, and it comes after the listeners have
    // been told. A new port is handled in choosePort() instead.
    if (what & maps)
        sendAtOnce();
}

//==============================================================================
void EditorSession::edit (const juce::String& name, const std::function<void()>& run)
{
    auto before = MappingEditor::capture();
    run();
    auto after = MappingEditor::capture();
    // An edit that leaves the snapshot equal, such as setting a value to what it already was, adds
    // no undo step, tells no listener and sends nothing.
    if (before == after)
        return;

    undoManager.beginNewTransaction (name);
    // UndoManager takes ownership of the step and performs it at once, which by firstPerform does
    // nothing. That is why the change is announced separately on the next line.
    undoManager.perform (new Step (*this, std::move (before), std::move (after)));
    changed (maps);
}

void EditorSession::chooseMode (CtMode mode)
{
    edit ("Mode", [mode] { MappingEditor::chooseMode (mode); });
}

void EditorSession::chooseTriggerMode (int itemId)
{
    edit ("Trigger Mode", [itemId] { MappingEditor::chooseTriggerMode (itemId); });
}

void EditorSession::chooseDeviceStatus (int itemId)
{
    edit ("Device Status", [itemId] { MappingEditor::chooseDeviceStatus (itemId); });
}

void EditorSession::setChannel (int controlId, int channel)
{
    edit ("Channel", [controlId, channel] { MappingEditor::setChannel (controlId, channel); });
}

void EditorSession::setValue (int controlId, int value)
{
    edit ("Value", [controlId, value] { MappingEditor::setValue (controlId, value); });
}

void EditorSession::setChannelForAll (int channel)
{
    edit ("Channel for All Buttons", [channel] { MappingEditor::setChannelForAll (channel); });
}

void EditorSession::resetCurrentMode()
{
    edit ("Reset", [] { MappingEditor::resetCurrentMap(); });
}

bool EditorSession::undo()
{
    // False when there is nothing to undo. The step announces the change itself through show(), so
    // no call to changed() is needed here.
    return undoManager.undo();
}

bool EditorSession::redo()
{
    return undoManager.redo();
}

//==============================================================================
juce::String EditorSession::getPort() const
{
    const auto* s = state();
    return s != nullptr ? s->getCurrentOutputDevice() : juce::String();
}

void EditorSession::choosePort (const juce::String& portName)
{
    // Must be read before the state takes the new name, or the comparison below would find no
    // difference. Choosing the same port again still announces it, but neither ends a running
    // check nor sends.
    const bool another = portName != getPort();
    if (auto* s = state())
        s->setCurrentOutputDevice (portName);
    if (another && isChecking())
        failCheck (Language::tr ("Another unit was chosen: the check ended", {}));
    changed (port);
    // A unit chosen anew gets the current mode at once.
    if (another)
        sendAtOnce();
}

bool EditorSession::isUnsent (CtMode mode) const
{
    const auto* s = state();
    const auto chosen = getPort();
    // Compares the message the mode would give now with the one last sent to this port, so an edit
    // that is later undone makes the mode count as sent again. Without a port or state the answer
    // is false.
    return s != nullptr && chosen.isNotEmpty() && s->getLastSent (chosen, mode) != MappingEditor::messageFor (mode);
}

bool EditorSession::isCurrentModeUnsent() const
{
    const auto* s = state();
    return s != nullptr && isUnsent (s->getCurrentCtMode());
}

juce::StringArray EditorSession::unsentModes() const
{
    juce::StringArray names;
    for (int m = 0; m < CtMode::count; ++m)
        if (isUnsent (m))
            names.add (CtMode::nameForType (m));
    return names;
}

juce::Result EditorSession::sendData()
{
    auto* s = state();
    if (s == nullptr)
        return juce::Result::fail ("The editor state is gone");
    if (isSendingAll())
        return juce::Result::fail ("Send All Modes is still sending");
    const auto result = s->sendCurrentMapping();
    changed (sent);
    return result;
}

bool EditorSession::sendAllModes (std::function<void (juce::Result)> done)
{
    if (state() == nullptr || isSendingAll())
        return false;

    // The completion holds its own copy of the alive flag, since it can be called when the session
    // is already going away. True from this method means only that a job was made: a failed send
    // is reported through done, possibly before this method returns.
    sendJob = std::make_unique<SendAll::Job> (MappingEditor::messagesToSend (true),
                                              [this, flag = alive, done = std::move (done)] (juce::Result result) {
                                                  if (! *flag)
                                                      return;
                                                  changed (sent);
                                                  scheduleTick(); // a change sent at once may wait for the end
                                                  if (done)
                                                      done (result);
                                              });
    // A job whose first message failed has ended already; one still running is news.
    if (isSendingAll())
        changed (sending);
    return true;
}

juce::Result EditorSession::sendBlocking (const std::vector<MappingMessage>& messages)
{
    auto* s = state();
    const auto result = s != nullptr ? SendAll::sendBlocking (*s, messages) : juce::Result::fail ("The editor state is gone");
    changed (sent);
    return result;
}

//==============================================================================
void EditorSession::setSendChangesAtOnce (bool on)
{
    // Turning it on clears the reason of an earlier failure and, through the last line, offers the
    // current mode for sending without waiting for an edit. Turning it off drops a send still
    // waiting in the coalescer.
    atOnceOn = on;
    atOnceFailure.clear();
    if (! on)
        coalescer.cancel();
    if (auto* s = state())
        s->setPreference (atOnceKey, on ? "on" : "");
    changed (atOnce);
    sendAtOnce();
}

void EditorSession::sendAtOnce()
{
    if (! atOnceOn)
        return;
    if (isSendingAll()) // the device takes one message at a time: after the last of them
    {
        // Only a flag is kept, however many edits arrive meanwhile. tick() clears it once the job
        // has ended and sends the mode current by then.
        atOnceAfterSendAll = true;
        return;
    }
    // A send can fail here or later in tick(); both hand the result to atOnceFailed().
    if (const auto result = coalescer.changed (getPort()); result.failed())
        atOnceFailed (result);
    scheduleTick();
}

void EditorSession::atOnceFailed (const juce::Result& result)
{
    // One failure switches the feature off, in the stored preference too, so further edits do not
    // run into the same error and the next session starts with it off. The message stays in
    // atOnceFailure until the setting is next changed.
    atOnceOn = false;
    atOnceAfterSendAll = false;
    atOnceFailure = result.getErrorMessage();
    coalescer.cancel();
    if (auto* s = state())
        s->setPreference (atOnceKey, "");
    changed (atOnce);
}

//==============================================================================
juce::Result EditorSession::startCheck()
{
    const auto unit = getPort();
    if (unit.isEmpty())
        return juce::Result::fail ("No device selected");
    auto& service = MidiPorts::service();
    // The name must be among the inputs, as the check listens for presses. A unit found only among
    // the outputs gets its own message, to tell it from one that is not there.
    if (! service.getInputNames().contains (unit))
        return juce::Result::fail (service.getOutputNames().contains (unit)
                                       ? Language::tr ("{port} has no input: its presses cannot be checked", { { "{port}", unit } })
                                       : unit + ": device does not exist");
    const double now = nowMs();
    unitCheck = std::make_unique<UnitCheck> (shownAssignment());
    unitCheck->start (now);
    lastTaken = {};
    // Remembered apart from the chosen port, so that tick() looks for the unit the check began
    // with.
    checkedPort = unit;
    lastLookMs = now;
    changed (check);
    scheduleTick();
    return juce::Result::ok();
}

bool EditorSession::takeCheckPress (const juce::MidiMessage& m)
{
    if (! isChecking())
        return false;
    lastTaken = unitCheck->take (m.getRawData(), m.getRawDataSize(), nowMs());
    changed (check);
    scheduleTick();
    return true;
}

void EditorSession::skipCheckButton()
{
    if (! isChecking())
        return;
    unitCheck->skip (nowMs());
    lastTaken = {};
    changed (check);
    scheduleTick();
}

void EditorSession::endCheck()
{
    if (! isChecking())
        return;
    unitCheck->end();
    changed (check);
}

void EditorSession::failCheck (const juce::String& why)
{
    if (! isChecking())
        return;
    unitCheck->fail (why);
    changed (check);
}

//==============================================================================
void EditorSession::tick()
{
    if (atOnceAfterSendAll && ! isSendingAll())
    {
        atOnceAfterSendAll = false;
        sendAtOnce();
    }
    if (coalescer.isWaiting() && ! isSendingAll())
        if (const auto result = coalescer.tick(); result.failed())
            atOnceFailed (result);

    if (isChecking())
    {
        const double now = nowMs();
        if (unitCheck->tick (now))
            changed (check);
        if (now - lastLookMs >= checkLookMs)
        {
            lastLookMs = now;
            // The input list is read only once per checkLookMs, not on every tick. failCheck()
            // tests isChecking() again, since the unitCheck tick or a listener above may have
            // ended the check.
            if (! MidiPorts::service().getInputNames().contains (checkedPort))
                failCheck (Language::tr ("{port} was unplugged: the check ended", { { "{port}", checkedPort } }));
        }
    }
    scheduleTick();
}

void EditorSession::scheduleTick()
{
    const double now = nowMs();
    std::optional<double> due;
    auto soonest = [&due] (double t) { due = due ? std::min (*due, t) : t; };
    // While Send All Modes runs, a waiting change sets no deadline, as tick() would not send it.
    // The job's completion calls scheduleTick(), which then takes the deadline up.
    if (const auto d = coalescer.deadline(); d && ! isSendingAll())
        soonest (*d);
    if (atOnceAfterSendAll)
        soonest (now + 5); // until Send All Modes ends
    if (isChecking())
    {
        soonest (lastLookMs + checkLookMs);
        if (const auto d = unitCheck->deadline())
            soonest (*d);
    }
    if (! due)
    {
        ticker.stopTimer();
        return;
    }
    // Rounded up so the timer does not fire before the deadline: 12.3 ms ahead gives 13. A
    // deadline already past gives 1, the shortest interval used. The timer would repeat, but each
    // tick() arms it anew or stops it.
    ticker.startTimer (juce::jmax (1, (int) std::ceil (*due - now)));
}

//==============================================================================
void EditorSession::setMonitoring (bool on)
{
    if (on == monitoring)
        return;
    monitoring = on;
    if (! on)
    {
        MidiPorts::setTap ({});
        return;
    }
    // The tap captures monitorWatch and not the session, so a message passing through it does not
    // touch this object.
    MidiPorts::setTap ([watch = monitorWatch] (bool out, const juce::String& portName, const juce::MidiMessage& m)
    {
        if (out && ! watch->showsSent)
            return;
        {
            // Guards the port name against watchChosenUnit() changing it during the comparison.
            // The lock is released before the push, so storing a message does not hold up a change
            // of port.
            const std::lock_guard<std::mutex> lock (watch->lock);
            if (portName != watch->port)
                return;
        }
        watch->store.push (out ? MonitorStore::Direction::out : MonitorStore::Direction::in, portName, m);
    });
}

void EditorSession::watchChosenUnit()
{
    const auto shown = shownAssignment();
    monitorWatch->store.setShown (&shown);
    const std::lock_guard<std::mutex> lock (monitorWatch->lock);
    monitorWatch->port = getPort();
}

//==============================================================================
bool EditorSession::isSysexFile (const juce::File& file)
{
    return file.hasFileExtension ("syx");
}

juce::Result EditorSession::remembered (const juce::Result& result, const juce::File& file)
{
    // Only a file operation that succeeded moves the folder the choosers start in. The result
    // passes through unchanged.
    if (auto* s = state(); s != nullptr && result.wasOk())
        s->setLastFolder (file.getParentDirectory());
    return result;
}

juce::Result EditorSession::open (const juce::File& file, std::vector<MappingMessage>* sysexMessages)
{
    auto* s = state();
    if (s == nullptr)
        return juce::Result::fail ("Could not load mapping data");

    auto result = juce::Result::ok();
    if (isSysexFile (file))
    {
        edit ("Import SysEx File", [&] {
            std::vector<MappingMessage> read;
            result = SysexFile::read (file, read);
            // Leaving before takeMessages() keeps both snapshots equal, so a file that cannot be
            // read adds no undo step, and sysexMessages is left as it was.
            if (result.failed())
                return; // nothing changed
            MappingEditor::takeMessages (read);
            if (sysexMessages != nullptr)
                *sysexMessages = std::move (read);
        });
    }
    else
    {
        edit ("Load File", [&] {
            result = s->openFile (file);
            // Runs after a failed load too. If the load or this call changed the maps, edit()
            // still records that as a step that can be undone.
            MappingEditor::stabilize(); // whatever the result
        });
    }
    return remembered (result, file);
}

juce::Result EditorSession::save (const juce::File& file)
{
    auto* s = state();
    return remembered (s != nullptr ? s->saveCurrentMapping (file) : juce::Result::fail ("The editor state is gone"), file);
}

juce::Result EditorSession::exportSysex (bool allModes, const juce::File& file)
{
    return remembered (SysexFile::write (MappingEditor::messagesToSend (allModes), file), file);
}

juce::Result EditorSession::exportWith (const juce::File& file, const std::function<juce::Result (const juce::File&)>& write)
{
    return remembered (write (file), file);
}

juce::File EditorSession::startFolder() const
{
    const auto* s = state();
    const auto folder = s != nullptr ? s->getLastFolder() : juce::File();
    return folder.isDirectory() ? folder : juce::File();
}

juce::File EditorSession::withDefaultExtension (const juce::File& file, const juce::String& extension)
{
    // Any dot in the name counts as an extension: "live" with ".syx" becomes "live.syx", but "set
    // 1.2" stays as typed.
    return file.getFileName().containsChar ('.') ? file : file.withFileExtension (extension);
}

//==============================================================================
EditorSession::Assignment EditorSession::shownAssignment()
{
    Assignment shown;
    // The message type is read from control 1 and stands for all eight buttons; channel and value
    // are read for each. Ids run from 1 to 8, array places from 0 to 7.
    shown.type = Defa::getMsgType (1);
    for (int id = 1; id <= 8; ++id)
    {
        shown.channels[(size_t) id - 1] = Defa::getChan (id);
        shown.values[(size_t) id - 1] = Defa::getMsVal (id);
    }
    return shown;
}

bool EditorSession::isPress (const juce::MidiMessage& m)
{
    return Presses::isPress (m.getRawData(), m.getRawDataSize());
}

std::optional<int> EditorSession::matchingButton (const juce::MidiMessage& m, const Assignment& a)
{
    const auto sent = Presses::pressOf (m.getRawData(), m.getRawDataSize());
    return sent ? Presses::buttonSending (*sent, a) : std::nullopt;
}

juce::String EditorSession::describe (const juce::MidiMessage& m)
{
    if (! isPress (m))
        return {};
    const auto* d = m.getRawData();
    // The high half of the status byte picks the wording, and a press that is neither 0x90 nor
    // 0xB0 is worded as a program change. The low half is the channel counted from 0: the bytes B2
    // 07 read "CC 7, channel 3".
    const auto* text = (d[0] & 0xF0) == 0x90 ? "Note {note}, channel {channel}"
                     : (d[0] & 0xF0) == 0xB0 ? "CC {number}, channel {channel}"
                                             : "Program {number}, channel {channel}";
    const juce::String number (d[1]);
    return Language::tr (text, { { "{note}", number }, { "{number}", number }, { "{channel}", juce::String ((d[0] & 0x0F) + 1) } });
}
