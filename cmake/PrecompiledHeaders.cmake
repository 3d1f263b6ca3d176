# JUCE's module headers are nearly all that one of the project's files costs to compile (about
# 6 of its 6 seconds), so each build parses them once into precompiled headers that the targets
# reuse: the core modules for the code that must stay free of the GUI, the GUI modules on top of
# them for the rest (cmake/JuceModules.cmake). A precompiled header serves only code compiled as
# it was, so libraries and programs compile alike (../CMakeLists.txt). LUMO_PCH=OFF builds
# without them.
option(LUMO_PCH "Precompile JUCE's module headers" ON)

set(_lumo_pch_core
    <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>
    <juce_cryptography/juce_cryptography.h> <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_devices/juce_audio_devices.h>)
set(_lumo_pch_gui ${_lumo_pch_core} <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h>)

if(LUMO_PCH)
    # Built only for the targets that reuse them.
    foreach(_kind core gui)
        add_library(lumo_pch_${_kind} STATIC EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaders.cpp)
        target_precompile_headers(lumo_pch_${_kind} PRIVATE ${_lumo_pch_${_kind}})
        # No definition of its own: a macro the header was made with must be there where it is used.
        target_link_libraries(lumo_pch_${_kind} PRIVATE lumo_juce_${_kind})
        lumo_warnings(lumo_pch_${_kind})
    endforeach()
endif()

# lumo_precompiled(TARGET core|graphics|gui): TARGET's files start from that precompiled header
# (the core one for graphics: juce_graphics' header pays only with the GUI's). A file that sets
# JUCE's options before it includes a module goes without (SKIP_PRECOMPILE_HEADERS).
function(lumo_precompiled target kind)
    if(NOT LUMO_PCH)
        return()
    endif()
    if(kind STREQUAL "graphics")
        set(kind core)
    endif()
    target_precompile_headers(${target} REUSE_FROM lumo_pch_${kind})
endfunction()
