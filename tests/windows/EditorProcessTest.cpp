// kdorn-lumo.exe as a user meets it on Windows: its window, its settings in %ProgramData% and
// %APPDATA%, a second start handing its file to the first, and the installer.
#include "support/ScratchFolder.h"
#include "support/WineHost.h"

#include "app/Settings.h"
#include "common/SafeXml.h"

#include <LumoBuildConfig.h>

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
    // Windows are found by this exact text alone, so an editor built with another version number
    // is not recognised by waitForWindow or countWindows.
    const juce::String title ("K-Dorn Lumo V" + juce::String (LumoBuild::version));

    juce::String env (const char* name)
    {
        return juce::SystemStats::getEnvironmentVariable (name, {});
    }

    // A minimal map file with eight buttons, ids 1 to 8 with values 21 to 28, all on the same
    // channel. The mode goes into the XML unescaped, so pass plain text without quotes or angle
    // brackets. The tests later look for this mode in the stored settings to tell which file was
    // taken.
    juce::String mapping (const juce::String& mode, int chan)
    {
        juce::String controls;
        for (int id = 1; id <= 8; ++id)
            controls << "<control id=\"" << id << "\" kind=\"button\" chan=\"" << chan << "\" value=\"" << (20 + id) << "\"/>";
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map mode=\"" + mode + "\" name=\"x\"><controls>" + controls
               + "</controls></map>\n";
    }

    /** The top-level window of that title, once it is shown; none after the time-out. */
    HWND waitForWindow (int timeoutMs = 60000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        do
        {
            // FindWindowW also returns hidden windows, so visibility is checked separately. The
            // check comes before the clock is read, so even a time-out of 0 looks once.
            if (HWND w = FindWindowW (nullptr, title.toWideCharPointer()); w != nullptr && IsWindowVisible (w))
                return w;
            juce::Thread::sleep (50);
        } while (juce::Time::getMillisecondCounter() < deadline);
        return nullptr;
    }

    int countWindows()
    {
        int n = 0;
        // The lambda captures nothing, since only then does it convert to the plain callback
        // EnumWindows expects. The counter therefore travels as a pointer in the LPARAM.
        EnumWindows ([] (HWND w, LPARAM count) -> BOOL
                     {
                         // Holds 63 characters and the terminator. A longer window title would
                         // arrive cut off and never equal the expected one.
                         wchar_t text[64] {};
                         GetWindowTextW (w, text, 64);
                         if (IsWindowVisible (w) && title == juce::String (text))
                             ++*reinterpret_cast<int*> (count);
                         // TRUE keeps the enumeration going. FALSE would stop at this window and
                         // leave later ones uncounted.
                         return TRUE;
                     },
                     reinterpret_cast<LPARAM> (&n));
        return n;
    }

    /** The editor, started with `args` in `folder`, closed with its close button at the end. */
    struct Editor
    {
        explicit Editor (const juce::StringArray& args)
        {
            juce::StringArray command { juce::File (LUMO_BIN_DIR).getChildFile ("kdorn-lumo.exe").getFullPathName() };
            command.addArray (args);
            // Flags of 0 capture neither stdout nor stderr, so the child cannot stall on a full
            // pipe that nobody reads.
            started = process.start (command, 0);
        }

        // A last resort for tests that return early on a failed ASSERT. A killed editor gets no
        // chance to store anything at quit, so a test that reads the settings afterwards must call
        // close() first.
        ~Editor()
        {
            if (process.isRunning())
                process.kill();
        }

        /** Presses the close button (WM_CLOSE) and waits for the process to end. */
        bool close()
        {
            // The window is looked up by title, not by process. With two editors showing windows
            // this could close the other one, so call it only when a single window is left.
            HWND w = waitForWindow (5000);
            if (w == nullptr)
                return false;
            // Posting returns at once, so an editor that hangs while closing is caught by the
            // time-out below instead of blocking the test.
            PostMessageW (w, WM_CLOSE, 0, 0);
            return process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
        }

        juce::ChildProcess process;
        bool started = false;
    };

    /** The current mode stored in a settings file, "" when none. */
    juce::String storedCurrentMode (const juce::File& file)
    {
        if (! file.existsAsFile())
            return {};
        // The file is opened with the same storage options the application declares, and the
        // "modes" value is itself XML text that needs a second parse. Call this after the editor
        // has ended, so that what it stores at quit is in the file.
        juce::PropertiesFile props (file, Settings::storageOptions());
        const auto xml = SafeXml::parse (props.getValue ("modes"));
        return xml != nullptr ? xml->getStringAttribute ("current") : juce::String();
    }

    juce::File programData() { return juce::File (env ("ProgramData")).getChildFile ("ZelkoAudio"); }
    juce::File appData() { return juce::File (env ("APPDATA")).getChildFile ("ZelkoAudio"); }

    /** The machine's own settings folders, cleared before and after a test that uses them. */
    struct ClearSettingsFolders
    {
        ClearSettingsFolders() { clear(); }
        ~ClearSettingsFolders() { clear(); }
        static void clear()
        {
            // Windows refuses to delete a read-only file, and one test leaves the common file
            // read-only. Without this step the folder would survive into the next run.
            for (const auto& f : programData().findChildFiles (juce::File::findFiles, true))
                f.setReadOnly (false);
            programData().deleteRecursively();
            appData().deleteRecursively();
        }
    };
} // namespace

TEST (EditorOnWindows, SettingsFilesAreTheProgramDataAndAppDataOnes)
{
    ASSERT_TRUE (env ("ProgramData").isNotEmpty() && env ("APPDATA").isNotEmpty());
    const Settings settings;
    EXPECT_EQ (settings.getCommonFile(), programData().getChildFile ("KDorn").getChildFile ("KDorn.conf"));
    EXPECT_EQ (settings.getUserFile(), appData().getChildFile ("KDorn").getChildFile ("KDorn.conf"));
}

TEST (EditorOnWindows, WindowSizeAndSettingsThatComeBackAtTheNextStart)
{
    // Declared first so that it is destroyed last, after every Editor below has ended, and also
    // when an ASSERT leaves the test early. No --settings-dir is passed here, so the editors use
    // the machine's real folders.
    const ClearSettingsFolders clean;
    const auto files = makeScratchFolder ("editor");
    files.getChildFile ("logic.lumo").replaceWithText (mapping ("Logic", 5));
    files.getChildFile ("cc.lumo").replaceWithText (mapping ("CC", 9));
    const auto common = programData().getChildFile ("KDorn/KDorn.conf");
    const auto user = appData().getChildFile ("KDorn/KDorn.conf");

    {
        Editor editor (juce::StringArray { files.getChildFile ("logic.lumo").getFullPathName() });
        ASSERT_TRUE (editor.started);
        HWND w = waitForWindow();
        ASSERT_NE (w, nullptr) << "no window titled " << title;
        RECT client {};
        GetClientRect (w, &client);
        EXPECT_EQ (client.right - client.left, 864);
        EXPECT_EQ (client.bottom - client.top, 438);
        // Neither a sizing border nor a maximise button may be present, so the masked style must
        // be 0.
        EXPECT_EQ (GetWindowLongW (w, GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0) << "the window can be resized";
        ASSERT_TRUE (editor.close());
    }
    EXPECT_EQ (storedCurrentMode (common), "Logic") << "the common file in %ProgramData% holds the maps";
    EXPECT_FALSE (user.exists());

    {
        // Started without a file, so "Logic" can only come from what the first run stored.
        Editor editor (juce::StringArray {});
        ASSERT_NE (waitForWindow(), nullptr);
        ASSERT_TRUE (editor.close());
    }
    EXPECT_EQ (storedCurrentMode (common), "Logic") << "the maps did not come back at the next start";

    // A common file that cannot be written: the maps go to the user's file in %APPDATA%.
    ASSERT_TRUE (common.setReadOnly (true));
    {
        // This file carries a different mode from the stored one, so the checks can tell which
        // settings file was written: "CC" must appear in the user's file while the common one
        // still says "Logic".
        Editor editor (juce::StringArray { files.getChildFile ("cc.lumo").getFullPathName() });
        ASSERT_NE (waitForWindow(), nullptr);
        ASSERT_TRUE (editor.close());
    }
    EXPECT_EQ (storedCurrentMode (user), "CC");
    EXPECT_EQ (storedCurrentMode (common), "Logic");
    files.deleteRecursively();
}

TEST (EditorOnWindows, ASecondStartHandsItsFileToTheFirstAndEnds)
{
    const auto files = makeScratchFolder ("handover");
    const auto settings = files.getChildFile ("settings");
    files.getChildFile ("program.lumo").replaceWithText (mapping ("Program", 2));

    Editor first (juce::StringArray { "--settings-dir", settings.getFullPathName() });
    // The first editor must be up before the second starts. Otherwise the two would race and
    // either could end up as the one that stays.
    ASSERT_NE (waitForWindow(), nullptr);

    Editor second (juce::StringArray { "--settings-dir", settings.getFullPathName(), files.getChildFile ("program.lumo").getFullPathName() });
    ASSERT_TRUE (second.started);
    ASSERT_TRUE (second.process.waitForProcessToFinish (30000)) << "the second start did not end";
    EXPECT_EQ (second.process.getExitCode(), 0u);
    // One window left also means that first.close(), which searches by title, reaches the first
    // editor.
    EXPECT_EQ (countWindows(), 1);

    // The first one took the file: it is the current mode it stores at quit.
    juce::Thread::sleep (500);
    ASSERT_TRUE (first.close());
    EXPECT_EQ (storedCurrentMode (settings.getChildFile ("common/KDorn.conf")), "Program");
    files.deleteRecursively();
}

TEST (EditorOnWindows, TheWindowFollowsTheScaleOfTheMonitorTheSettingAndTheCommandLine)
{
    const auto files = makeScratchFolder ("scale");
    const auto settings = files.getChildFile ("settings");

    /** The client area of the editor started with `args`, closed again, as "WxH". */
    auto clientSize = [&] (juce::StringArray args)
    {
        // Both inserts go to the front, so the value goes in before its switch. For { "--scale",
        // "150" } the result is --settings-dir, the path, --scale, 150.
        args.insert (0, settings.getFullPathName());
        args.insert (0, "--settings-dir");
        Editor editor (args);
        HWND w = waitForWindow();
        RECT client {};
        // Without a window the rectangle stays zero and the result is "0x0", so the comparison
        // fails with a readable value. ASSERT cannot be used here because it needs a function
        // returning void.
        if (w != nullptr)
            GetClientRect (w, &client);
        EXPECT_TRUE (editor.close());
        return juce::String (client.right - client.left) + "x" + juce::String (client.bottom - client.top);
    };

    EXPECT_EQ (clientSize ({}), "864x438");
    // 864 × 1.5 = 1296 and 438 × 1.5 = 657.
    EXPECT_EQ (clientSize ({ "--scale", "150" }), "1296x657");
    EXPECT_EQ (clientSize ({ "--scale", "200" }), "1728x876");

    // The choice kept in the settings file ("Scale" in the command menu), and --scale over it.
    {
        // No editor is running at this point, since clientSize closes each one before it returns.
        // The value must be saved before the next start reads it.
        juce::PropertiesFile props (settings.getChildFile ("common/KDorn.conf"), Settings::storageOptions());
        props.setValue ("scale", "125");
        ASSERT_TRUE (props.save());
    }
    // 864 × 1.25 = 1080, and 438 × 1.25 = 547.5, which becomes 548.
    EXPECT_EQ (clientSize ({}), "1080x548");
    EXPECT_EQ (clientSize ({ "--scale", "100" }), "864x438");
    // Drops the stored scale of 125, which would otherwise still apply in the monitor checks
    // below.
    settings.deleteRecursively();

    // The monitor's DPI, which Wine takes from the prefix's LogPixels. The client area is the
    // logical size times the scale, to the pixel (a half rounded to even, as JUCE rounds), and
    // --scale 100 gives the logical size itself on every monitor.
    const wchar_t* desktop = L"Control Panel\\Desktop";
    // 96 DPI is a scale of 1, so these are 120 / 96 = 1.25, 144 / 96 = 1.5 and 192 / 96 = 2.
    const struct
    {
        DWORD logPixels;
        const char* atMonitorScale;
    } monitors[] = { { 120, "1080x548" }, { 144, "1296x657" }, { 192, "1728x876" } };
    // Removes the value on every way out, including a failed ASSERT in the loop, so later tests do
    // not start at a changed DPI.
    const juce::ScopeGuard restoreLogPixels { [desktop] { RegDeleteKeyValueW (HKEY_CURRENT_USER, desktop, L"LogPixels"); } };
    for (const auto& monitor : monitors)
    {
        SCOPED_TRACE ("LogPixels " + std::to_string (monitor.logPixels));
        ASSERT_EQ (RegSetKeyValueW (HKEY_CURRENT_USER, desktop, L"LogPixels", REG_DWORD, &monitor.logPixels, sizeof (monitor.logPixels)),
                   ERROR_SUCCESS);
        EXPECT_EQ (clientSize ({}), juce::String (monitor.atMonitorScale));
        EXPECT_EQ (clientSize ({ "--scale", "100" }), "864x438");
    }
    files.deleteRecursively();
}

TEST (InstallerOnWindows, InstallsSilentlyOpensLumoFilesAndUninstallsWhatItInstalled)
{
    const auto installer = WineHost::dosFile (LUMO_INSTALLER_FILE);
    ASSERT_TRUE (installer.existsAsFile()) << LUMO_INSTALLER_FILE << " is not built (scripts/package --windows)";

    // ProgramW6432 names the 64-bit program folder even when a 32-bit process asks. Where it is
    // not set, ProgramFiles is used.
    const auto folder = juce::File (env ("ProgramW6432").isNotEmpty() ? env ("ProgramW6432") : env ("ProgramFiles"))
                            .getChildFile ("K-Dorn Lumo");
    const auto shortcut = juce::File (env ("ProgramData")).getChildFile ("Microsoft/Windows/Start Menu/Programs/K-Dorn Lumo.lnk");
    // Leftovers of an earlier installation would let the file checks below pass without the
    // installer having done anything.
    folder.deleteRecursively();

    juce::ChildProcess install;
    ASSERT_TRUE (install.start (juce::StringArray { installer.getFullPathName(), "/S" }, 0));
    ASSERT_TRUE (install.waitForProcessToFinish (120000));
    ASSERT_EQ (install.getExitCode(), 0u);

    for (const auto* name : { "kdorn-lumo.exe", "lumo.exe", "kdorn-lumo.ico", "LICENSE.txt", "uninstall.exe" })
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    EXPECT_TRUE (shortcut.existsAsFile());

    auto readKey = [] (const wchar_t* key) -> juce::String
    {
        wchar_t value[1024] {};
        // The size is in bytes, not characters. The null value name in the call reads the key's
        // default value, and a missing key or one of another type comes back as an empty string.
        DWORD size = sizeof (value);
        if (RegGetValueW (HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
            return {};
        return juce::String (value);
    };
    const auto progId = readKey (L".lumo");
    EXPECT_EQ (progId, "ZelkoAudio.KDornLumo.Mapping");
    // The lookup takes two steps, as the shell does it: the extension names a file type, and that
    // type's key holds the open command.
    const auto open = readKey ((progId + "\\shell\\open\\command").toWideCharPointer());
    // Both parts are quoted because the program folder's path contains spaces, and so may the path
    // of an opened file.
    EXPECT_EQ (open, "\"" + folder.getChildFile ("kdorn-lumo.exe").getFullPathName() + "\" \"%1\"");

    // The installed editor, opened as the file type's command would open it.
    {
        const auto files = makeScratchFolder ("installed");
        const auto file = files.getChildFile ("installed.lumo");
        file.replaceWithText (mapping ("Live", 4));
        juce::ChildProcess editor;
        // Editor would start the build in LUMO_BIN_DIR, so the installed program is started
        // directly. The added --settings-dir keeps the run out of the machine's own settings.
        ASSERT_TRUE (editor.start (juce::StringArray { folder.getChildFile ("kdorn-lumo.exe").getFullPathName(),
                                                       "--settings-dir", files.getChildFile ("settings").getFullPathName(),
                                                       file.getFullPathName() },
                                   0));
        HWND w = waitForWindow();
        ASSERT_NE (w, nullptr) << "the installed editor shows no window";
        RECT client {};
        GetClientRect (w, &client);
        EXPECT_EQ (client.right - client.left, 864);
        EXPECT_EQ (client.bottom - client.top, 438);
        PostMessageW (w, WM_CLOSE, 0, 0);
        EXPECT_TRUE (editor.waitForProcessToFinish (30000));
        EXPECT_EQ (storedCurrentMode (files.getChildFile ("settings/common/KDorn.conf")), "Live");
        files.deleteRecursively();
    }

    // The uninstaller runs from a copy of itself and returns at once, and removes the folder
    // before the shortcut and the file type: wait for all of it to go.
    juce::ChildProcess uninstall;
    ASSERT_TRUE (uninstall.start (juce::StringArray { folder.getChildFile ("uninstall.exe").getFullPathName(), "/S" }, 0));
    // An empty string from readKey stands for a key that is gone.
    const auto allGone = [&]
    {
        return ! folder.exists() && ! shortcut.exists() && readKey (L".lumo").isEmpty()
               && readKey (L"ZelkoAudio.KDornLumo.Mapping\\shell\\open\\command").isEmpty();
    };
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (! allGone() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (100);
    // The loop ends either when all is gone or after 60 seconds, so each item is checked again to
    // show which one remained.
    EXPECT_FALSE (folder.exists()) << "the program folder is still there";
    EXPECT_FALSE (shortcut.exists());
    EXPECT_EQ (readKey (L".lumo"), "");
    EXPECT_EQ (readKey (L"ZelkoAudio.KDornLumo.Mapping\\shell\\open\\command"), "");
}
