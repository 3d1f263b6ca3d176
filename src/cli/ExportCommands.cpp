#include "Commands.h"
#include "MappingSteps.h"

#include "app/MappingEditor.h"
#include "sheet/Sheet.h"
#include "app/SysexFile.h"

namespace
{
    /** The steps of the editor, then the messages of the current mode or of all seven. */
    int writeMessages (Cli::Args& args, const juce::StringArray& extensions, const juce::String& what,
                       const std::function<juce::Result (const std::vector<MappingMessage>&, const juce::File&)>& write)
    {
        const auto output = args.takeOption ("--output");
        const bool all = args.takeFlag ("--all");
        const auto steps = Cli::MappingSteps::take (args);
        args.expectEnd();

        if (output.isEmpty())
            throw Cli::UsageError (("--output " + what + " is needed").toStdString());
        const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (output);
        bool known = false;
        for (const auto& e : extensions)
            known = known || target.hasFileExtension (e);
        if (! known)
            throw Cli::UsageError (("the output must be " + what).toStdString());

        auto result = steps.run();
        if (result.wasOk())
            result = write (MappingEditor::messagesToSend (all), target);
        Cli::finishEditorState();

        if (result.failed())
            return Cli::fail (result.getErrorMessage());
        Cli::printLine (target.getFullPathName());
        return Cli::Exit::ok;
    }
} // namespace

int Cli::exportSysex (Args& args)
{
    return writeMessages (args, { "syx" }, "FILE.syx", [] (const auto& messages, const auto& file) {
        return SysexFile::write (messages, file);
    });
}

int Cli::sheet (Args& args)
{
    return writeMessages (args, { "svg", "png" }, "FILE.svg or FILE.png", [] (const auto& messages, const auto& file) {
        return Sheet::write (messages, file);
    });
}
