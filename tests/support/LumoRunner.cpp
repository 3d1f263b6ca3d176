/*
 * Runs a built program through /bin/sh and gathers its exit code, its output and the names of what
 * it made in the scratch settings folders. runProgram builds a single command line: the change of
 * folder, the environment, the mount prefix from varSwap() where there is one, then the quoted
 * program and its arguments.
 */
#include "LumoRunner.h"
#include "ScratchFolder.h"

#include <unistd.h>

namespace
{
    // Single quotes keep text literal but cannot contain one, so each quote closes the string,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty string becomes
    // '', which the shell still passes as an argument.
    juce::String shellQuoted (const juce::String& s)
    {
        return "'" + s.replace ("'", "'\\''") + "'";
    }

    /** The command that runs the rest of its line with a scratch folder (its first argument)
        mounted over /var: a mount namespace as root, a user namespace for anyone else. */
    const juce::String& varSwap()
    {
        // A static local, so the probing below happens once, on first use, and its answer holds
        // for the whole process.
        static const juce::String command = []
        {
            // The first word after the script arrives as $0, the folder to mount; the rest is
            // "$@", the command that replaces the shell.
            const juce::String bind = " /bin/sh -c 'mount --bind \"$0\" /var && exec \"$@\"'";
            for (const auto* unshare : { "unshare -m", "unshare -rm" })
            {
                // Without root, plain "unshare -m" is refused, so other users go straight to -rm,
                // which makes them root in a user namespace.
                if (geteuid() != 0 && juce::String (unshare) == "unshare -m")
                    continue;
                juce::ChildProcess probe;
                // Tries the complete line with a harmless command, so that a system which allows
                // the namespace but refuses the mount is found out too.
                const juce::String line = juce::String (unshare) + bind + " /tmp true >/dev/null 2>&1";
                if (probe.start (juce::StringArray { "/bin/sh", "-c", line }, 0) && probe.waitForProcessToFinish (10000)
                    && probe.getExitCode() == 0)
                    return juce::String (unshare) + bind;
            }
            return juce::String();
        }();
        return command;
    }

    // Names are relative to the folder's parent and so begin with the folder's own name, as in
    // "config/x". Sorting makes the result independent of the listing order.
    juce::StringArray contentOf (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getRelativePathFrom (folder.getParentDirectory()));
        names.sort (false);
        return names;
    }
} // namespace

bool commonFolderIsolated()
{
    return varSwap().isNotEmpty();
}

LumoRun runLumo (const juce::StringArray& args, const juce::File& folder, const juce::File& stateHome)
{
    return runProgram ("lumo", args, folder, stateHome);
}

LumoRun runProgram (const juce::String& program, const juce::StringArray& args, const juce::File& folder,
                    const juce::File& stateHome)
{
    const auto scratch = makeScratchFolder ("lumo-run");
    const auto home = scratch.getChildFile ("home");
    const auto config = scratch.getChildFile ("config");
    const auto var = scratch.getChildFile ("var");
    const auto runtime = scratch.getChildFile ("runtime");
    // A folder given by the caller is outside this run's scratch folder and can carry state to the
    // next run; the default goes with the scratch folder.
    const auto state = stateHome != juce::File() ? stateHome : scratch.getChildFile ("state");
    for (const auto& d : { home, config, var, runtime })
        d.createDirectory();

    // One shell command line, since ChildProcess drops empty arguments and lumo must see them.
    auto line = "cd " + shellQuoted (folder.getFullPathName()) + " && HOME=" + shellQuoted (home.getFullPathName())
                + " XDG_CONFIG_HOME=" + shellQuoted (config.getFullPathName())
                + " XDG_STATE_HOME=" + shellQuoted (state.getFullPathName())
                + " XDG_RUNTIME_DIR=" + shellQuoted (runtime.getFullPathName()) + " ";
    if (commonFolderIsolated())
        line << varSwap() << " " << shellQuoted (var.getFullPathName()) << " ";
    line << shellQuoted (juce::File (LUMO_BIN_DIR).getChildFile (program).getFullPathName());
    for (const auto& a : args)
        line << " " << shellQuoted (a);
    // The files land in `folder`, after the cd. Unlike a pipe, they cannot fill up and block the
    // program while this process waits for it to end.
    line << " >out.txt 2>err.txt";
    const juce::StringArray command { "/bin/sh", "-c", line };

    LumoRun run;
    juce::ChildProcess child;
    if (child.start (command, 0))
    {
        if (child.waitForProcessToFinish (lumoRunLimitMs()))
        {
            run.exitCode = (int) child.getExitCode();
        }
        else
        {
            child.kill();
            run.killed = true;
            ADD_FAILURE() << "lumo " << args.joinIntoString (" ") << " ran past " << lumoRunLimitMs() / 1000 << " s and was killed";
        }
    }
    run.out = folder.getChildFile ("out.txt").loadFileAsString();
    run.err = folder.getChildFile ("err.txt").loadFileAsString();
    // Must come before the scratch folder is deleted. The runtime and state folders are left out
    // of the list.
    for (const auto& d : { home, config, var })
        run.madeInSettingsFolders.addArray (contentOf (d));
    scratch.deleteRecursively();
    return run;
}
