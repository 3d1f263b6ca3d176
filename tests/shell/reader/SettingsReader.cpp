// Prints the maps stored in a settings folder (the "modes" XML), read the way the editor reads
// them, so the real-window test checks what a quit wrote without knowing the file format.
//   lumo_settings_reader DIR

#include "app/Settings.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: lumo_settings_reader DIR\n";
        return 2;
    }

    Settings settings (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto* props = settings.getCommonSettings (true);
    const auto modes = props != nullptr ? props->getValue ("modes") : juce::String();
    if (modes.isEmpty())
    {
        std::cerr << "no maps stored under " << argv[1] << "\n";
        return 1;
    }
    std::cout << modes << std::endl;
    return 0;
}
