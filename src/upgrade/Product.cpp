#include "Product.h"

#include "ports/PortNames.h"

namespace zelko
{
    namespace
    {
        // First match wins, so each longer model name sits above the shorter one it contains.
        const Product::Pattern patterns[] = {
            { "*trivo pro xs*", Product::TrivoProXS },
            { "*trivo pro x*", Product::TrivoProX },
            { "*trivo?pro?g2*", Product::TrivoProG2 },
            { "*trivo?ex*g2*", Product::TrivoExG2 },
            { "*trivo pro*", Product::TrivoPro },
            { "*trivo ex*", Product::TrivoEx },
            { "*stelo?m+*", Product::SteloMPlus },
            { "*stelo?m*", Product::SteloM },
            { "*stelo?x+*", Product::SteloXPlus },
            { "*stelo?x*", Product::SteloX },
            { "*stelo?b+*", Product::SteloBPlus },
            { "*stelo?air*", Product::SteloAir },
            { "*stelonano*", Product::SteloNano },
            { PortNames::kdornProduct, Product::KDorn },
            { "*tactro?v*", Product::Tactro },
            { "*kevlo?3x*", Product::Kevlo3X },
            { "*kevlo?4x*", Product::Kevlo4X },
            { "*kevlo?5x*", Product::Kevlo5X },
            { "*kevlo?6x*", Product::Kevlo6X },
            { "*kevlo?8x*", Product::Kevlo8X },
            { "*kevlo?3s?vst*", Product::Kevlo3SDrivon },
            { "*kevlo?3s?(dv?iii)*", Product::Kevlo3SDrivon },
            { "*kevlo?4s?vst*", Product::Kevlo4SDrivon },
            { "*kevlo?4s?(dv?iii)*", Product::Kevlo4SDrivon },
            { "*kevlo?5s?vst*", Product::Kevlo5SDrivon },
            { "*kevlo?5s?(dv?iii)*", Product::Kevlo5SDrivon },
            { "*kevlo?6s?vst*", Product::Kevlo6SDrivon },
            { "*kevlo?6s?(dv?iii)*", Product::Kevlo6SDrivon },
            { "*kevlo?8s?vst*", Product::Kevlo8SDrivon },
            { "*kevlo?8s?(dv?iii)*", Product::Kevlo8SDrivon },
            { "*kevlo?3s*", Product::Kevlo3S },
            { "*kevlo?4s*", Product::Kevlo4S },
            { "*kevlo?5s*", Product::Kevlo5S },
            { "*kevlo?6s*", Product::Kevlo6S },
            { "*kevlo?8s*", Product::Kevlo8S },
            { "*kevlo?3?nano*", Product::Kevlo3Nano },
            { "*kevlo?4?nano*", Product::Kevlo4Nano },
            { "*kevlo?5?nano*", Product::Kevlo5Nano },
            { "*kevlo?6?nano*", Product::Kevlo6Nano },
            { "*kevlo?8?nano*", Product::Kevlo8Nano },
            { "*kev?lo?3*", Product::Kevlo3 },
            { "*kev?lo?4*", Product::Kevlo4 },
            { "*kev?lo?5*", Product::Kevlo5 },
            { "*kev?lo?6*", Product::Kevlo6 },
            { "*kev?lo?8*", Product::Kevlo8 },
        };

        using RequestForm = Product::RequestForm;

        // Every fact about a product number, in one place: recognition, the upgrade-mode request,
        // the erase code, the catalogue and the firmware file names all read this.
        const Product::Info table[] = {
            { Product::Tactro, "Tactro", 85, 0x70, RequestForm::eightBytes, "firmware.xml", "*tactro?v*", nullptr },
            { Product::TrivoPro, "TrivoPro", Product::TrivoPro, 0x70, RequestForm::nineBytes, "firmware.xml", "*trivo_pro_ex_*", nullptr },
            { Product::KDorn, "K-Dorn", 85, 0x70, RequestForm::eightBytes, "firmware.xml", "*k_dorn_*", nullptr },
            { Product::TrivoEx, "TrivoEx", Product::TrivoPro, 0x70, RequestForm::nineBytes, "firmware.xml", "*trivo_pro_ex_*", nullptr },
            { Product::TrivoProX, "TrivoPro X", Product::TrivoProX, 0x71, RequestForm::nineBytes, "firmware-special.xml", "*trivo_pro_x_*", nullptr },
            { Product::Kevlo3, "Kevlo 3", Product::Kevlo3, 0x70, RequestForm::nineThenEight, "firmware.xml", "*", nullptr },
            { Product::Kevlo4, "Kevlo 4", Product::Kevlo4, 0x70, RequestForm::nineThenEight, "firmware.xml", "*", nullptr },
            { Product::Kevlo5, "Kevlo 5", Product::Kevlo5, 0x70, RequestForm::nineThenEight, "firmware.xml", "*", nullptr },
            { Product::Kevlo6, "Kevlo 6", Product::Kevlo6, 0x70, RequestForm::nineThenEight, "firmware.xml", "*", nullptr },
            { Product::KevloS, "Kevlo S", Product::KevloS, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { Product::Kevlo3S, "Kevlo 3S", Product::KevloS, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { Product::Kevlo4S, "Kevlo 4S", Product::KevloS, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { Product::Kevlo5S, "Kevlo 5S", Product::KevloS, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { Product::Kevlo6S, "Kevlo 6S", Product::KevloS, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { Product::SteloM, "Stelo M", Product::SteloM, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_m_*", nullptr },
            { Product::SteloX, "Stelo X", Product::SteloX, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_x_*", nullptr },
            { Product::Kevlo8, "Kevlo 8", Product::Kevlo8, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { Product::Kevlo8S, "Kevlo 8S", Product::KevloS, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?*", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*" },
            { Product::TrivoProXS, "TrivoPro XS", Product::TrivoProXS, 0x71, RequestForm::nineBytes, "firmware-special.xml", "*trivo_pro_xs_*", nullptr },
            { Product::Kevlo3SDrivon, "Kevlo 3S (Drivon III)", Product::Kevlo3SDrivon, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*", nullptr },
            { Product::Kevlo4SDrivon, "Kevlo 4S (Drivon III)", Product::Kevlo4SDrivon, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*", nullptr },
            { Product::Kevlo5SDrivon, "Kevlo 5S (Drivon III)", Product::Kevlo5SDrivon, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*", nullptr },
            { Product::Kevlo6SDrivon, "Kevlo 6S (Drivon III)", Product::Kevlo6SDrivon, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*", nullptr },
            { Product::Kevlo8SDrivon, "Kevlo 8S (Drivon III)", Product::Kevlo8SDrivon, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo??s?vst?*|*kevlo??s?drivon?iii?*", nullptr },
            { Product::Kevlo3Nano, "Kevlo 3 Nano", Product::Kevlo3Nano, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { Product::Kevlo4Nano, "Kevlo 4 Nano", Product::Kevlo4Nano, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { Product::Kevlo5Nano, "Kevlo 5 Nano", Product::Kevlo5Nano, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { Product::Kevlo6Nano, "Kevlo 6 Nano", Product::Kevlo6Nano, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { Product::Kevlo8Nano, "Kevlo 8 Nano", Product::Kevlo8Nano, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { Product::Kevlo3X, "Kevlo 3X", Product::Kevlo3X, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo_*x_*", nullptr },
            { Product::Kevlo4X, "Kevlo 4X", Product::Kevlo4X, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo_*x_*", nullptr },
            { Product::Kevlo5X, "Kevlo 5X", Product::Kevlo5X, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo_*x_*", nullptr },
            { Product::Kevlo6X, "Kevlo 6X", Product::Kevlo6X, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo_*x_*", nullptr },
            { Product::Kevlo8X, "Kevlo 8X", Product::Kevlo8X, 0x70, RequestForm::nineBytes, "firmware.xml", "*kevlo_*x_*", nullptr },
            { Product::SteloMPlus, "Stelo M+", Product::SteloMPlus, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_m+_*", nullptr },
            { Product::SteloXPlus, "Stelo X+", Product::SteloXPlus, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_x+_*", nullptr },
            { Product::SteloBPlus, "Stelo B+", Product::SteloBPlus, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { Product::TrivoProG2, "TrivoPro G2", Product::TrivoProG2, 0x70, RequestForm::nineBytes, "firmware.xml", "*trivoprog2_trivoexg2_*", nullptr },
            { Product::TrivoExG2, "TrivoEx G2", Product::TrivoProG2, 0x70, RequestForm::nineBytes, "firmware.xml", "*trivoprog2_trivoexg2_*", nullptr },
            { Product::SteloNano, "SteloNano", Product::SteloNano, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_nano_*", nullptr },
            { 182, nullptr, 182, 0x71, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { 183, nullptr, 183, 0x71, RequestForm::nineBytes, "firmware.xml", "*", nullptr },
            { Product::SteloAir, "Stelo Air", Product::SteloAir, 0x70, RequestForm::nineBytes, "firmware.xml", "*stelo_air_*", nullptr },
        };
        // Windows' MIDI service (WinMM) keeps 31 characters of a port name.
        constexpr int cutPortNameLength = 31;

        // Counts up to `to` or to the end of the string, whichever comes first; a null `to` is
        // never reached and so means the whole pattern. Wildcards, blanks and brackets do not
        // count: "*kevlo?3s*" gives 7 and "*kevlo?3s?(dv?iii)*" gives 12.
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
            // p walks the pattern and i the name. star holds the last '*' passed and afterStar the
            // place in the name where its run ends, so a mismatch can be retried with the star
            // taking one character more.
            const char* p = wildcard;
            const char* star = nullptr;
            int i = 0, afterStar = 0;
            // Stops once the name is used up, wherever p then stands. A whole match would refuse a
            // pattern with text left over; here that text may be what the cut removed.
            while (i < name.length())
            {
                // Tested before the plain comparison, so that a '*' in the pattern is a wildcard
                // even where the name holds a '*' too.
                if (*p == '*')
                {
                    // The star takes nothing at first: i stays, and the text behind the star is
                    // tried right here.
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
                    // Gives the star one more character and starts the text behind it again. With
                    // "*kevlo?3s*" and "kevlo kevlo 3s", the first try fails at the second "k";
                    // afterStar then climbs from 0 to 6, where the rest fits. As afterStar only
                    // grows, the loop must end.
                    p = star + 1;
                    i = ++afterStar;
                }
                else
                {
                    // Needs a pattern that has shown no '*' so far. The patterns listed above all
                    // begin with one, so for them a name that fits nowhere gives 0 instead, which
                    // never beats a whole match.
                    return -1;
                }
            }
            // The rest of the pattern is left to the part that was cut off.
            return lettersAndDigits (wildcard, p);
        }
    } // namespace

    // A view of the array itself, with nothing copied; it stays valid for as long as the program
    // runs.
    std::span<const Product::Pattern> Product::getPatterns()
    {
        return patterns;
    }

    // The first pattern to match the whole name decides, unless the name is exactly 31 characters
    // long and an earlier pattern has more evidence. A name cut to end in "Kevlo 3S (DV III"
    // matches "*kevlo?3s*" with 7 letters and digits, but "*kevlo?3s?(dv?iii)*" lacks only the
    // bracket and has 12, so Kevlo3SDrivon is returned. Cut to end in "Kevlo 3S (", it has 7
    // against 7, and the tie stays with Kevlo3S.
    int Product::fromDeviceName (const juce::String& deviceName)
    {
        // Lower case is needed by charactersMatchedBeforeCut, which compares exactly with the
        // lower-case patterns. The length test below uses the untouched deviceName, because
        // trimming a blank at the cut would make the name look shorter than 31.
        const auto name = deviceName.toLowerCase().trim();

        // p has to stay a reference into the array: the inner loop runs from the first pattern up
        // to p's address.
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

        // A cut name gets its second look only after some pattern has matched it whole, so one
        // that ends in "... Kevl" comes out here as Unknown.
        return Unknown;
    }

    // A lasting view, as with getPatterns. The entries for 182 and 183 have a null name, which a
    // caller that prints names must check for.
    std::span<const Product::Info> Product::getTable()
    {
        return table;
    }

    // Returns a copy, but its text pointers lead to string literals, so the copy may be kept.
    Product::Info Product::infoFor (int pid)
    {
        // Searches by the product's own number and not by bootLoaderId, which entries share:
        // KevloS stands there in six of them.
        for (const auto& info : table)
            if (info.pid == pid)
                return info;
        // Unknown comes here too, since 2000 is not in the table: it gets boot-loader identifier
        // 2000 and a null name, not an error.
        return { pid, nullptr, pid, 0x70, RequestForm::nineBytes, "firmware.xml", "*", nullptr };
    }

    juce::String Product::getName (int pid)
    {
        // The name is null both for an unlisted number and for the listed 182 and 183, so one test
        // covers them.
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
        // The null test comes first so that matchesAny is never handed a null list.
        return matchesAny (info.firmwareNames) && (info.notFirmwareNames == nullptr || ! matchesAny (info.notFirmwareNames));
    }

    // The table is not consulted: 0 passes, and so does 182, which has no name.
    bool Product::validPID (int pid)
    {
        return pid != Unknown;
    }
} // namespace zelko
