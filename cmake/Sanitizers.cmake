if(LUMO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(LUMO_FUZZ)
    # Coverage for libFuzzer everywhere; the fuzz targets themselves link it with -fsanitize=fuzzer.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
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
