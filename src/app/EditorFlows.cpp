/*
 * Carries mapping messages between files, MappingEditor and the SteloPlus state: an import is read
 * whole before MappingEditor takes it, an export asks MappingEditor for its messages, and the
 * unsent checks compare those same messages with the last ones sent.
 */
#include "EditorFlows.h"

#include "MappingEditor.h"
#include "SysexFile.h"

namespace EditorFlows
{
    bool isSysexFile (const juce::File& file)
    {
        return file.hasFileExtension ("syx");
    }

    juce::Result importSysex (const juce::File& file, std::vector<MappingMessage>* messages)
    {
        // A local vector, so that a failed read leaves the maps and the caller's messages as they
        // were.
        std::vector<MappingMessage> read;
        if (const auto result = SysexFile::read (file, read); result.failed())
            return result;
        MappingEditor::takeMessages (read);
        if (messages != nullptr)
            *messages = std::move (read);
        return juce::Result::ok();
    }

    juce::Result openFile (const juce::File& file, std::vector<MappingMessage>* sysexMessages)
    {
        return isSysexFile (file) ? importSysex (file, sysexMessages) : MappingEditor::loadFile (file);
    }

    juce::Result exportSysex (bool allModes, const juce::File& file)
    {
        return SysexFile::write (MappingEditor::messagesToSend (allModes), file);
    }

    juce::File withDefaultExtension (const juce::File& file, const juce::String& extension)
    {
        // A dot anywhere counts as an extension: "live.2" stays as typed, while "live" with "syx"
        // becomes "live.syx".
        return file.getFileName().containsChar ('.') ? file : file.withFileExtension (extension);
    }

    juce::File startFolder (const SteloPlus* state)
    {
        const auto folder = state != nullptr ? state->getLastFolder() : juce::File();
        return folder.isDirectory() ? folder : juce::File();
    }

    bool isUnsent (const SteloPlus& state, CtMode mode)
    {
        // messageFor builds on the current image, so a change to a byte it does not take from a
        // mode's map can mark other modes unsent too.
        const auto port = state.getCurrentOutputDevice();
        return port.isNotEmpty() && state.getLastSent (port, mode) != MappingEditor::messageFor (mode);
    }

    juce::StringArray unsentModes (const SteloPlus& state)
    {
        juce::StringArray names;
        for (int m = 0; m < CtMode::count; ++m)
            if (isUnsent (state, m))
                names.add (CtMode::nameForType (m));
        return names;
    }
} // namespace EditorFlows
