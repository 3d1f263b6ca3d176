// Bytes as the settings file, then a start and a quit of the editor state.
//
// The first byte says how the rest becomes the file, so that the fuzzer reaches past the
// compression as well as into it:
//   0: the rest is the file as it is on disk;
//   1: the rest is the uncompressed property stream, compressed and framed as the store does;
//   2: the rest is the text of the "modes" value, stored as the program itself would.
// Whatever the file holds, the start must give seven usable maps, and the quit must write a
// file that the next start reads back to the same maps.

#include "FuzzSupport.h"

#include "app/Settings.h"
#include "app/SteloPlus.h"

#include <unistd.h>

namespace
{
    juce::File folder, commonFile;

    void writeFramed (const std::uint8_t* data, size_t size)
    {
        // What PropertiesFile writes for storeAsCompressedBinary: a magic number, then gzip.
        juce::FileOutputStream out (commonFile);
        out.setPosition (0);
        out.truncate();
        out.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
        juce::GZIPCompressorOutputStream zipped (out, 2);
        zipped.write (data, size);
    }

    void writeModesText (const std::uint8_t* data, size_t size)
    {
        commonFile.deleteFile();
        juce::PropertiesFile props (commonFile, Settings::storageOptions());
        props.setValue ("modes", juce::String::fromUTF8 ((const char*) data, (int) size));
        props.saveIfNeeded();
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Fuzz::startJuce();
    folder = Fuzz::scratchFolder().getChildFile ("lumo-fuzz-settings-" + juce::String (getpid()));
    folder.deleteRecursively();
    folder.getChildFile ("common").createDirectory();
    commonFile = folder.getChildFile ("common/KDorn.conf");
    SteloPlus::setSettingsFolder (folder);
    std::atexit ([] { folder.deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    switch (data[0] % 3)
    {
        case 0:  commonFile.replaceWithData (data + 1, size - 1); break;
        case 1:  writeFramed (data + 1, size - 1); break;
        default: writeModesText (data + 1, size - 1); break;
    }

    juce::String first;
    {
        SteloPlus state;
        Fuzz::checkModes (state.getModes());
        Fuzz::check (state.getCurrentMap().getTree() == state.getModes().getChild (state.getCurrentCtMode().type), "current map");
        first = state.getModes().toXmlString();
    }
    {
        SteloPlus state;
        Fuzz::check (state.getModes().toXmlString() == first, "maps survive a quit and a start", [&] { return first; });
    }
    return 0;
}
