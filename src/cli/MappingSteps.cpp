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
        if (values.positional.isNotEmpty())
            steps.file = values.folder().getChildFile (values.positional);
        return steps;
    }

    juce::Result MappingSteps::run (EditorSession& session) const
    {
        // A script gets the same bytes on every machine: factory maps, "GTR" current, no settings.
        SteloPlus::setRestoreSettings (false);
        if (SteloPlus::singletonHolder.get() == nullptr)
            return juce::Result::fail ("The editor state is gone");

        MappingEditor::resetAndStabilize(); // what building the editor panel does

        if (file != juce::File())
            if (const auto opened = session.open (file, &sysexMessages); opened.failed())
                return opened;

        if (mode.has_value())
            session.chooseMode (*mode);
        if (toggle)
            session.chooseTriggerMode (2);
        if (slave)
            session.chooseDeviceStatus (2);

        return juce::Result::ok();
    }

    void finishEditorState()
    {
        SteloPlus::singletonHolder.deleteInstance();
    }
} // namespace Cli
