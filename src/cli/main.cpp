// lumo: the K-Dorn Lumo core from the command line.

#include "Commands.h"

#include "devices/VirtualDevices.h"
#include "ports/MidiPorts.h"

#include <LumoBuildConfig.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    const char* usageText =
        "usage: lumo [--virtual-devices] [--virtual-fault KIND] [--midi-trace FILE] COMMAND [ARGS]\n"
        "\n"
        "commands:\n"
        "  ports                                  list MIDI ports: OUT|IN, tab, name [, tab, editor] [, tab, pid, tab, product]\n"
        "  message [FILE.lumo] [--mode NAME|NUMBER] [--toggle] [--slave]\n"
        "                                         print the 40-byte mapping message as hex\n"
        "  send [FILE.lumo] [--mode M] [--toggle] [--slave] --port NAME\n"
        "                                         send the mapping message to an output port\n"
        "  send --all [FILE.lumo] --port NAME     send all seven modes, the current one last\n"
        "  send FILE.syx --port NAME              send a SysEx file's mapping messages\n"
        "  export [FILE.lumo|FILE.syx] [--all] --output FILE.syx\n"
        "                                         write the current mode's (or all modes') messages as a SysEx file\n"
        "  sheet [FILE.lumo|FILE.syx] [--all] --output FILE.svg|FILE.png\n"
        "                                         an A4 sheet of the current mode's (or all modes') buttons\n"
        "  identify NAME                          product number and name for a MIDI port name\n"
        "  firmware list --pid N [--firmware-server URL]\n"
        "                                         firmware versions of a product on the server\n"
        "  firmware download --pid N [--version V] [--output FILE] [--firmware-server URL]\n"
        "                                         save the highest (or the named) version, print its path\n"
        "  firmware flash IMAGE --port NAME [--pid N] [--force]\n"
        "                                         write a firmware image through the boot loader\n"
        "  firmware history                       the upgrade attempts, oldest first\n"
        "\n"
        "global options:\n"
        "  --virtual-devices    use emulated devices on an in-process MIDI bus instead of the system's ports\n"
        "  --virtual-fault KIND make the emulated boot loader misbehave (silent-connect, silent-erase,\n"
        "                       silent-block:N, restart-needed, silent-reset, vanish-block:N, late:MS,\n"
        "                       no-return)\n"
        "  --midi-trace FILE    record every MIDI message sent or received in FILE\n"
        "  --help, --version\n"
        "\n"
        "exit status: 0 success, 1 failure (the reason is the last line on stderr), 2 usage error\n";

    struct CommandEntry
    {
        const char* name;
        int (*run) (Cli::Args&);
    };

    const CommandEntry commands[] = {
        { "ports", Cli::ports },
        { "message", Cli::message },
        { "send", Cli::send },
        { "identify", Cli::identify },
        { "export", Cli::exportSysex },
        { "sheet", Cli::sheet },
        { "firmware", Cli::firmware },
    };

    int usageError (const juce::String& text)
    {
        std::cerr << "lumo: " << text.toStdString() << "\n\n" << usageText;
        return Cli::Exit::usage;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    bool virtualDevices = false;
    juce::String fault, traceFile;

    int i = 0;
    for (; i < args.size() && args[i].startsWith ("--"); ++i)
    {
        const auto& a = args[i];
        if (a == "--help")
        {
            std::cout << usageText;
            return Cli::Exit::ok;
        }
        if (a == "--version")
        {
            std::cout << "lumo " << LumoBuild::version << std::endl;
            return Cli::Exit::ok;
        }
        if (a == "--virtual-devices")
            virtualDevices = true;
        else if ((a == "--midi-trace" || a == "--virtual-fault") && i + 1 < args.size())
            (a == "--midi-trace" ? traceFile : fault) = args[++i];
        else
            return usageError ("unknown or incomplete option " + a);
    }

    if (i >= args.size())
        return usageError ("no command given");

    const auto name = args[i];
    args.removeRange (0, i + 1);

    for (const auto& command : commands)
    {
        if (name != command.name)
            continue;

        juce::ScopedJuceInitialiser_GUI juce;

        if (fault.isNotEmpty() && ! virtualDevices)
            return usageError ("--virtual-fault needs --virtual-devices");
        if (virtualDevices)
        {
            const auto installed = VirtualDevices::install (fault);
            if (installed.failed())
                return usageError (installed.getErrorMessage());
        }
        if (traceFile.isNotEmpty())
            MidiPorts::setTraceFile (juce::File::getCurrentWorkingDirectory().getChildFile (traceFile));

        try
        {
            Cli::Args commandArgs (args);
            const int status = command.run (commandArgs);
            VirtualDevices::uninstall();
            return status;
        }
        catch (const Cli::UsageError& e)
        {
            VirtualDevices::uninstall();
            return usageError (e.what());
        }
    }
    return usageError ("unknown command " + name);
}
