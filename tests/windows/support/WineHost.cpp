/*
 * Translates paths between Wine and its Unix host and starts Unix programs there. Wine's own
 * functions are looked up at run time rather than linked, so the program also loads on plain
 * Windows, where the lookups give null and the translations come back empty. Starting a program
 * builds on both translations: the interpreter needs a DOS name to be launched, the watched folder
 * a Unix name for the script.
 */
#include "WineHost.h"

#include <windows.h>

namespace
{
    using ToUnix = char* (CDECL*) (LPCWSTR);
    using ToDos = WCHAR* (CDECL*) (LPCSTR);

    template <typename Fn>
    Fn wineFunction (const char* name)
    {
        return reinterpret_cast<Fn> (reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"kernel32.dll"), name)));
    }
} // namespace

bool WineHost::isWine()
{
    return GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr;
}

juce::String WineHost::unixPath (const juce::File& file)
{
    auto toUnix = wineFunction<ToUnix> ("wine_get_unix_file_name");
    if (toUnix == nullptr)
        return {};
    char* name = toUnix (file.getFullPathName().toWideCharPointer());
    if (name == nullptr)
        return {};
    // Wine allocates the name on the process heap, so it is copied first and then freed here.
    const auto result = juce::String::fromUTF8 (name);
    HeapFree (GetProcessHeap(), 0, name);
    return result;
}

juce::File WineHost::dosFile (const juce::String& unixPath)
{
    auto toDos = wineFunction<ToDos> ("wine_get_dos_file_name");
    if (toDos == nullptr)
        return {};
    WCHAR* name = toDos (unixPath.toRawUTF8());
    if (name == nullptr)
        return {};
    const juce::File result { juce::String (name) };
    HeapFree (GetProcessHeap(), 0, name);
    return result;
}

bool WineHost::startUnixProgram (const juce::StringArray& command, const juce::File& whileExists, int maxSeconds)
{
    const auto python = dosFile ("/usr/bin/python3");
    const auto watcher = juce::String (LUMO_TEST_SOURCE_DIR) + "/windows/support/unix_child.py";
    if (python == juce::File() || ! python.existsAsFile())
        return false;

    juce::StringArray line { python.getFullPathName(), watcher, unixPath (whileExists), juce::String (maxSeconds) };
    line.addArray (command);
    // This object goes at the return, but destroying it does not end the process it started. True
    // therefore means that the watcher was launched, not that the command succeeded.
    juce::ChildProcess process;
    return process.start (line, 0);
}
