# The suite cross-built for Windows and run under Wine (scripts/test --windows): every folder
# whose tests stay inside the process or start lumo.exe (tests/CMakeLists.txt lists them), and
# this folder's own tests of what only Windows has (lumo_windows_tests). Left out: what drives
# X11 itself (the real-window scripts, the shell's tests, the wizard's X11 and accessibility
# checks) and the faults only POSIX can stage (mount namespaces, file-size limits, FIFOs), and
# lumo's command-table checks, which run bash.
set(LUMO_TEST_EXCLUDE "/(FaultsSettingsTest|BoundedInputTest|WizardCloseTest|WizardAccessibilityTest|CommandTableTest)\\.cpp$")
# Wine's WinINet ignores receive time-outs (a stub), so these deadlines cannot hold under it. The
# wizard's fit check measures with the fonts a system has, and Wine's stand-ins are not Windows' own.
set(LUMO_TEST_SKIP "WizardLanguage.EveryTextOfTheWizardFitsInThePseudoLanguageAndInGerman:FirmwareCatalogue.AServerTooSlowForTheProbeIsUnavailable:FirmwareCatalogue.AStalledBodyEndsWithinTheFetchTimeOut:WizardTest.FailedDownloadsLoadNothingAndLeaveNoFile")
# This folder: what only Windows has. Its tests start the editor, run the installer and use the
# machine's own settings folders and single-instance lock, so they run alone.
function(lumo_windows_tests)
    file(GLOB _lumo_win_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.cpp)
    list(FILTER _lumo_win_tests EXCLUDE REGEX "/HttpsTest\\.cpp$")
    add_executable(windows_tests ${_lumo_win_tests})
    target_link_libraries(windows_tests PRIVATE lumo_test_support_gui lumo_app lumo_zelko)
    target_include_directories(windows_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows)
    target_compile_definitions(windows_tests PRIVATE LUMO_INSTALLER_FILE="${LUMO_INSTALLER_FILE}")
    lumo_warnings(windows_tests)
    lumo_precompiled(windows_tests gui)
    add_dependencies(windows_tests kdorn-lumo lumo_windows_installer)
    gtest_discover_tests(windows_tests
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "windows."
        ${_lumo_not_disabled}
        PROPERTIES LABELS windows TIMEOUT 300 RUN_SERIAL TRUE)

    # lumo.exe's mapping messages, byte for byte those of the Linux build (LUMO_LINUX_LUMO).
    if(LUMO_LINUX_LUMO)
        add_test(NAME windows.MessageBytesEqualLinux
                 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/message_bytes_test.sh $<TARGET_FILE:lumo> ${LUMO_LINUX_LUMO})
        set_tests_properties(windows.MessageBytesEqualLinux PROPERTIES LABELS windows TIMEOUT 300)
    endif()

    # The user's interface language as the system's, with a German user and an English one.
    add_test(NAME windows.LanguageOnWindows
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/language_test.sh $<TARGET_FILE:windows_tests>)
    set_tests_properties(windows.LanguageOnWindows PROPERTIES LABELS windows TIMEOUT 300)

    # HTTPS against a loopback server, under a wrapper that puts an authority of the test's own among
    # the roots Wine trusts, for this program alone.
    add_executable(https_tests ${CMAKE_CURRENT_SOURCE_DIR}/windows/HttpsTest.cpp)
    target_link_libraries(https_tests PRIVATE lumo_test_support lumo_upgrade)
    target_include_directories(https_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows)
    lumo_warnings(https_tests)
    lumo_precompiled(https_tests core)
    set_target_properties(https_tests PROPERTIES
        CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_SOURCE_DIR}/windows/support/trusted_root.sh;${CMAKE_CROSSCOMPILING_EMULATOR}")
    gtest_discover_tests(https_tests
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "windows."
        # Wine's Root store is the prefix's, shared by every program, and each program brings it in
        # line with the bundle it sees: two of these side by side take each other's authority away.
        PROPERTIES LABELS windows TIMEOUT 120 RESOURCE_LOCK wine_root_store)
endfunction()
