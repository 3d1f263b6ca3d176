/*
 * Runs the editor steps that the options describe and has the resulting session write a file at
 * --output. The commands share one routine and differ in the writer they pass to it. On success
 * the target's full path is printed.
 */
#include "Commands.h"
#include "MappingSteps.h"

#include "app/EditorSession.h"
#include "sheet/Sheet.h"

namespace
{
    /** The steps of the editor, then the messages of the current mode or of all seven. */
    int writeMessages (const Cli::Values& values, const std::function<juce::Result (EditorSession&, bool, const juce::File&)>& write)
    {
        const auto target = values.file ("--output"); // the table checked its extension
        const bool all = values.has ("--all");
        const auto steps = Cli::MappingSteps::from (values);

        // MappingSteps::run calls the writer after the steps have worked, so a FILE that fails to
        // load never reaches it.
        const auto result = steps.run ([&] (EditorSession& session) { return write (session, all, target); });

        if (result.failed())
            return Cli::fail (result.getErrorMessage());
        Cli::printLine (target.getFullPathName());
        return Cli::Exit::ok;
    }
} // namespace

int Cli::exportSysex (const Values& values)
{
    return writeMessages (values, [] (EditorSession& session, bool all, const juce::File& file) { return session.exportSysex (all, file); });
}

int Cli::sheet (const Values& values)
{
    return writeMessages (values, [] (EditorSession& session, bool all, const juce::File& file)
                          { return session.exportWith (file, [all] (const juce::File& f) { return Sheet::exportModes (all, f); }); });
}
