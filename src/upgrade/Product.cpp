#include "Product.h"

namespace zelko
{
    namespace
    {
        // First match wins, so each longer model name sits above the shorter one it contains.
        const Product::Pattern patterns[] = {
            { "*trivo pro xs*", 130 },
            { "*trivo pro x*", 94 },
            { "*trivo?pro?g2*", 176 },
            { "*trivo?ex*g2*", 177 },
            { "*trivo pro*", 79 },
            { "*trivo ex*", 89 },
            { "*stelo?m+*", 156 },
            { "*stelo?m*", 117 },
            { "*stelo?x+*", 161 },
            { "*stelo?x*", 118 },
            { "*stelo?b+*", 170 },
            { "*stelo?air*", 186 },
            { "*stelonano*", 179 },
            { "*k?dorn*", 81 },
            { "*tactro?v*", 26 },
            { "*kevlo?3x*", 147 },
            { "*kevlo?4x*", 148 },
            { "*kevlo?5x*", 149 },
            { "*kevlo?6x*", 150 },
            { "*kevlo?8x*", 151 },
            { "*kevlo?3s?vst*", 133 },
            { "*kevlo?3s?(dv?iii)*", 133 },
            { "*kevlo?4s?vst*", 134 },
            { "*kevlo?4s?(dv?iii)*", 134 },
            { "*kevlo?5s?vst*", 135 },
            { "*kevlo?5s?(dv?iii)*", 135 },
            { "*kevlo?6s?vst*", 136 },
            { "*kevlo?6s?(dv?iii)*", 136 },
            { "*kevlo?8s?vst*", 137 },
            { "*kevlo?8s?(dv?iii)*", 137 },
            { "*kevlo?3s*", 111 },
            { "*kevlo?4s*", 112 },
            { "*kevlo?5s*", 113 },
            { "*kevlo?6s*", 114 },
            { "*kevlo?8s*", 126 },
            { "*kevlo?3?nano*", 141 },
            { "*kevlo?4?nano*", 142 },
            { "*kevlo?5?nano*", 143 },
            { "*kevlo?6?nano*", 144 },
            { "*kevlo?8?nano*", 145 },
            { "*kev?lo?3*", 101 },
            { "*kev?lo?4*", 102 },
            { "*kev?lo?5*", 103 },
            { "*kev?lo?6*", 104 },
            { "*kev?lo?8*", 125 },
        };

        using RequestForm = Product::RequestForm;

        // Every fact about a product number, in one place: recognition, the upgrade-mode request,
        // the erase code, the catalogue and the firmware file names all read this.
        const Product::Info table[] = {
            { 26, "Tactro", 85, 0x70, RequestForm::eightBytes, "firmware.xml", "*tactro?v*", nullptr },
            { 79, "TrivoPro", 79, 0x70, RequestForm::nineBytes, "firmware.xml", "*trivo_pro_ex_*", nullptr },
            { 81, "K-Dorn", 85, 0x70, RequestForm::eightBytes, "firmware.xml", "*k_dorn_*", nullptr },
            { 89, "TrivoEx", 79, 0x70, RequestForm::nineBytes, "firmware.xml", "*trivo_pro_ex_*", nullptr },
            { 94, "TrivoPro X", 94, 0x71, RequestForm::nineBytes, "firmware-special.xml", "*trivo_pro_x_*", nullptr },
            { 101, "Kevlo 3", 101, 0x70, RequestForm::nineThenEight, "firmware.xml", "*", nullptr },
            { 102, "Kevlo 4", 102, 0x70, RequestForm::nineThenEight, "firmware.xml", "*", nullptr },
            { 103, "Kevlo 5", 103, 0x70, RequestForm::nineThenEight, "firmware.xml", "*", nullptr },
            { 104, "Kevlo 6", 104, 0x70, RequestForm::nineThenEight, "firmware.xml", "*", nullptr },
            { 110, "Kevlo S", 110, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { 111, "Kevlo 3S", 110, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { 112, "Kevlo 4S", 110, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { 113, "Kevlo 5S", 110, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { 114, "Kevlo 6S", 110, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { 117, "Stelo M", 117, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_m_*", nullptr },
            { 118, "Stelo X", 118, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_x_*", nullptr },
            { 125, "Kevlo 8", 125, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { 126, "Kevlo 8S", 110, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { 130, "TrivoPro XS", 130, 0x71, RequestForm::nineBytes, "firmware-special.xml", "*trivo_pro_xs_*", nullptr },
            { 133, "Kevlo 3S (Drivon III)", 133, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*", nullptr },
            { 134, "Kevlo 4S (Drivon III)", 134, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*", nullptr },
            { 135, "Kevlo 5S (Drivon III)", 135, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*", nullptr },
            { 136, "Kevlo 6S (Drivon III)", 136, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*", nullptr },
            { 137, "Kevlo 8S (Drivon III)", 137, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*", nullptr },
            { 141, "Kevlo 3 Nano", 141, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { 142, "Kevlo 4 Nano", 142, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { 143, "Kevlo 5 Nano", 143, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { 144, "Kevlo 6 Nano", 144, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { 145, "Kevlo 8 Nano", 145, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { 147, "Kevlo 3X", 147, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo_*x_*", nullptr },
            { 148, "Kevlo 4X", 148, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo_*x_*", nullptr },
            { 149, "Kevlo 5X", 149, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo_*x_*", nullptr },
            { 150, "Kevlo 6X", 150, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo_*x_*", nullptr },
            { 151, "Kevlo 8X", 151, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo_*x_*", nullptr },
            { 156, "Stelo M+", 156, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_m+_*", nullptr },
            { 161, "Stelo X+", 161, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_x+_*", nullptr },
            { 170, "Stelo B+", 170, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { 176, "TrivoPro G2", 176, 0x70, RequestForm::nineBytes, "firmware.xml", "*trivoprog2_trivoexg2_*", nullptr },
            { 177, "TrivoEx G2", 176, 0x70, RequestForm::nineBytes, "firmware.xml", "*trivoprog2_trivoexg2_*", nullptr },
            { 179, "SteloNano", 179, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_nano_*", nullptr },
            { 182, nullptr, 182, 0x71, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { 183, nullptr, 183, 0x71, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { 186, "Stelo Air", 186, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_air_*", nullptr },
        };
        // Windows' MIDI service (WinMM) keeps 31 characters of a port name.
        constexpr int cutPortNameLength = 31;

        int lettersAndDigits (const char* from, const char* to)
        {
            int n = 0;
            for (; from != to && *from != 0; ++from)
                n += juce::CharacterFunctions::isLetterOrDigit (*from) ? 1 : 0;
            return n;
        }

        /** How many of the pattern's letters and digits a name that was cut off matches, if some
            ending would make it match the whole pattern; -1 when none could. Blanks and other
            separators are no evidence of a model. */
        int charactersMatchedBeforeCut (const juce::String& name, const char* wildcard)
        {
            const char* p = wildcard;
            const char* star = nullptr;
            int i = 0, afterStar = 0;
            while (i < name.length())
            {
                if (*p == '*')
                {
                    star = p++;
                    afterStar = i;
                }
                else if (*p != 0 && (*p == '?' || (juce::juce_wchar) (unsigned char) *p == name[i]))
                {
                    ++p;
                    ++i;
                }
                else if (star != nullptr)
                {
                    p = star + 1;
                    i = ++afterStar;
                }
                else
                {
                    return -1;
                }
            }
            // The rest of the pattern is left to the part that was cut off.
            return lettersAndDigits (wildcard, p);
        }
    } // namespace

    std::span<const Product::Pattern> Product::getPatterns()
    {
        return patterns;
    }

    int Product::fromDeviceName (const juce::String& deviceName)
    {
        const auto name = deviceName.toLowerCase().trim();

        for (const auto& p : patterns)
        {
            if (! name.matchesWildcard (p.wildcard, true))
                continue;

            // A name of exactly the cut length may have lost the end of a longer model's name
            // ("... Kevlo 3S (DV III" is no plain Kevlo 3S): a pattern tried earlier wins when
            // the name matches more of its letters and digits than the whole match has.
            if (deviceName.length() == cutPortNameLength)
                for (const auto* q = patterns; q != &p; ++q)
                    if (charactersMatchedBeforeCut (name, q->wildcard) > lettersAndDigits (p.wildcard, nullptr))
                        return q->pid;

            return p.pid;
        }

        return Unknown;
    }

    std::span<const Product::Info> Product::getTable()
    {
        return table;
    }

    Product::Info Product::infoFor (int pid)
    {
        for (const auto& info : table)
            if (info.pid == pid)
                return info;
        return { pid, nullptr, pid, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr };
    }

    juce::String Product::getName (int pid)
    {
        const auto* name = infoFor (pid).name;
        return name != nullptr ? name : "Unknown";
    }

    bool Product::isFirmwareName (const juce::String& name, int pid)
    {
        const auto info = infoFor (pid);
        auto matchesAny = [&name] (const char* wildcards)
        {
            for (const auto& w : juce::StringArray::fromTokens (wildcards, "|", {}))
                if (name.matchesWildcard (w, true))
                    return true;
            return false;
        };
        return matchesAny (info.firmwareNames) && (info.notFirmwareNames == nullptr || ! matchesAny (info.notFirmwareNames));
    }

    bool Product::validPID (int pid)
    {
        return pid != Unknown;
    }
} // namespace zelko
