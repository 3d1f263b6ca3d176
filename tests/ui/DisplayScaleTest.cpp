/*
 * Checks where the display scale comes from and how a choice is kept. The first tests feed the
 * parsers alone: a percentage as text, the bytes of an XSETTINGS property and the X resource
 * string, each giving a factor or nothing. XSettingsBlob builds the property bytes, so one test
 * can run in both byte orders and damage single bytes at known offsets. The ScaleSetting tests
 * then go through a whole run: write the settings file, create the editor state, call startUp,
 * perhaps choose, and quit. The file has to be written before the state is created, and the result
 * is read back after the state is deleted.
 */
#include "support/EditorStateFixture.h"

#include "app/Settings.h"
#include "app/SteloPlus.h"
#include "window/DisplayScale.h"
#include "ui/ScaleChoice.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
    /** An _XSETTINGS_SETTINGS property, in either byte order. */
    class XSettingsBlob
    {
    public:
        explicit XSettingsBlob (bool bigEndian) : big (bigEndian) {}

        // Type 0: the value follows the header directly. Like the other two adders it returns the
        // object, so settings can be chained in the order they should appear.
        XSettingsBlob& integer (const std::string& name, juce::int32 value)
        {
            header (0, name);
            card32 ((juce::uint32) value);
            return *this;
        }

        // Type 1: a 32-bit length that counts the text without its padding, then the padded text.
        XSettingsBlob& text (const std::string& name, const std::string& value)
        {
            header (1, name);
            card32 ((juce::uint32) value.size());
            bytes (value);
            return *this;
        }

        // Type 2: four 16-bit channels, 8 bytes, so no padding is needed.
        XSettingsBlob& colour (const std::string& name)
        {
            header (2, name);
            for (int i = 0; i < 4; ++i)
                card16 (0xffff);
            return *this;
        }

        // Puts the 12-byte head before the settings: the byte-order mark, three unused bytes, the
        // serial and the count. The head is made here, not stored, so the count is right however
        // many settings were added.
        std::vector<juce::uint8> data() const
        {
            std::vector<juce::uint8> all { (juce::uint8) (big ? 1 : 0), 0, 0, 0 };
            auto put32 = [&] (juce::uint32 v) {
                // Big-endian shifts by 24, 16, 8, 0 and little-endian by 0, 8, 16, 24: 0x01020304
                // becomes 01 02 03 04 or 04 03 02 01.
                for (int i = 0; i < 4; ++i)
                    all.push_back ((juce::uint8) (v >> (big ? 24 - 8 * i : 8 * i)));
            };
            put32 (7); // serial
            put32 (count);
            all.insert (all.end(), body.begin(), body.end());
            return all;
        }

    private:
        // The part the three types share: type, an unused byte, the name's length, the padded name
        // and a serial. For "Xft/DPI" that is 4 + 8 + 4 = 16 bytes, and an integer's value makes
        // it 20.
        void header (juce::uint8 type, const std::string& name)
        {
            ++count;
            body.push_back (type);
            body.push_back (0);
            card16 ((juce::uint16) name.size());
            bytes (name);
            card32 (3); // last change
        }

        void bytes (const std::string& s)
        {
            body.insert (body.end(), s.begin(), s.end());
            // Pads to a multiple of four, counted from the start of the body. That works because
            // the body is aligned whenever a string begins: what comes before it is either 4
            // header bytes or a 32-bit length.
            while (body.size() % 4 != 0)
                body.push_back (0);
        }

        void card16 (juce::uint16 v)
        {
            body.push_back ((juce::uint8) (big ? v >> 8 : v));
            body.push_back ((juce::uint8) (big ? v : v >> 8));
        }

        void card32 (juce::uint32 v)
        {
            for (int i = 0; i < 4; ++i)
                body.push_back ((juce::uint8) (v >> (big ? 24 - 8 * i : 8 * i)));
        }

        bool big;
        juce::uint32 count = 0;
        std::vector<juce::uint8> body;
    };

    std::optional<double> scaleOf (const std::vector<juce::uint8>& data)
    {
        return DisplayScale::fromXSettings (data.data(), data.size());
    }
} // namespace

TEST (DisplayScale, PercentagesFromTheUserAreTakenFrom100To400Only)
{
    // {} means refused. "1e2" and "0x96" would be 100 and 150 to a lenient number parser, and
    // "150x" would pass one that stops at the first stray character; only plain decimals with an
    // optional percent sign count.
    const std::pair<const char*, std::optional<double>> cases[] = {
        { "100", 1.0 }, { "125", 1.25 }, { "150%", 1.5 }, { " 175 % ", 1.75 }, { "400", 4.0 }, { "137.5", 1.375 },
        { "99", {} },   { "401", {} },   { "0", {} },     { "-150", {} },      { "", {} },     { "abc", {} },
        { "1e2", {} },  { "150x", {} },  { "1.5.0", {} }, { ".5", {} },        { "nan", {} },  { "inf", {} },
        { "0x96", {} }, { "%", {} },     { "150%%", {} },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (DisplayScale::parsePercent (text), expected) << text;
}

TEST (DisplayScale, XftDpiIsFoundAmongOtherSettingsInEitherByteOrder)
{
    for (const bool big : { false, true })
    {
        // The common start of the cases: a string, a colour and an integer that the reader has to
        // step over by their different lengths. Each case adds to a copy, so the settings don't
        // pile up.
        auto blob = XSettingsBlob (big).text ("Net/ThemeName", "Adwaita").colour ("Gtk/Colour").integer ("Gdk/WindowScalingFactor", 2);
        // Xft/DPI is in 1024ths of a dot per inch and 96 dpi is scale 1, so 120 * 1024 gives 120 /
        // 96 = 1.25.
        EXPECT_EQ (scaleOf (XSettingsBlob (blob).integer ("Xft/DPI", 120 * 1024).data()), 1.25) << big;
        EXPECT_EQ (scaleOf (XSettingsBlob (blob).integer ("Xft/DPI", 144 * 1024).data()), 1.5) << big;
        // GNOME at 200 %: the window factor 2 is already in Xft/DPI, never multiplied by it.
        EXPECT_EQ (scaleOf (XSettingsBlob (blob).integer ("Xft/DPI", 192 * 1024).data()), 2.0) << big;
        // A setting after the one wanted must not disturb the result.
        EXPECT_EQ (scaleOf (XSettingsBlob (blob).integer ("Xft/DPI", 168 * 1024).integer ("Xft/Hinting", 1).data()), 1.75) << big;

        // Unset (-1), out of range, of the wrong type, or absent: the next source decides.
        EXPECT_EQ (scaleOf (XSettingsBlob (blob).integer ("Xft/DPI", -1).data()), std::nullopt) << big;
        // 48 / 96 is 0.5, below the range; 500 / 96 on the next line is about 5.2, above it.
        EXPECT_EQ (scaleOf (XSettingsBlob (blob).integer ("Xft/DPI", 48 * 1024).data()), std::nullopt) << big;
        EXPECT_EQ (scaleOf (XSettingsBlob (blob).integer ("Xft/DPI", 500 * 1024).data()), std::nullopt) << big;
        EXPECT_EQ (scaleOf (XSettingsBlob (blob).text ("Xft/DPI", "120").data()), std::nullopt) << big;
        EXPECT_EQ (scaleOf (blob.data()), std::nullopt) << big;
    }
}

TEST (DisplayScale, DamagedXSettingsGiveNothingAndReadNoFurther)
{
    // The DPI comes last, so its value is the final 4 of the 68 bytes and cutting off even one
    // byte damages it. The offsets below count on this layout and on little-endian order.
    const auto good = XSettingsBlob (false).text ("Net/ThemeName", "Adwaita").integer ("Xft/DPI", 144 * 1024).data();
    // Shows that the undamaged bytes work, so each refusal below is due to its one change.
    ASSERT_EQ (scaleOf (good), 1.5);

    // Every shorter copy is cut somewhere before the value's end.
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_EQ (DisplayScale::fromXSettings (good.data(), size), std::nullopt) << size;

    auto badOrder = good;
    // The byte-order mark is 0 or 1 in this format; 'l' is neither.
    badOrder[0] = 'l';
    EXPECT_EQ (scaleOf (badOrder), std::nullopt);

    // A count or lengths far beyond the bytes.
    auto manySettings = good;
    // Bytes 8 to 11 are the count. The reader still finds the DPI among the settings that are
    // there, so a count that is too large does no harm by itself.
    manySettings[8] = manySettings[9] = manySettings[10] = manySettings[11] = 0xff;
    EXPECT_EQ (scaleOf (manySettings), 1.5);
    auto longName = good;
    // Bytes 14 and 15 are the first name's length, now 65535, far past the end.
    longName[14] = longName[15] = 0xff;
    EXPECT_EQ (scaleOf (longName), std::nullopt);
    auto longString = good;
    // 12 for the head, 4 for type and name length, 16 for the padded "Net/ThemeName" and 4 for the
    // serial lead to the string's length at 36. Its third byte, at 38, adds 0xff0000 to the real
    // 7.
    longString[12 + 4 + 16 + 4 + 2] = 0xff; // the theme name's length, third byte
    EXPECT_EQ (scaleOf (longString), std::nullopt);
    auto unknownType = good;
    // Byte 12 is the first setting's type. The length of an unknown type cannot be known, so the
    // DPI behind it is out of reach.
    unknownType[12] = 7;
    EXPECT_EQ (scaleOf (unknownType), std::nullopt);
    EXPECT_EQ (DisplayScale::fromXSettings (nullptr, 100), std::nullopt);
}

TEST (DisplayScale, XftDpiResource)
{
    // The resource is in plain dpi, again with 96 as scale 1: 168 gives 1.75, and 72 is refused as
    // 0.75. The last Xft.dpi line decides even if it is bad; there is no return to an earlier good
    // one. The name has to match exactly, so "*dpi" and "Xft.dpix" don't count.
    const std::pair<const char*, std::optional<double>> cases[] = {
        { "Xft.dpi:\t120\n", 1.25 },
        { "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5 },
        { "Xft.dpi: 168", 1.75 },
        { "Xft.dpi:\t96\nXft.dpi:\t192\n", 2.0 }, // the last one counts
        { "Xft.dpi:\t96", 1.0 },
        { "Xft.dpi:\t110.4", 1.15 },
        { "Xft.dpi:\tlarge", {} },
        { "Xft.dpi:\t0", {} },
        { "Xft.dpi:\t-120", {} },
        { "Xft.dpi:\t72", {} },
        { "Xft.dpi:\t144\nXft.dpi:\tbad", {} },
        { "*dpi:\t144", {} },
        { "Xft.dpix:\t144", {} },
        { "Xterm*font: fixed", {} },
        { "", {} },
    };
    for (const auto& [text, expected] : cases)
    {
        const auto scale = DisplayScale::fromResources (text);
        ASSERT_EQ (scale.has_value(), expected.has_value()) << text;
        if (expected)
        {
            // Compared with a tolerance, since 110.4 / 96 need not give exactly the double nearest
            // to 1.15.
            EXPECT_NEAR (*scale, *expected, 1.0e-9) << text;
        }
    }
}

namespace
{
    /** The settings are read back at start, as the application does. */
    class ScaleSetting : public EditorStateTest
    {
    protected:
        void SetUp() override
        {
            EditorStateTest::SetUp();
            // Has to be set before the test creates the editor state, which is when the settings
            // are read.
            SteloPlus::setRestoreSettings (true);
        }

        void TearDown() override
        {
            // The base goes first, while the restore flag still stands. The flag and the desktop's
            // factor are process-wide and are put back for the tests that follow.
            EditorStateTest::TearDown();
            SteloPlus::setRestoreSettings (false);
            juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        }

        juce::File file() const { return settingsDir.getChildFile ("common/KDorn.conf"); }

        // Writes through a PropertiesFile of its own, as an earlier run would have left the file.
        // Call it before the editor state is created, or the value comes too late to be read at
        // start.
        void store (const juce::String& key, const juce::String& value) const
        {
            juce::PropertiesFile props (file(), Settings::storageOptions());
            props.setValue (key, value);
            ASSERT_TRUE (props.save());
        }

        // Opens the file afresh, so it shows what is on disk and not what the running state holds.
        // "(none)" tells a missing key from an empty one.
        juce::String stored (const juce::String& key) const
        {
            juce::PropertiesFile props (file(), Settings::storageOptions());
            return props.getValue (key, "(none)");
        }

        // Deleting the editor state is what writes the settings, so this stands for leaving the
        // application.
        static void quit() { SteloPlus::singletonHolder.deleteInstance(); }

        // Builds the menu anew at each call, so the tick reflects the choice at that moment.
        static juce::StringArray menuTexts (bool tickedOnly)
        {
            juce::StringArray texts;
            const auto menu = ScaleChoice::menu();
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                if (! tickedOnly || it.getItem().isTicked)
                    texts.add (it.getItem().text);
            return texts;
        }
    };
} // namespace

// The editor state lives once per process: each start below is a test of its own.
TEST_F (ScaleSetting, AChoiceAppliesAtOnceAndIsKeptBesideTheOtherKeysAtQuit)
{
    store ("lastFolder", "/somewhere");
    SteloPlus::singletonHolder.get();
    // An empty argument means no scale was given on the command line.
    ScaleChoice::startUp ({});
    EXPECT_EQ (menuTexts (false), juce::StringArray ({ "Automatic", "100%", "125%", "150%", "175%", "200%" }));
    EXPECT_EQ (menuTexts (true), juce::StringArray ("Automatic"));
    EXPECT_NEAR (DisplayScale::total(), 1.0, 1.0e-6);

    // A menu id is automaticId plus the percentage, so automaticId + 150 is "150%".
    ASSERT_TRUE (ScaleChoice::choose (ScaleChoice::automaticId + 150));
    EXPECT_NEAR (DisplayScale::total(), 1.5, 1.0e-6);
    EXPECT_EQ (menuTexts (true), juce::StringArray ("150%"));
    // 50 is not among the percentages offered and 1 is not a scale's id. Both are refused, and the
    // 150% stays in force.
    EXPECT_FALSE (ScaleChoice::choose (ScaleChoice::automaticId + 50));
    EXPECT_FALSE (ScaleChoice::choose (1));
    EXPECT_NEAR (DisplayScale::total(), 1.5, 1.0e-6);
    EXPECT_EQ (stored ("scale"), "(none)") << "nothing is written before quitting";
    quit();
    EXPECT_EQ (stored ("scale"), "150");
    // Quitting rewrites the file, and a key the scale has nothing to do with must survive that.
    EXPECT_EQ (stored ("lastFolder"), "/somewhere");
    EXPECT_NE (stored ("modes"), "(none)");
}

TEST_F (ScaleSetting, AKeptChoiceAppliesAtStartAndAutomaticTakesItAway)
{
    store ("scale", "175");
    store ("lastFolder", "/somewhere");
    SteloPlus::singletonHolder.get();
    ScaleChoice::startUp ({});
    EXPECT_NEAR (DisplayScale::total(), 1.75, 1.0e-6);
    EXPECT_EQ (menuTexts (true), juce::StringArray ("175%"));

    ASSERT_TRUE (ScaleChoice::choose (ScaleChoice::automaticId));
    EXPECT_NEAR (DisplayScale::total(), 1.0, 1.0e-6);
    quit();
    // Automatic is kept as the absence of the key, not as a value of its own.
    EXPECT_EQ (stored ("scale"), "(none)");
    EXPECT_EQ (stored ("lastFolder"), "/somewhere");
}

TEST_F (ScaleSetting, TheCommandLineWinsForOneRun)
{
    store ("scale", "175");
    SteloPlus::singletonHolder.get();

    testing::internal::CaptureStderr();
    // The argument beats the stored 175 for the factor but does not replace it, as the menu and
    // the file show below.
    ScaleChoice::startUp ("125");
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    EXPECT_NEAR (DisplayScale::total(), 1.25, 1.0e-6);
    EXPECT_EQ (menuTexts (true), juce::StringArray ("175%")) << "the menu shows the choice, not the run's";
    quit();
    EXPECT_EQ (stored ("scale"), "175") << "a scale for one run is not kept";
}

TEST_F (ScaleSetting, ABadCommandLineScaleIsSaidInOneLineAndTheChoiceApplies)
{
    store ("scale", "175");
    SteloPlus::singletonHolder.get();
    testing::internal::CaptureStderr();
    // Above the limit of 400, so it is reported and the stored 175 applies instead.
    ScaleChoice::startUp ("1000");
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ (juce::StringArray::fromLines (err.c_str()).size(), 2) << err; // one line and its end
    EXPECT_TRUE (juce::String (err).contains ("--scale \"1000\"")) << err;
    EXPECT_NEAR (DisplayScale::total(), 1.75, 1.0e-6);
}

// Runs the test below once for each stored text in the list at the end.
class BadStoredScale : public ScaleSetting, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (BadStoredScale, IsSaidInOneLineAndReplacedByAutomaticLosingNothingElse)
{
    store ("scale", GetParam());
    store ("lastFolder", "/somewhere");
    // Starts from a factor that is not 1, so the 1.0 below shows that startUp sets it and does not
    // merely leave it alone.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.5f);
    SteloPlus::singletonHolder.get();
    testing::internal::CaptureStderr();
    ScaleChoice::startUp ({});
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NEAR (DisplayScale::total(), 1.0, 1.0e-6);
    EXPECT_EQ (menuTexts (true), juce::StringArray ("Automatic"));
    EXPECT_EQ (juce::StringArray::fromLines (err.c_str()).size(), 2) << err;
    // The message quotes the stored text as it was.
    EXPECT_TRUE (juce::String (err).contains (juce::String (GetParam()).quoted())) << err;
    quit();
    // The bad value is gone from the file after quitting, so the next start has nothing to report.
    EXPECT_EQ (stored ("scale"), "(none)");
    EXPECT_EQ (stored ("lastFolder"), "/somewhere");
    EXPECT_NE (stored ("modes"), "(none)");
}

// "50" and "401" are numbers outside 100 to 400, and "150 percent" begins with a good one but
// doesn't end there.
INSTANTIATE_TEST_SUITE_P (Settings, BadStoredScale, ::testing::Values ("huge", "50", "401", "150 percent", "-"));
