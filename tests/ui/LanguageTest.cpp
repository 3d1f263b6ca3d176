// The program's texts in the user's language: where the language comes from, the translation
// files, and proofs over the editor's windows that every text is translated and fits.

#include "EditorFixture.h"

#include "support/TextProof.h"

#include "app/Settings.h"
#include "devices/VirtualDevices.h"
#include "language/Language.h"
#include "midi/NamingTables.h"
#include "model/CtMode.h"
#include "ui/AboutComponent.h"
#include "ui/EditorCommands.h"
#include "widgets/PortChooser.h"
#include "ui/QuickChoice.h"

#include <iostream>
#include <sstream>

namespace
{
    /** What goes to std::cerr while it lives. */
    struct CapturedErrors
    {
        // The order of the two members matters: `text` is declared first and so is built before
        // `previous` is initialised from it. Swapped, std::cerr would be handed the buffer of a
        // stream that does not exist yet.
        CapturedErrors() : previous (std::cerr.rdbuf (text.rdbuf())) {}
        // Runs before the members are destroyed, so std::cerr has its own buffer back by the time
        // `text` goes.
        ~CapturedErrors() { std::cerr.rdbuf (previous); }
        // Without the trim the newline that ends the last message would add an empty line; with
        // it, one message is one entry and no output is an empty array.
        juce::StringArray lines() const { return juce::StringArray::fromLines (juce::String (text.str()).trimEnd()); }
        std::stringstream text;
        std::streambuf* previous;
    };

    /** Sets or clears the locale variables for a test, and puts them back. */
    struct LocaleVariables
    {
        // The order is relied on: `saved` runs parallel to it, and the variables' test pairs its
        // values with these names by index.
        static constexpr const char* names[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };

        LocaleVariables()
        {
            // "\x01" marks a variable that was not set. The destructor turns the mark into an
            // empty string, which set() takes as a request to remove the variable.
            for (auto* n : names)
                saved.push_back (juce::SystemStats::getEnvironmentVariable (n, "\x01"));
        }
        ~LocaleVariables()
        {
            for (size_t i = 0; i < std::size (names); ++i)
                set (names[i], saved[i] == "\x01" ? juce::String() : saved[i]);
        }
        // An empty value removes the variable on every platform, so "" in the tests below means
        // "not set".
        static void set (const char* name, const juce::String& value)
        {
#if JUCE_WINDOWS
            // _putenv_s itself removes a variable that is given an empty value, so no branch is
            // needed here.
            _putenv_s (name, value.toRawUTF8());
#else
            if (value.isEmpty())
                unsetenv (name);
            else
                setenv (name, value.toRawUTF8(), 1);
#endif
        }
        std::vector<juce::String> saved;
    };

    /** What the program shows that is data rather than words: numbers, port and mode names, the
        MIDI names in the value list, the buttons' assignments, the version, the maker's address. */
    bool isData (const juce::String& text)
    {
        // Note labels are padded in front, as in " B(0)"; untrimmed, the test of the first letter
        // below would look at a space.
        const auto t = text.trim();
        if (t.isEmpty() || ! t.containsAnyOf ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            return true;
        for (int m = 0; m < CtMode::count; ++m)
            if (t == CtMode::nameForType (m))
                return true;
        // "20) Sustain" is cut to "20", which is digits only, so the item counts as data although
        // a word follows the number.
        if (t.upToFirstOccurrenceOf (") ", false, false).containsOnly ("0123456789") && t.contains (") "))
            return true; // "20) Sustain": a value list's item
        // The six-character limit lets "F#(2)" pass as a note while "Channel", with seven
        // characters and also starting with a note letter, stays words.
        if (t.startsWith ("CC") || t.startsWith ("PC.") || (t.length() <= 6 && juce::String ("ABCDEFG").containsChar (t[0])))
            return true; // a button's assignment: "CC20", "PC.3", "F#(2)"
        // These stay the same in every language, the names of the languages included, so an
        // unchanged text is no sign of a forgotten translation here.
        return t == "K-Dorn" || t.startsWith ("v1.") || t.startsWith ("https://") || t == "English" || t == "Deutsch";
    }

    // The filter for the German run, where no marks tell a translated text from data.
    bool isWords (const juce::String& text) { return ! isData (text); }
} // namespace

// Territory, encoding and modifier are cut off, after an underscore as well as after a hyphen:
// "fr_FR.ISO-8859-1@euro" gives "fr", "pt-BR" gives "pt". The locales that name no language, "C",
// "POSIX" and the empty one, give "en".
TEST (Language, TheLocaleNamesTheLanguage)
{
    const std::pair<const char*, const char*> cases[] = {
        { "de_DE.UTF-8", "de" }, { "de_AT", "de" }, { "de", "de" }, { "fr_FR.ISO-8859-1@euro", "fr" }, { "pt-BR", "pt" },
        { "C", "en" }, { "C.UTF-8", "en" }, { "POSIX", "en" }, { "", "en" }, { "en_GB.UTF-8", "en" },
    };
    for (const auto& [locale, code] : cases)
        EXPECT_EQ (Language::codeOfLocale (locale), code) << locale;
}

#if ! JUCE_WINDOWS
// The first variable with a usable value decides, and those after it are not asked. Left out on
// Windows, where these variables do not decide the language.
TEST (Language, TheSystemsLanguageComesFromTheVariablesInTheirOrder)
{
    // LANGUAGE, LC_ALL, LC_MESSAGES, LANG; none of these locales need exist on the machine.
    struct Case
    {
        const char *language, *all, *messages, *lang, *code;
    };
    // "C" in LC_ALL counts as a value: it ends the search with "en" although LC_MESSAGES and LANG
    // are German. LANGUAGE may hold a list: "de_CH:en" gives its first entry, and in ":it" the
    // empty entry is passed over.
    const Case cases[] = {
        { "", "", "", "de_DE.UTF-8", "de" },
        { "", "", "", "", "en" },
        { "", "", "fr_FR.UTF-8", "de_DE.UTF-8", "fr" },
        { "", "C", "de_DE.UTF-8", "de_DE.UTF-8", "en" },
        { "de_CH:en", "fr_FR.UTF-8", "", "", "de" },
        { ":it", "", "", "de_DE.UTF-8", "it" },
        { "", "de_DE.UTF-8", "", "C", "de" },
    };
    // Must be built before the first set(), since its constructor saves the values that its
    // destructor puts back.
    const LocaleVariables restore;
    for (const auto& c : cases)
    {
        const char* values[] = { c.language, c.all, c.messages, c.lang };
        // All four are written for each case, the empty ones too, so nothing from the machine or
        // from the case before reaches systemCode().
        for (size_t i = 0; i < 4; ++i)
            LocaleVariables::set (LocaleVariables::names[i], values[i]);
        EXPECT_EQ (Language::systemCode(), c.code) << c.language << "|" << c.all << "|" << c.messages << "|" << c.lang;
    }
}
#endif

// The language is shared by the whole process. The test expects to find English and sets it again
// at its end, as the tests after it read the same texts.
TEST (Language, EnglishIsTheDefaultAndGermanIsShipped)
{
    EXPECT_EQ (Language::current(), "en");
    EXPECT_EQ (TRANS ("Send Data"), "Send Data");

    const auto& all = Language::embedded();
    // An ASSERT, because the lines after it read element 0, which an empty list does not have. A
    // further shipped language must be added here and in the menu's test.
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].code, "de");
    EXPECT_EQ (all[0].name, "Deutsch");
    // The shipped file goes through the same check that refuses the damaged files further down.
    EXPECT_TRUE (Language::check (all[0].text).wasOk()) << Language::check (all[0].text).getErrorMessage();

    CapturedErrors errors;
    // use() returns the code of the language now in force, which need not be the one asked for.
    // Its second argument says where the choice came from and heads the line printed when there is
    // no such language.
    EXPECT_EQ (Language::use ("de", "--language"), "de");
    EXPECT_EQ (TRANS ("Send Data"), "Daten senden");
    EXPECT_EQ (Language::tr ("Not yet sent to {port}", { { "{port}", "K-Dorn {2}" } }), "Noch nicht an K-Dorn {2} gesendet")
        << "a value is never read for placeholders";
    EXPECT_EQ (Language::use ("en", "--language"), "en");
    EXPECT_EQ (TRANS ("Send Data"), "Send Data");
    EXPECT_TRUE (errors.lines().isEmpty()) << errors.text.str();
}

// Covers both ways to end in English: a language asked for by name that does not exist is
// reported, while a system language without a translation is passed over in silence.
TEST (Language, AnUnknownLanguageGivesEnglishWithOneLine)
{
    const LocaleVariables restore;
    {
        CapturedErrors errors;
        // German comes first so that the English after "xx" is a real change back and not just
        // what was in force before.
        ASSERT_EQ (Language::use ("de", "--language"), "de");
        EXPECT_EQ (Language::use ("xx", "--language"), "en");
        EXPECT_EQ (TRANS ("Send Data"), "Send Data");
        EXPECT_EQ (errors.lines(), juce::StringArray ({ "kdorn-lumo: --language: no language \"xx\", using English" }));
    }
    {
        // The system's own language without a translation is no mistake of the user's.
        CapturedErrors errors;
        // LANGUAGE outranks LC_ALL, so a value left from the machine would decide the case in its
        // place.
        LocaleVariables::set ("LANGUAGE", "");
        LocaleVariables::set ("LC_ALL", "fr_FR.UTF-8");
        LocaleVariables::set ("LC_MESSAGES", "");
        LocaleVariables::set ("LANG", "");
#if ! JUCE_WINDOWS
        // "system" is looked up through the variables: fr_FR.UTF-8 gives "fr", for which no
        // translation is embedded, so English is used and nothing is printed.
        EXPECT_EQ (Language::use ("system", "the settings' language"), "en");
        EXPECT_TRUE (errors.lines().isEmpty()) << errors.text.str();
        LocaleVariables::set ("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ (Language::use ("", "the settings' language"), "de") << "nothing chosen follows the system";
#endif
    }
    // German may still be in force from the last case, and it would outlive this test.
    Language::use ("en", "test");
}

// check() names the first fault by its line, counted from 1 with the "language:" line included. An
// accepted file has an empty error message, so the two rows with "" are the good ones: they show
// that comments, blank lines, a "countries:" line and an escaped quote are allowed.
TEST (Language, ADamagedTranslationIsRefusedWithItsReason)
{
    // Placeholders are compared with their case, so {port} against {Port} is refused. A repeated
    // text is refused even when its second translation differs, as "Modus" and "Betrieb" do.
    const std::pair<const char*, const char*> cases[] = {
        { "language: X\n\"Mode\" = \"Modus\"\n", "" },
        { "// a comment\nlanguage: X\ncountries: x\n\n\"Mode\" = \"Mo\\\"dus\"\n", "" },
        { "\"Mode\" = \"Modus\"\n", "no \"language:\" line" },
        { "language: X\n", "no translations" },
        { "language: X\n\"Mode\" = \"Modus\n", "line 2: not a \"text\" = \"translation\" pair" },
        { "language: X\n\"Mode\" \"Modus\"\n", "line 2: not a \"text\" = \"translation\" pair" },
        { "language: X\nMode = Modus\n", "line 2: not a \"text\" = \"translation\" pair" },
        { "language: X\n\"Mode\" = \"Modus\" x\n", "line 2: not a \"text\" = \"translation\" pair" },
        { "language: X\n\"Mode\" = \"\"\n", "line 2: an empty text" },
        { "language: X\n\"Sent to {port}\" = \"An {Port} gesendet\"\n", "line 2: the translation's placeholders differ from the text's" },
        { "language: X\n\"Mode\" = \"Modus\"\n\"Mode\" = \"Betrieb\"\n", "line 3: a text translated twice" },
    };
    for (const auto& [file, reason] : cases)
    {
        const auto checked = Language::check (juce::String::fromUTF8 (file));
        EXPECT_EQ (checked.getErrorMessage(), reason) << file;
    }
}

// The engine's messages arrive as finished English sentences with their values already filled in.
// message() finds the words around the values and carries the values over: "message 2 (at byte
// 40)" becomes "Nachricht 2 (bei Byte 40)", and the reason behind the colon is translated too. A
// sentence it does not know comes back unchanged.
TEST (Language, TheEnginesEnglishIsTranslatedWholeOrByItsTemplate)
{
    ASSERT_EQ (Language::use ("de", "test"), "de");
    const std::pair<const char*, const char*> cases[] = {
        { "Done!", "Fertig!" },
        { "Could not load SysEx file: the file does not exist", "Die SysEx-Datei konnte nicht geladen werden: Die Datei existiert nicht" },
        { "Could not load SysEx file: message 2 (at byte 40) is no mapping message: not a K-Dorn mapping message",
          "Die SysEx-Datei konnte nicht geladen werden: Nachricht 2 (bei Byte 40) ist keine Zuordnungsnachricht: "
          "keine Zuordnungsnachricht des K-Dorn" },
        { "Could not load SysEx file: message 1 (at byte 0) is no mapping message: message type 9 for mode number 2",
          "Die SysEx-Datei konnte nicht geladen werden: Nachricht 1 (bei Byte 0) ist keine Zuordnungsnachricht: "
          "Nachrichtentyp 9 für Modusnummer 2" },
        { "K-Dorn: device does not exist", "K-Dorn: Das Gerät ist nicht vorhanden" },
        { "Waiting for K-Dorn...", "Warten auf K-Dorn …" },
        { "Step 3", "Schritt 3" },
        { "Something the translations do not know", "Something the translations do not know" },
    };
    // The German literals hold characters beyond ASCII, such as "ü" and "…", and must be read as
    // UTF-8; the English ones are plain ASCII.
    for (const auto& [english, german] : cases)
        EXPECT_EQ (Language::message (english), juce::String::fromUTF8 (german)) << english;
    Language::use ("en", "test");
    EXPECT_EQ (Language::message ("Could not load SysEx file: the file does not exist"),
               "Could not load SysEx file: the file does not exist");
}

// Follows the choice from the menu item through the notice to the settings file. The language in
// force does not change on the way, so the panel goes on in English.
TEST_F (EditorUiTest, TheLanguageChosenInTheMenuIsKeptInTheSettings)
{
    {
        // The block ends the panel's life before the SteloPlus instance is deleted below.
        ContentComponent panel;
        const auto menu = panel.commandMenu();
        juce::StringArray languages;
        // `true` makes the iterator enter submenus as well. The languages take the item numbers
        // from languageItems upwards, so a command numbered above it would turn up in this list.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID >= EditorCommands::languageItems)
                languages.add (it.getItem().text + (it.getItem().isTicked ? " *" : ""));
        EXPECT_EQ (languages, juce::StringArray ({ "System *", "English", "Deutsch" }));

        // Offsets follow the list above: 0 is "System", 1 "English" and 2 "Deutsch".
        panel.runCommand (EditorCommands::languageItems + 2);
        EXPECT_EQ (prompts.last().title, "Language");
        EXPECT_EQ (prompts.last().text, "The language changes at the next start.");
        EXPECT_EQ (Language::current(), "en") << "until the next start";
    }
    // Written at quit, beside the maps.
    SteloPlus::setRestoreSettings (true);
    // Deleting the instance stands for the quit. The flag is on for this one step and off again
    // afterwards.
    SteloPlus::singletonHolder.deleteInstance();
    SteloPlus::setRestoreSettings (false);
    // A new Settings object over the same folder, so that the value is read back from what was
    // written.
    Settings settings (settingsDir);
    auto* props = settings.getCommonSettings (true);
    ASSERT_NE (props, nullptr);
    EXPECT_EQ (props->getValue ("language"), "de");
    EXPECT_TRUE (props->containsKey ("modes"));
}

/** The editor's windows in the pseudo-language or in German. */
class LanguageProof : public PanelTest
{
protected:
    // Calls EditorUiTest::SetUp() and passes over PanelTest's own: tour() makes the panel itself,
    // after the test has chosen the language. The virtual devices are in place before the editor's
    // state is set up.
    void SetUp() override
    {
        ASSERT_TRUE (VirtualDevices::install().wasOk());
        EditorUiTest::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); // as the application does
    }

    // Takes things down in the reverse order of their use: the windows go while their look and
    // feel and the virtual devices still exist, then the default look and feel, the language and
    // the devices are given back.
    void TearDown() override
    {
        panel = nullptr;
        prompts.launched.clear();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        Language::use ("en", "test");
        VirtualDevices::uninstall();
        PanelTest::TearDown();
    }

    /** Opens every window and dialog of the editor, each in the state that shows most, and hands
        each to `visit` while it is open; then the message boxes and menus have been shown too. */
    void tour (const std::function<void (juce::Component&)>& visit)
    {
        panel = std::make_unique<ContentComponent>();
        // The value selector's caption follows the mode's kind of message: note, controller, program.
        for (int mode = 0; mode < CtMode::count; ++mode)
        {
            chooseMode (mode);
            // Gives each mode another button: mode 0 clicks button 1, mode 5 clicks button 6. The
            // remainder keeps the number within the surface's eight buttons.
            clickControl (1 + mode % 8);
            visit (*panel);
        }

        // The port chooser, and a message sent through it.
        prompts.dialogAnswers.push_back ([&] (juce::Component& c) { visit (c); return 1; });
        // The answer has to be queued before this click, as the chooser asks for it while it is
        // open; that is when the chooser is visited.
        click (ui().connectBtn);
        click (ui().sendBtn);
        visit (*panel); // "Send Data" names the unit it reaches

        // A press on the unit that no button of the mode shown sends: the notice over the surface.
        chooseMode (2);
        // The unit's input is held only while the program is in front, which a test run cannot
        // count on. The check is replaced first, then update() acts on it.
        panel->getUnitPresses().setForegroundCheck ([] { return true; });
        panel->getUnitPresses().update();
        // The unit still holds what the click on sendBtn gave it, and mode 2 was chosen without
        // sending since. After the press, flush() and pump() let the message travel through the
        // bus and the message loop to the panel.
        VirtualDevices::kdorn()->press (1);
        VirtualDevices::bus()->flush();
        pump (50);
        EXPECT_TRUE (panel->getPressNotice().isVisible()) << "no notice for a press";
        visit (*panel);
        state().setCurrentOutputDevice ({});
        click (ui().sendBtn); // no port: the device's reason

        // The command menu, with what is unsent to a port, and its dialogs.
        state().setCurrentOutputDevice ("K-Dorn");
        clickControl (3);
        const auto menu = panel->commandMenu();
        // Kept as plain text for promptTexts(), since the menu is read here without being opened
        // as a window to visit.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            menuTexts.add (it.getItem().text);
        for (const int command : { (int) EditorCommands::exportSysex, (int) EditorCommands::exportSheet,
                                   (int) EditorCommands::channelForAll })
        {
            // The answer refers to the loop's `command`, so it must be used up by the runCommand()
            // of the same round.
            prompts.dialogAnswers.push_back ([&] (juce::Component& c) { visit (c); return command == EditorCommands::channelForAll ? 0 : 2; });
            prompts.fileAnswers.push_back (settingsDir.getChildFile ("no-such-folder/out.syx"));
            panel->runCommand (command);
        }
        prompts.fileAnswers.push_back (settingsDir.getChildFile ("missing.syx"));
        // Neither this file nor missing.lumo below is created, so both ways of loading meet a file
        // that does not exist.
        panel->runCommand (EditorCommands::importSysex);
        panel->openMappingFile (settingsDir.getChildFile ("missing.lumo"));
        panel->runCommand (EditorCommands::sendAll);
        // Sending goes on while the message loop runs. The wait ends after 300 rounds of 10 ms,
        // about three seconds, so a send that does not finish cannot hang the test.
        for (int i = 0; i < 300 && panel->getSession().isSendingAll(); ++i)
            pump (10);
        // Picks "System". A choice takes effect at the next start, so the language under proof
        // stays in force for the rest of the tour.
        panel->runCommand (EditorCommands::languageItems);

        // The about box.
        panel->keyPressed (juce::KeyPress (juce::KeyPress::F1Key));
        // The about box does not wait for an answer as the dialogs above do; it stays in
        // `launched` and is visited from there.
        for (auto& c : prompts.launched)
            visit (*c);
        ASSERT_FALSE (prompts.launched.empty()) << "no about box";
    }

    // Message boxes and menus do not reach `visit`; their recorded texts complete what it
    // collects.
    std::vector<TextProof::Shown> promptTexts() const { return TextProof::promptTexts (prompts, menuTexts, "the command menu"); }

    juce::StringArray menuTexts;
    // Members of this class are destroyed before those of its base, the panel among them, so
    // TearDown() has to drop the panel first.
    TextFitLookAndFeel lookAndFeel;
};

// The pseudo-language marks what passes through translation. A text on show without the marks was
// therefore not translated, unless isData() accepts it as data.
TEST_F (LanguageProof, NoTextOfTheEditorEscapesTranslation)
{
    TextProof::usePseudo();
    std::vector<TextProof::Shown> shown;
    tour ([&] (juce::Component& c) { TextProof::collect (c, shown); });
    const auto prompted = promptTexts();
    shown.insert (shown.end(), prompted.begin(), prompted.end());

    // An empty collection would have no unmarked text either, so the two counts make sure the tour
    // really showed something.
    ASSERT_GT (shown.size(), 100u);
    EXPECT_GE (prompts.shown.size(), 12u) << "every box and dialog of the tour";
    const auto escaped = TextProof::unmarked (shown, isData);
    EXPECT_TRUE (escaped.isEmpty()) << escaped.joinIntoString ("\n");
}

TEST_F (LanguageProof, EveryTextOfTheEditorFitsInThePseudoLanguageAndInGerman)
{
    for (const bool german : { false, true })
    {
        if (german)
            TextProof::useGerman();
        else
            TextProof::usePseudo();
        juce::StringArray misfits;
        int windows = 0;
        tour ([&] (juce::Component& c) {
            ++windows;
            // German texts carry no marks, so there isWords() picks what is measured; in the
            // pseudo-language the opening mark itself picks the translated texts.
            misfits.addArray (TextProof::misfits (c, german ? std::function<bool (const juce::String&)> (isWords)
                                                            : [] (const juce::String& t) { return t.contains (TextProof::openMark); },
                                                  ! german));
        });
        EXPECT_GE (windows, 12);
        // The same panel is visited many times, so one misfit would otherwise be listed again for
        // each mode. `false` keeps texts that differ in case apart.
        misfits.removeDuplicates (false);
        EXPECT_TRUE (misfits.isEmpty()) << (german ? "German:\n" : "pseudo:\n") << misfits.joinIntoString ("\n");
        // Dropped before the next round changes the language. tour() builds its new panel before
        // the assignment frees an old one, so two panels would otherwise exist for a moment.
        panel = nullptr;
        prompts.shown.clear();
        prompts.launched.clear();
    }
}
