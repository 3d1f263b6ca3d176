/*
 * Checks how a MIDI port name becomes a product id and how an id becomes a display name. Port
 * names run through an ordered table of wildcard patterns and the first match wins, so the order
 * is tested as much as the patterns are. One test feeds names that share their beginnings, one
 * walks the whole table, and one covers ids that have a name but no pattern, or neither. The tests
 * share no state.
 */
#include "upgrade/Product.h"

#include <gtest/gtest.h>

using zelko::Product;

namespace
{
    /** Index of the first pattern that matches, as fromDeviceName tries them; -1 for none. */
    int firstMatch (const juce::String& name)
    {
        const auto patterns = Product::getPatterns();
        for (size_t i = 0; i < patterns.size(); ++i)
            if (name.toLowerCase().trim().matchesWildcard (patterns[i].wildcard, true))
                return (int) i;
        // -1 can equal no index, so a name without a match fails the comparison in the caller.
        return -1;
    }
} // namespace

// 2000 stands for no match, the empty name included. "Trivo Pro XS Port 1" has to give 130
// although it also begins with "Trivo Pro X" (94) and "Trivo Pro" (79). Spacing counts: "k dorn"
// gives 81 but "KDorn" 2000, and "SteloNano" gives 179 but "Stelo Nano" 2000.
TEST (Product, RecognisesPortNamesIncludingTheOrderTraps)
{
    const struct
    {
        const char* name;
        int pid;
    } cases[] = {
        { "Trivo Pro XS Port 1", 130 },
        { "Trivo Pro X", 94 },
        { "Trivo Pro G2", 176 },
        { "Trivo Pro", 79 },
        { "  K-Dorn MIDI  ", 81 },
        { "k dorn", 81 },
        { "K-DORN", 81 },
        { "KDorn", 2000 },
        { "Kevlo 3S VST", 133 },
        { "Kevlo 3S (DV III)", 133 },
        { "Kevlo 3S", 111 },
        { "Kevlo 3X", 147 },
        { "Kevlo 3 Nano", 141 },
        { "Kevlo 3", 2000 },
        { "Kev lo 3", 101 },
        { "Stelo M+", 156 },
        { "Stelo M", 117 },
        { "SteloNano", 179 },
        { "Stelo Nano", 2000 },
        { "Zelko firmware upgrade", 2000 },
        { "", 2000 },
        { "Midi Through Port-0", 2000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Product::fromDeviceName (c.name), c.pid) << c.name;
}

TEST (Product, EveryPatternIsReachedByANameOfItsOwn)
{
    // One port name per pattern, in pattern order: each must be won by its own pattern, which
    // shows no earlier pattern shadows it.
    const char* names[] = {
        "Trivo Pro XS MIDI 1",   "Trivo Pro X MIDI 1",   "Trivo Pro G2",         "Trivo Ex G2",
        "Trivo Pro",             "Trivo Ex",             "Stelo M+ MIDI",        "Stelo M MIDI",
        "Stelo X+ MIDI",         "Stelo X MIDI",         "Stelo B+",             "Stelo Air",
        "SteloNano",             "K-Dorn",               "Tactro V",             "Kevlo 3X",
        "Kevlo 4X",              "Kevlo 5X",             "Kevlo 6X",             "Kevlo 8X",
        "Kevlo 3S VST",          "Kevlo 3S (DV III)",    "Kevlo 4S VST",         "Kevlo 4S (DV III)",
        "Kevlo 5S VST",          "Kevlo 5S (DV III)",    "Kevlo 6S VST",         "Kevlo 6S (DV III)",
        "Kevlo 8S VST",          "Kevlo 8S (DV III)",    "Kevlo 3S",             "Kevlo 4S",
        "Kevlo 5S",              "Kevlo 6S",             "Kevlo 8S",             "Kevlo 3 Nano",
        "Kevlo 4 Nano",          "Kevlo 5 Nano",         "Kevlo 6 Nano",         "Kevlo 8 Nano",
        "Kev-lo 3",              "Kev-lo 4",             "Kev-lo 5",             "Kev-lo 6",
        "Kev-lo 8",
    };

    const auto patterns = Product::getPatterns();
    // Stops here when the table and the list differ in length, as the loop would otherwise read
    // past the end of names.
    ASSERT_EQ (patterns.size(), std::size (names));

    for (size_t i = 0; i < patterns.size(); ++i)
    {
        // The index says more than the id: "Kevlo 3S VST" and "Kevlo 3S (DV III)" both give 133,
        // so only the index shows which of the two patterns won.
        EXPECT_EQ (firstMatch (names[i]), (int) i) << names[i];
        EXPECT_EQ (Product::fromDeviceName (names[i]), patterns[i].pid) << names[i];
        EXPECT_NE (Product::getName (patterns[i].pid), "Unknown") << patterns[i].pid;
    }
}

TEST (Product, DisplayNamesAndValidity)
{
    EXPECT_EQ (Product::getName (81), "K-Dorn");
    EXPECT_EQ (Product::getName (110), "Kevlo S");
    EXPECT_EQ (Product::getName (133), "Kevlo 3S (Drivon III)");
    EXPECT_EQ (Product::getName (186), "Stelo Air");
    for (int unknown : { 2000, 0, -1, 111111 })
        EXPECT_EQ (Product::getName (unknown), "Unknown") << unknown;

    // Validity says nothing about having a name: 0 and -1 are valid here, yet getName calls them
    // "Unknown" above.
    EXPECT_FALSE (Product::validPID (2000));
    for (int valid : { -1, 0, 81, 110, 2001 })
        EXPECT_TRUE (Product::validPID (valid)) << valid;

    // 110 has a name but no pattern.
    for (const auto& p : Product::getPatterns())
        EXPECT_NE (p.pid, 110);
}
