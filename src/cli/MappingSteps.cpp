/*
 * Carries out the editor's start-up and the edits named by the options without a window, then
 * passes the session to the caller's step. The editor state is a singleton that run() deletes at
 * its end.
 */
#include "MappingSteps.h"

#include "app/MappingEditor.h"

namespace Cli
{
    MappingSteps MappingSteps::from (const Options::Values& values)
    {
        MappingSteps steps;
        if (const auto mode = values.text ("--mode"); mode.isNotEmpty())
            steps.mode = CtMode::fromUserText (mode); // the table refused any other
        steps.toggle = values.has ("--toggle");
        steps.slave = values.has ("--slave");
        // Without FILE the member stays an empty juce::File, which run() takes as nothing to load.
        // A relative path is resolved against the folder of the read values.
        if (values.positional.isNotEmpty())
            steps.file = values.folder().getChildFile (values.positional);
        return steps;
    }

    juce::Result MappingSteps::run (const std::function<juce::Result (EditorSession&)>& then) const
    {
        // A script gets the same bytes on every machine: factory maps, "GTR" current, no settings.
        SteloPlus::setRestoreSettings (false);
        if (SteloPlus::singletonHolder.get() == nullptr)
            return juce::Result::fail ("The editor state is gone");

        MappingEditor::resetAndStabilize(); // what building the editor panel does

        auto result = juce::Result::ok();
        {
            // Lives in its own block so that it is destroyed before the editor state is deleted
            // below.
            EditorSession session;
            if (file != juce::File())
                result = session.open (file, &sysexMessages);
            if (result.wasOk())
            {
                if (mode.has_value())
                    session.chooseMode (*mode);
                if (toggle)
                    session.chooseTriggerMode (2);
                if (slave)
                    session.chooseDeviceStatus (2);
                result = then (session);
            }
        }
        SteloPlus::singletonHolder.deleteInstance();
        return result;
    }
} // namespace Cli
