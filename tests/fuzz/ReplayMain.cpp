// Runs a fuzz target without libFuzzer: every file in the folders named on the command line,
// once each and in name order. The normal suite replays the seed corpus and every input that
// once broke a target (regressions/<target>/) through the very code the fuzzer runs.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);

    int count = 0;
    for (int i = 1; i < argc; ++i)
    {
        auto files = juce::File (argv[i]).findChildFiles (juce::File::findFiles, false);
        files.sort();
        for (const auto& f : files)
        {
            juce::MemoryBlock data;
            if (! f.loadFileAsData (data))
                return 1;
            std::printf ("%s\n", f.getFullPathName().toRawUTF8());
            std::fflush (stdout);
            LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
            ++count;
        }
    }
    std::printf ("%d inputs\n", count);
    return count > 0 ? 0 : 1;
}
