#include "HandOver.h"

#include "dialogs/Prompts.h"

HandOver::HandOver (Target t) : target (std::move (t)) {}

HandOver::~HandOver()
{
    stopTimer();
}

bool HandOver::modalOpen()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0 || Prompts::blockingPromptsOpen() > 0;
}

void HandOver::request (const juce::File& fileToOpen)
{
    if (fileToOpen != juce::File())
        waiting.add (fileToOpen);
    raiseWhenFree = true;

    if (! modalOpen() && ! isTimerRunning())
    {
        timerCallback();
        return;
    }

    if (auto* top = juce::ModalComponentManager::getInstance()->getModalComponent (0))
        target.raiseDialog (*top);
    // No event says that the last modal dialog has gone, so look now and then.
    startTimer (100);
}

void HandOver::timerCallback()
{
    if (modalOpen())
        return;

    stopTimer();
    if (raiseWhenFree)
        target.raiseMainWindow();
    raiseWhenFree = false;

    // One file at a time: one that fails to load shows a message box, which the next must wait for.
    while (! waiting.isEmpty())
    {
        const auto file = waiting.removeAndReturn (0);
        target.openFile (file);
        if (modalOpen())
        {
            startTimer (100);
            return;
        }
    }
}
