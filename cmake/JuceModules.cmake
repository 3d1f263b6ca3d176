# JUCE's modules compiled once, into one static library that every target links.
# The module targets are INTERFACE libraries that add their sources to whoever links them,
# so they are linked PRIVATE here and their include paths and definitions re-exported.
add_library(lumo_juce STATIC)
target_link_libraries(lumo_juce
    PRIVATE
        juce::juce_core
        juce::juce_cryptography
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_recommended_config_flags)

set(_lumo_juce_defs
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    JUCE_USE_XSHM=1
    JUCE_USE_XRENDER=0
    JUCE_USE_XCURSOR=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
if(WIN32)
    # HTTPS through WinINet.
    list(REMOVE_ITEM _lumo_juce_defs JUCE_USE_CURL=1 JUCE_LOAD_CURL_SYMBOLS_LAZILY=0)
    list(APPEND _lumo_juce_defs JUCE_USE_CURL=0)
endif()
target_compile_definitions(lumo_juce PUBLIC ${_lumo_juce_defs}
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

# Re-export what the module targets give their consumers.
target_include_directories(lumo_juce INTERFACE
    $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)

if(UNIX AND NOT APPLE)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LUMO_CURL REQUIRED IMPORTED_TARGET libcurl)
    target_link_libraries(lumo_juce PUBLIC PkgConfig::LUMO_CURL)
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        # Debian's JUCE attaches libpng/libjpeg only to juce_add_* targets.
        target_link_libraries(lumo_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endif()

if(WIN32)
    # Debian's JUCE takes zlib, libpng and libjpeg from the system; for MinGW zlib is Debian's
    # package and the other two are cross-built by scripts/lib/windows.sh (LUMO_WINDOWS_DEPS).
    # All linked in statically: the programs need no DLLs beside them.
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_link_libraries(lumo_juce PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)
endif()
