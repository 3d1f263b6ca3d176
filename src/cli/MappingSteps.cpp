#include "MappingSteps.h"

#include "app/EditorFlows.h"
#include "app/MappingEditor.h"

namespace Cli
{
    CtMode parseMode (const juce::String& text)
    {
        if (const auto mode = CtMode::fromUserText (text))
            return *mode;

        juce::String known;
        for (int m = 0; m < CtMode::count; ++m)
        {
            known << (m > 0 ? ", " : "") << m << " " << CtMode::slugForType (m);
            if (CtMode::nameForType (m) != CtMode::slugForType (m))
                known << " (" << CtMode::nameForType (m) << ")";
        }
        throw UsageError (("unknown mode \"" + text + "\"; the modes are " + known).toStdString());
    }

    MappingSteps MappingSteps::take (Args& args)
    {
        MappingSteps steps;
        if (const auto mode = args.takeOption ("--mode"); mode.isNotEmpty())
            steps.mode = parseMode (mode);
        steps.toggle = args.takeFlag ("--toggle");
        steps.slave = args.takeFlag ("--slave");
        if (const auto path = args.takePositional(); path.isNotEmpty())
            steps.file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        return steps;
    }

    juce::Result MappingSteps::run() const
    {
        // A script gets the same bytes on every machine: factory maps, "GTR" current, no settings.
        SteloPlus::setRestoreSettings (false);
        if (SteloPlus::singletonHolder.get() == nullptr)
            return juce::Result::fail ("The editor state is gone");

        MappingEditor::resetAndStabilize(); // what building the editor panel does

        if (file != juce::File())
            if (const auto opened = EditorFlows::openFile (file, &sysexMessages); opened.failed())
                return opened;

        if (mode.has_value())
            MappingEditor::chooseMode (*mode);
        if (toggle)
            MappingEditor::chooseTriggerMode (2);
        if (slave)
            MappingEditor::chooseDeviceStatus (2);

        return juce::Result::ok();
    }

    void finishEditorState()
    {
        SteloPlus::singletonHolder.deleteInstance();
    }
} // namespace Cli
