# JUCE's module headers are nearly all that one of the project's files costs to compile (about
# 6 of its 6 seconds), so each build parses them once into precompiled headers that the targets
# reuse: the core modules for the code that must stay free of the GUI, the GUI modules on top of
# them for the rest. A precompiled header serves only code compiled as it was, position-
# independent for a library or an executable, so each kind has its own. LUMO_PCH=OFF builds
# without them.
option(LUMO_PCH "Precompile JUCE's module headers" ON)

set(_lumo_pch_core
    <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>
    <juce_cryptography/juce_cryptography.h> <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_devices/juce_audio_devices.h>)
set(_lumo_pch_gui ${_lumo_pch_core} <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h>)

if(LUMO_PCH)
    foreach(_kind core gui)
        add_library(lumo_pch_${_kind} STATIC ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaders.cpp)
        target_precompile_headers(lumo_pch_${_kind} PRIVATE ${_lumo_pch_${_kind}})
    endforeach()
    # No definition of its own: a macro the header was made with must be there where it is used.
    add_executable(lumo_pch_gui_program ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeadersMain.cpp)
    target_precompile_headers(lumo_pch_gui_program PRIVATE ${_lumo_pch_gui})
    foreach(_target lumo_pch_core lumo_pch_gui lumo_pch_gui_program)
        target_link_libraries(${_target} PRIVATE lumo_juce)
        lumo_warnings(${_target})
    endforeach()
endif()

# lumo_precompiled(TARGET core|gui): TARGET's files start from that precompiled header. A file
# that sets JUCE's options before it includes a module goes without (SKIP_PRECOMPILE_HEADERS).
function(lumo_precompiled target kind)
    if(NOT LUMO_PCH)
        return()
    endif()
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
        if(NOT kind STREQUAL "gui")
            message(FATAL_ERROR "lumo_precompiled: programs reuse the GUI header only")
        endif()
        target_precompile_headers(${target} REUSE_FROM lumo_pch_gui_program)
    else()
        target_precompile_headers(${target} REUSE_FROM lumo_pch_${kind})
    endif()
endfunction()
