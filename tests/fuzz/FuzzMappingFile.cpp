// Bytes as a mapping file, opened through the editor state as the "Open" command does.
//
// The editor state is created once per process, as in the program, so one instance serves every
// input: each input is opened on top of whatever the earlier ones left, which is what a user
// opening file after file does. After a success the loaded map must be usable and the device
// image must hold it; after a refusal nothing may have changed.

#include "FuzzSupport.h"

#include "app/SteloPlus.h"
#include "midi/NamingTables.h"

#include <cstring>
#include <unistd.h>

namespace
{
    juce::File scratchFile;

    struct Snapshot
    {
        juce::String modes;
        std::vector<std::uint8_t> image;
        bool operator== (const Snapshot&) const = default;
    };

    Snapshot snapshot (SteloPlus& state)
    {
        return { state.getModes().toXmlString(), { curr, curr + imageSize } };
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Fuzz::startJuce();
    fillProgramTable();
    DeviceImage::restoreInitial();
    DeviceImage::loadTemplate (0);
    SteloPlus::setRestoreSettings (false);
    scratchFile = Fuzz::scratchFolder().getChildFile ("lumo-fuzz-" + juce::String (getpid()) + ".lumo");
    std::atexit ([] { scratchFile.deleteFile(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    auto& state = *SteloPlus::singletonHolder.get();

    if (! scratchFile.replaceWithData (data, size))
        Fuzz::fail ("could not write the scratch file");

    const auto before = snapshot (state);
    const auto result = state.openFile (scratchFile);

    if (result.failed())
    {
        Fuzz::check (result.getErrorMessage().startsWith ("Could not load mapping data"), "failure text", [&] { return result.getErrorMessage(); });
        Fuzz::check (snapshot (state) == before, "state unchanged after a refusal");
    }
    else
    {
        const auto map = state.getCurrentMap();
        Fuzz::checkMap (map.getTree());
        Fuzz::check (state.getModes().indexOf (map.getTree()) == map.getCtMode().type, "loaded map in its mode's place");

        for (int id = 1; id <= CtMap::numControls; ++id)
        {
            const auto control = map.getControlById (id);
            Fuzz::check (Defa::getChan (id) == (int) control[Tags::chan], "image channel");
            Fuzz::check (Defa::getMsVal (id) == (int) control[Tags::value], "image value");
        }
    }

    Fuzz::checkModes (state.getModes());
    Fuzz::checkImage();
    return 0;
}
