// The Windows half of LumoRunner.h: lumo.exe started with CreateProcess, its stdout and stderr
// in files of their own (JUCE's ChildProcess merges them).
#include "support/LumoRunner.h"
#include "support/ScratchFolder.h"

#include <windows.h>

#include <string>


namespace
{
    /** One argument quoted as CommandLineToArgvW reads it back: empty arguments survive, and
        backslashes count only before a quote. */
    juce::String quotedArgument (const juce::String& arg)
    {
        juce::String out ("\"");
        int backslashes = 0;
        for (auto c : arg)
        {
            if (c == '\\')
            {
                // Backslashes are held back until the next character shows whether they stand
                // before a quote.
                ++backslashes;
                continue;
            }
            // Before a quote the held backslashes are doubled and one more escapes the quote
            // itself: `a\"b` has one, so 1 * 2 + 1 = 3 are written before the quote. Before other
            // characters they go out unchanged.
            if (c == '"')
                out << juce::String::repeatedString ("\\", backslashes * 2 + 1) << "\"";
            else
                out << juce::String::repeatedString ("\\", backslashes) << juce::String::charToString (c);
            backslashes = 0;
        }
        // Trailing backslashes come before the closing quote, so they are doubled as well:
        // `C:\dir\` becomes `"C:\dir\\"`. Undoubled, the last one would escape the closing quote
        // and the next argument would run into this one.
        return out + juce::String::repeatedString ("\\", backslashes * 2) + "\"";
    }

    HANDLE inheritableFile (const juce::File& file, DWORD access, DWORD creation)
    {
        // The TRUE makes the handle inheritable; without it the child could not use the handle as
        // a standard stream.
        SECURITY_ATTRIBUTES inherit { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
        return CreateFileW (file.getFullPathName().toWideCharPointer(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    /** The settings folders of this Windows (the prefix's own under Wine): %APPDATA% and
        %ProgramData%, each with the maker's folder in it. */
    juce::Array<juce::File> settingsFolders()
    {
        return { juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("ZelkoAudio"),
                 juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile ("ZelkoAudio") };
    }

    juce::StringArray contentOf (const juce::File& folder)
    {
        // The paths are full and recursive, so lists taken before and after a run can be compared
        // by name. A missing folder gives an empty list.
        juce::StringArray names;
        if (folder.isDirectory())
            for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
                names.add (f.getFullPathName());
        return names;
    }
} // namespace

bool commonFolderIsolated()
{
    // lumo.exe runs in the test run's own Wine prefix, whose settings folders are watched
    // (madeInSettingsFolders) rather than swapped.
    return true;
}

LumoRun runLumo (const juce::StringArray& args, const juce::File& folder, const juce::File& stateHome)
{
    return runProgram ("lumo", args, folder, stateHome);
}

namespace
{
    /** An environment variable set for the children started while it lives. */
    struct ScopedVariable
    {
        // The change applies to this whole process, and a child sees it because `CreateProcessW`
        // gets no environment block of its own. An empty File leaves the variable alone, and `set`
        // stays false so the destructor does too.
        ScopedVariable (const wchar_t* n, const juce::File& value) : name (n)
        {
            if (value == juce::File())
                return;
            wchar_t old[32768];
            const auto length = GetEnvironmentVariableW (name, old, 32768);
            // The call returns 0 for an unset or empty variable and the needed size when the
            // buffer is too small; only lengths in between mean `old` was filled.
            had = length > 0 && length < 32768;
            if (had)
                previous = old;
            set = SetEnvironmentVariableW (name, value.getFullPathName().toWideCharPointer()) != 0;
        }

        ~ScopedVariable()
        {
            // A null value deletes the variable, which is how one that had no earlier value is put
            // back.
            if (set)
                SetEnvironmentVariableW (name, had ? previous.c_str() : nullptr);
        }

        const wchar_t* name;
        std::wstring previous;
        bool had = false, set = false;
    };
} // namespace

LumoRun runProgram (const juce::String& program, const juce::StringArray& args, const juce::File& folder,
                    const juce::File& stateHome)
{
    // The upgrade history lives under %LOCALAPPDATA%.
    const ScopedVariable state (L"LOCALAPPDATA", stateHome);
    // Taken before the child starts, so that files left by earlier runs are not blamed on this
    // one.
    juce::StringArray before;
    for (const auto& d : settingsFolders())
        before.addArray (contentOf (d));

    const auto exe = juce::File (LUMO_BIN_DIR).getChildFile (program + ".exe");
    // No application name is passed to `CreateProcessW`, so the program is found from the first
    // item of this line; quoting keeps a path with spaces in one piece.
    auto line = quotedArgument (exe.getFullPathName());
    for (const auto& a : args)
        line << " " << quotedArgument (a);

    const auto outFile = folder.getChildFile ("out.txt");
    const auto errFile = folder.getChildFile ("err.txt");
    LumoRun run;
    HANDLE out = inheritableFile (outFile, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritableFile (errFile, GENERIC_WRITE, CREATE_ALWAYS);
    // Reading from NUL gives end of file at once, so a program that reads its input does not wait
    // for a keyboard.
    HANDLE in = inheritableFile (juce::File ("NUL"), GENERIC_READ, OPEN_EXISTING);

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process {};

    // `CreateProcessW` may write into the command line it is given, so it needs a buffer of its
    // own that can be changed.
    std::wstring command (line.toWideCharPointer());
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE
        && CreateProcessW (nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                           folder.getFullPathName().toWideCharPointer(), &startup, &process))
    {
        // The exit code is read only once the process has ended; before that Windows would report
        // STILL_ACTIVE (259).
        if (WaitForSingleObject (process.hProcess, (DWORD) lumoRunLimitMs()) == WAIT_OBJECT_0)
        {
            DWORD code = 0;
            GetExitCodeProcess (process.hProcess, &code);
            run.exitCode = (int) code;
        }
        else
        {
            // Termination only begins with this call. The wait lets the process go, and with it
            // its hold on the output files, before they are read below.
            TerminateProcess (process.hProcess, 255);
            WaitForSingleObject (process.hProcess, 5000);
            run.killed = true;
            ADD_FAILURE() << program << " " << args.joinIntoString (" ") << " ran past " << lumoRunLimitMs() / 1000 << " s and was killed";
        }
        CloseHandle (process.hThread);
        CloseHandle (process.hProcess);
    }
    // Reached on each path, also when a file did not open or the process did not start, hence the
    // check of each handle.
    for (auto h : { out, err, in })
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle (h);

    // Windows programs write CR LF; the tests compare lines.
    run.out = outFile.loadFileAsString().replace ("\r\n", "\n");
    run.err = errFile.loadFileAsString().replace ("\r\n", "\n");
    // Only names that are new since the first listing are reported; a file that was merely changed
    // or removed does not show up here.
    for (const auto& d : settingsFolders())
        for (const auto& name : contentOf (d))
            if (! before.contains (name))
                run.madeInSettingsFolders.add (name);
    return run;
}
