/*
 * Runs the mapping steps from the options, then prints the start message for the current mode's
 * type as hex instead of sending it.
 */
#include "Commands.h"
#include "MappingSteps.h"

#include "app/EditorSession.h"
#include "app/SteloPlus.h"
#include "midi/Messages.h"

int Cli::message (const Values& values)
{
    const auto steps = MappingSteps::from (values);

    juce::MidiMessage message;
    const auto result = steps.run ([&message] (EditorSession&) {
        message = Messages::makeStart (SteloPlus::singletonHolder.get()->getCurrentCtMode().type);
        return juce::Result::ok();
    });
    if (result.failed())
        return fail (result.getErrorMessage());

    // JUCE puts a space between bytes, so 0xF0 and 0x7F print as F0 7F.
    printLine (juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toUpperCase());
    return Exit::ok;
}
