#pragma once

#include "MappingEditor.h"
#include "MonitorStore.h"
#include "SendAll.h"
#include "SendCoalescer.h"
#include "SteloPlus.h"
#include "UnitCheck.h"

#include "midi/Messages.h"
#include "midi/Presses.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_data_structures/juce_data_structures.h>

/** What the user does to the maps, apart from any window: every edit as one undoable step, the
    chosen unit and what it has not been sent yet, Send Data and Send All Modes, the file flows
    (each takes the file already chosen and gives the result), the matching of the unit's presses.
    The editor window shows it and turns input into its calls; lumo runs its commands through it.
    Built over the process-wide SteloPlus and the device image; message thread only. */
class EditorSession
{
public:
    EditorSession();
    ~EditorSession();

    /** What a change touched, so that a view redraws what it shows of it. */
    enum Change
    {
        maps = 1,      // the maps, the current mode or the image (an edit, an undo, a file)
        port = 2,      // the chosen unit
        sent = 4,      // a send ended: what is unsent changed
        sending = 8,   // Send All Modes started
        atOnce = 16,   // Send Changes at Once turned on or off (a failed send turns it off)
        check = 32,    // Check Unit started, took a press, fell silent or ended
    };

    struct Listener
    {
        virtual ~Listener() = default;
        /** `what` is a set of Change bits. */
        virtual void sessionChanged (int what) = 0;
    };
    void addListener (Listener* l) { listeners.push_back (l); }
    void removeListener (Listener* l) { std::erase (listeners, l); }

    //==============================================================================
    // Edits: each is one undo step when it changed anything, and tells the listeners.

    void chooseMode (CtMode mode);
    /** 1 "Trigger", 2 "Toggle". */
    void chooseTriggerMode (int itemId);
    /** 1 "Master", 2 "Slave". */
    void chooseDeviceStatus (int itemId);
    /** A control (1-8) of the current mode: its channel (1-16) or its value, map and image. */
    void setChannel (int controlId, int channel);
    void setValue (int controlId, int value);
    void setChannelForAll (int channel);
    /** The current mode back to its factory assignment. */
    void resetCurrentMode();

    /** Runs `edit` and records it as one step named `name` when it changed the maps or the image. */
    void edit (const juce::String& name, const std::function<void()>& edit);

    bool undo();
    bool redo();
    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }
    juce::StringArray undoNames() const { return undoManager.getUndoDescriptions(); }

    //==============================================================================
    // The chosen unit and what it has not been sent yet.

    juce::String getPort() const;
    void choosePort (const juce::String& portName);
    /** The mode's message differs from the last one sent to the chosen port (never without a port). */
    bool isUnsent (CtMode mode) const;
    bool isCurrentModeUnsent() const;
    /** The names of the modes not yet sent to the chosen port, in mode order. */
    juce::StringArray unsentModes() const;

    /** The current mode's message to the chosen port; refused while Send All Modes runs (the
        device takes one message at a time). */
    juce::Result sendData();
    /** Starts sending every mode, paced (SendAll); `done` is told the result once at the end.
        False when a send already runs. */
    bool sendAllModes (std::function<void (juce::Result)> done);
    bool isSendingAll() const { return sendJob != nullptr && sendJob->isRunning(); }
    /** Sends messages paced and waits for the end (for lumo). */
    juce::Result sendBlocking (const std::vector<MappingMessage>& messages);

    //==============================================================================
    // Send Changes at Once: every edit of the maps and every unit chosen anew sends the current
    // mode to the chosen unit, coalesced (SendCoalescer) on a timer of the session's own.

    /** Kept in the settings ("sendChangesAtOnce"); off by default. Turned on, the current mode
        goes at once. */
    void setSendChangesAtOnce (bool on);
    bool sendsChangesAtOnce() const { return atOnceOn; }
    /** The failure that turned the setting off, in Send Mapping's words; empty when none did. */
    juce::String getAtOnceFailure() const { return atOnceFailure; }
    /** Messages sent at once in this session. */
    int sentAtOnce() const { return coalescer.sentCount(); }

    //==============================================================================
    // Check Unit: the user presses the eight buttons of the mode shown, the presses the window's
    // input hands in are compared with the buttons (UnitCheck), on the session's timer.

    /** Starts a check of the chosen unit; fails with the reason (and starts nothing) when no unit
        is chosen, it is not there, or it has no input. */
    juce::Result startCheck();
    bool isChecking() const { return unitCheck != nullptr && ! unitCheck->isOver(); }
    /** The check running or the last one ended; null when none was started. */
    const UnitCheck* getCheck() const { return unitCheck.get(); }
    /** What the last message taken did. */
    const UnitCheck::Taken& getLastTaken() const { return lastTaken; }
    /** A message from the chosen unit; false when no check runs (the press is the caller's). */
    bool takeCheckPress (const juce::MidiMessage&);
    void skipCheckButton();
    /** Escape, or the command again. */
    void endCheck();
    /** The unit's input could not be opened or went away. */
    void failCheck (const juce::String& why);
    /** How often the session looks for the unit's input while a check runs. */
    static constexpr int checkLookMs = 1000; // a listing asks the system, which may be slow

    //==============================================================================
    // The MIDI monitor: what the chosen unit sends, and optionally what the program sends it,
    // from the port layer's tap into a store whose lines name the buttons of the mode shown.

    MonitorStore& getMonitor() { return monitorWatch->store; }
    /** Taps the port layer while on (one monitor at a time). */
    void setMonitoring (bool on);
    bool isMonitoring() const { return monitoring; }
    void setMonitorShowsSent (bool shows) { monitorWatch->showsSent = shows; }
    bool monitorShowsSent() const { return monitorWatch->showsSent; }

    //==============================================================================
    // Files. Each remembers the file's folder on success, for the choosers' next start.

    /** A SysEx file (*.syx) is imported, anything else loaded as a mapping file. */
    static bool isSysexFile (const juce::File& file);
    /** Loads a mapping file or imports a SysEx file, one step ("Load File", "Import SysEx File").
        A SysEx file's messages, as read, go into `sysexMessages` when given. */
    juce::Result open (const juce::File& file, std::vector<MappingMessage>* sysexMessages = nullptr);
    juce::Result save (const juce::File& file);
    /** The current mode's message, or all seven in sending order, as a SysEx file. */
    juce::Result exportSysex (bool allModes, const juce::File& file);
    /** Writes a file with `write` (the sheet, drawn above this library). */
    juce::Result exportWith (const juce::File& file, const std::function<juce::Result (const juce::File&)>& write);

    /** Where the file choosers start: the folder used last while it exists, else the system's choice. */
    juce::File startFolder() const;
    /** A name typed without any extension gets `extension`. */
    static juce::File withDefaultExtension (const juce::File& file, const juce::String& extension);

    //==============================================================================
    // The unit's presses.

    /** What a button sends, as the surface's buttons of one mode hold it. */
    using Assignment = Presses::Assignment;

    /** The current mode's assignment, as the image holds it. */
    static Assignment shownAssignment();
    /** A press (Presses::pressOf): a note on with a velocity, a controller, a program change. */
    static bool isPress (const juce::MidiMessage&);
    /** The first button (1-8) whose type, channel and number are the message's; nothing when
        none is, or the message is no press. */
    static std::optional<int> matchingButton (const juce::MidiMessage&, const Assignment&);
    /** "CC 20, channel 1", as the surface names a button's message; empty for no press. */
    static juce::String describe (const juce::MidiMessage&);

private:
    class Step;
    struct Ticker final : juce::Timer
    {
        explicit Ticker (EditorSession& s) : session (s) {}
        void timerCallback() override { session.tick(); }
        EditorSession& session;
    };

    void changed (int what);
    void tick();
    /** Asks the coalescer to send the current mode when the setting is on. */
    void sendAtOnce();
    void atOnceFailed (const juce::Result& result);
    void scheduleTick();
    juce::Result remembered (const juce::Result& result, const juce::File& file);
    static SteloPlus* state();

    // Each step holds two copies of all maps (a few kilobytes): the last 500 steps are kept.
    juce::UndoManager undoManager { 5000, 30 };
    std::unique_ptr<SendAll::Job> sendJob;
    std::vector<Listener*> listeners;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    bool atOnceOn = false, atOnceAfterSendAll = false;
    juce::String atOnceFailure;
    SendCoalescer coalescer;
    std::unique_ptr<UnitCheck> unitCheck;
    UnitCheck::Taken lastTaken;
    juce::String checkedPort;
    double lastLookMs = 0;
    struct MonitorWatch
    {
        std::mutex lock;
        juce::String port; // the chosen unit's
        std::atomic<bool> showsSent { false };
        MonitorStore store;
    };
    // Shared with the tap, which a delivery under way may hold a moment longer.
    std::shared_ptr<MonitorWatch> monitorWatch = std::make_shared<MonitorWatch>();
    bool monitoring = false;
    void watchChosenUnit();

    Ticker ticker { *this };

    JUCE_DECLARE_NON_COPYABLE (EditorSession)
};
