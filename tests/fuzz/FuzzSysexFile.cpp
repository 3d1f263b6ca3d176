// Bytes as a SysEx file, imported as "Import SysEx File" does.
//
// A refusal takes nothing. Whatever is taken must leave usable maps and an image that is a
// mapping message, and the editor must then send, for the last message's mode, that message.

#include "FuzzSupport.h"

#include "app/MappingEditor.h"
#include "app/SysexFile.h"
#include "midi/NamingTables.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Fuzz::startJuce();
    fillProgramTable();
    DeviceImage::restoreInitial();
    SteloPlus::setRestoreSettings (false);
    MappingEditor::resetAndStabilize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    std::vector<MappingMessage> messages;
    const auto result = SysexFile::parse (data, size, messages);
    if (result.failed())
    {
        Fuzz::check (messages.empty(), "nothing taken from a refused file");
        return 0;
    }

    Fuzz::check (! messages.empty() && messages.size() * 40 == size, "every byte in a message");
    MappingEditor::takeMessages (messages);
    Fuzz::checkModes (SteloPlus::singletonHolder.get()->getModes());
    Fuzz::checkImage();

    const auto& last = messages.back();
    Fuzz::check (MappingEditor::messageFor (last[ImageOffset::modeNumber]) == last, "the last message is what is sent");
    for (const auto& m : MappingEditor::messagesToSend (true))
        Fuzz::check (Messages::checkMapping (m.data(), (int) m.size()).wasOk(), "every mode sends a valid message");
    return 0;
}
