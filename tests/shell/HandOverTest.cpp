// A file handed over while a modal dialog is open waits for the last one to close.

#include "shell/HandOver.h"
#include "support/Waits.h"

#include <gtest/gtest.h>

namespace
{
    /** What the hand-over did, in order. */
    struct Recorder
    {
        juce::StringArray events;

        // The callbacks capture this, so a Recorder has to outlive the HandOver that uses them;
        // the tests declare it first, which destroys it last.
        HandOver::Target target()
        {
            return { [this] { events.add ("raise main"); },
                     [this] (const juce::File& f) { events.add ("open " + f.getFileName()); },
                     [this] (juce::Component& c) { events.add ("raise " + c.getName()); } };
        }
    };

    struct Dialog : juce::Component
    {
        explicit Dialog (const juce::String& name) : juce::Component (name) {}
        // False leaves the keyboard focus alone; the tests need only the modal state.
        void open() { enterModalState (false); }
        void close() { exitModalState (0); }
    };
} // namespace

TEST (HandOver, WithoutADialogTheWindowComesForwardAndTheFileLoadsAtOnce)
{
    Recorder r;
    HandOver handOver (r.target());
    handOver.request (juce::File ("/maps/a.lumo"));
    // An empty file asks for the window alone, so a raise is recorded and no open.
    handOver.request ({});
    EXPECT_EQ (r.events, juce::StringArray ({ "raise main", "open a.lumo", "raise main" }));
}

TEST (HandOver, UnderModalDialogsTheTopOneComesForwardAndTheFilesWaitForTheLast)
{
    Recorder r;
    HandOver handOver (r.target());
    Dialog wizard ("wizard"), box ("message box");
    wizard.open();
    // Opened last, the box is on top of the wizard and is the one to be raised.
    box.open();

    handOver.request (juce::File ("/maps/a.lumo"));
    handOver.request (juce::File ("/maps/b.lumo"));
    EXPECT_EQ (r.events, juce::StringArray ({ "raise message box", "raise message box" }));

    box.close();
    // False asks whether the box is modal at any depth, not just in front. The 400 ms of message
    // loop that follow give a premature load the time to show itself.
    runLoopUntil ([&] { return ! box.isCurrentlyModal (false); }, 1000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_EQ (r.events.size(), 2) << "nothing loads while the wizard is open: " << r.events.joinIntoString (", ");
    EXPECT_EQ (handOver.waitingFiles(), 2);

    wizard.close();
    ASSERT_TRUE (runLoopUntil ([&] { return handOver.waitingFiles() == 0; }));
    // The main window is raised once for both files, which then load in the order they were handed
    // over.
    EXPECT_EQ (r.events, juce::StringArray ({ "raise message box", "raise message box", "raise main", "open a.lumo", "open b.lumo" }));
}

TEST (HandOver, AMessageBoxThatALoadOpensHoldsBackTheNextFile)
{
    Recorder r;
    Dialog failure ("failure");
    // Only openFile is replaced; the raising callbacks of the copy still write to r.
    auto target = r.target();
    target.openFile = [&] (const juce::File& f)
    {
        r.events.add ("open " + f.getFileName());
        // The dialog opens in the middle of a load, so the hand-over has to look for modal dialogs
        // again before each waiting file, not just once before the first.
        if (f.getFileName() == "bad.lumo")
            failure.open(); // as "Could not load mapping data" would
    };
    HandOver handOver (target);
    Dialog chooser ("chooser");
    chooser.open();
    handOver.request (juce::File ("/maps/bad.lumo"));
    handOver.request (juce::File ("/maps/good.lumo"));
    chooser.close();

    ASSERT_TRUE (runLoopUntil ([&] { return r.events.contains ("open bad.lumo"); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_FALSE (r.events.contains ("open good.lumo"));

    failure.close();
    ASSERT_TRUE (runLoopUntil ([&] { return r.events.contains ("open good.lumo"); }));
}
