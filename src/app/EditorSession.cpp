#include "EditorSession.h"

#include "SysexFile.h"

#include "language/Language.h"
#include "midi/DeviceImage.h"
#include "midi/NamingTables.h"

/** One edit: the state before and after it, put back on undo and redo. */
class EditorSession::Step final : public juce::UndoableAction
{
public:
    Step (EditorSession& s, MappingEditor::Snapshot b, MappingEditor::Snapshot a)
        : session (s), before (std::move (b)), after (std::move (a)) {}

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
        MappingEditor::restore (snapshot);
        session.changed (maps);
        return true;
    }

    EditorSession& session;
    const MappingEditor::Snapshot before, after;
    bool firstPerform = true;
};

EditorSession::EditorSession() = default;

EditorSession::~EditorSession()
{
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
    // A listener may remove itself, or another, while it is told.
    for (auto* l : std::vector<Listener*> (listeners))
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            l->sessionChanged (what);
}

//==============================================================================
void EditorSession::edit (const juce::String& name, const std::function<void()>& run)
{
    auto before = MappingEditor::capture();
    run();
    auto after = MappingEditor::capture();
    if (before == after)
        return;

    undoManager.beginNewTransaction (name);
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
    if (auto* s = state())
        s->setCurrentOutputDevice (portName);
    changed (port);
}

bool EditorSession::isUnsent (CtMode mode) const
{
    const auto* s = state();
    const auto chosen = getPort();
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

    sendJob = std::make_unique<SendAll::Job> (MappingEditor::messagesToSend (true),
                                              [this, flag = alive, done = std::move (done)] (juce::Result result) {
                                                  if (! *flag)
                                                      return;
                                                  changed (sent);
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
bool EditorSession::isSysexFile (const juce::File& file)
{
    return file.hasFileExtension ("syx");
}

juce::Result EditorSession::remembered (const juce::Result& result, const juce::File& file)
{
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
    return file.getFileName().containsChar ('.') ? file : file.withFileExtension (extension);
}

//==============================================================================
EditorSession::Assignment EditorSession::shownAssignment()
{
    Assignment shown;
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
    const auto* text = (d[0] & 0xF0) == 0x90 ? "Note {note}, channel {channel}"
                     : (d[0] & 0xF0) == 0xB0 ? "CC {number}, channel {channel}"
                                             : "Program {number}, channel {channel}";
    const juce::String number (d[1]);
    return Language::tr (text, { { "{note}", number }, { "{number}", number }, { "{channel}", juce::String ((d[0] & 0x0F) + 1) } });
}
