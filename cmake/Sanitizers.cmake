# Sanitizer builds. One clang build serves both the sanitizer suite and the fuzz targets
# (LUMO_SANITIZE with LUMO_FUZZ): everything carries libFuzzer's coverage hooks, which cost the
# tests little, and only the fuzz targets link libFuzzer itself (tests/fuzz). JUCE's modules, the
# bulk of every build, are then compiled once for both.
option(LUMO_TSAN "Build with ThreadSanitizer (clang or gcc)" OFF)

if(LUMO_TSAN AND (LUMO_SANITIZE OR LUMO_FUZZ))
    message(FATAL_ERROR "LUMO_TSAN cannot be combined with LUMO_SANITIZE or LUMO_FUZZ")
endif()
if(LUMO_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LUMO_FUZZ needs clang (libFuzzer)")
endif()

if(LUMO_SANITIZE OR LUMO_FUZZ)
    set(_lumo_sanitizers address,undefined)
    if(LUMO_FUZZ)
        string(APPEND _lumo_sanitizers ",fuzzer-no-link")
    endif()
    add_compile_options(-fsanitize=${_lumo_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(LUMO_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
if(LUMO_SANITIZE AND UNIX AND NOT APPLE)
    # JUCE opens the X11 libraries with dlopen and closes them at exit, after which LeakSanitizer
    # reports what they still hold as leaks from an "<unknown module>". Linked in, they stay loaded
    # to the end and their memory is seen as still referenced, which it is.
    set(_lumo_x11_linked)
    foreach(_lib libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrandr.so.2)
        find_library(_lumo_${_lib} NAMES ${_lib})
        if(_lumo_${_lib})
            list(APPEND _lumo_x11_linked "-l:${_lib}")
        endif()
    endforeach()
    if(_lumo_x11_linked)
        add_link_options("LINKER:--push-state,--no-as-needed" ${_lumo_x11_linked} "LINKER:--pop-state")
    endif()
endif()
