# JUCE's modules compiled once per build, in three static libraries, each over the one before:
#
#   lumo_juce_core      core, events, data_structures, cryptography, audio_basics, audio_devices:
#                       all that the engine (midi, model, ports, upgrade, devices, app, options)
#                       and its tests link, so a GUI class there fails to link;
#   lumo_juce_graphics  graphics: drawing without windows, for the printed sheet that lumo writes;
#   lumo_juce_gui       gui_basics: windows, for the editor and the wizard. (gui_extra holds
#                       nothing the programs use, and is not compiled.)
#
# JUCE's module targets are INTERFACE libraries that hand their unity file, and those of every
# module they depend on, to whoever links them; linked as they are, the GUI library would compile
# the core modules a second time. So each library takes only its own modules' files, definitions
# and system libraries from the module targets, and gets the rest through the library below it.
#
# The settings of the modules must agree between the libraries, since headers compiled into one
# are used by the others: every library, and everything that links one, compiles with the same
# definitions (_lumo_juce_defs, public on the core library). Only JUCE_MODULE_AVAILABLE_* differ,
# and they must: a module compiled into the core library may not reach for a module above it.
# Where JUCE's core modules test them (juce_audio_devices includes juce_graphics' header for iOS
# alone; the rest is for Apple's and Android's platforms and plug-ins), nothing changes for these
# programs. Without gui_extra, JUCE leaves out the X11 and Windows hooks for windows embedded from
# other programs (XEmbed, ActiveX), of which the programs have none.
set(_lumo_juce_core_modules juce_core juce_events juce_data_structures juce_cryptography
                            juce_audio_basics juce_audio_devices)
set(_lumo_juce_graphics_modules juce_graphics)
set(_lumo_juce_gui_modules juce_gui_basics)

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

# _lumo_juce_library(NAME "MODULES" "MODULES BELOW"): NAME compiles MODULES' unity files, and
# knows the modules below as available.
function(_lumo_juce_library name modules below)
    add_library(${name} STATIC)
    foreach(_module ${below} ${modules})
        get_target_property(_defs juce::${_module} INTERFACE_COMPILE_DEFINITIONS)
        target_compile_definitions(${name} PRIVATE ${_defs})
    endforeach()
    foreach(_module ${modules})
        get_target_property(_sources juce::${_module} INTERFACE_SOURCES)
        list(FILTER _sources INCLUDE REGEX "\\.(c|cpp|mm)$")
        target_sources(${name} PRIVATE ${_sources})
        # Its system libraries, not the modules it depends on (plain juce_* names), which are
        # below.
        get_target_property(_libs juce::${_module} INTERFACE_LINK_LIBRARIES)
        if(_libs)
            list(FILTER _libs EXCLUDE REGEX "^juce_[a-z_0-9]+$")
            target_link_libraries(${name} PRIVATE ${_libs})
        endif()
    endforeach()
    target_link_libraries(${name} PRIVATE juce::juce_recommended_config_flags)
    target_include_directories(${name} PUBLIC
        $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()

_lumo_juce_library(lumo_juce_core "${_lumo_juce_core_modules}" "")
target_compile_definitions(lumo_juce_core PUBLIC ${_lumo_juce_defs}
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
_lumo_juce_library(lumo_juce_graphics "${_lumo_juce_graphics_modules}" "${_lumo_juce_core_modules}")
target_link_libraries(lumo_juce_graphics PUBLIC lumo_juce_core)
_lumo_juce_library(lumo_juce_gui "${_lumo_juce_gui_modules}"
                   "${_lumo_juce_core_modules};${_lumo_juce_graphics_modules}")
target_link_libraries(lumo_juce_gui PUBLIC lumo_juce_graphics)

if(UNIX AND NOT APPLE)
    # juce::URL's HTTPS.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LUMO_CURL REQUIRED IMPORTED_TARGET libcurl)
    target_link_libraries(lumo_juce_core PUBLIC PkgConfig::LUMO_CURL)
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        # Debian's JUCE attaches libpng/libjpeg (juce_graphics' image formats) only to juce_add_*
        # targets.
        target_link_libraries(lumo_juce_graphics PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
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
    target_link_libraries(lumo_juce_core PUBLIC ZLIB::ZLIB)
    target_link_libraries(lumo_juce_graphics PUBLIC PNG::PNG JPEG::JPEG)
endif()

# lumo_links_gui(VAR TARGET...): whether any TARGET reaches lumo_juce_gui through its links.
function(lumo_links_gui var)
    set(_seen)
    set(_todo ${ARGN})
    set(${var} OFF PARENT_SCOPE)
    while(_todo)
        list(POP_FRONT _todo _t)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _t "${_t}")
        if(_t STREQUAL "lumo_juce_gui")
            set(${var} ON PARENT_SCOPE)
            return()
        endif()
        if(NOT TARGET ${_t} OR _t IN_LIST _seen)
            continue()
        endif()
        list(APPEND _seen ${_t})
        get_target_property(_links ${_t} INTERFACE_LINK_LIBRARIES)
        if(_links)
            list(APPEND _todo ${_links})
        endif()
    endwhile()
endfunction()
