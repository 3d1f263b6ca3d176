# The Windows build, cross-built with MinGW-w64 (scripts/lib/windows.sh, cmake/MinGW-w64.toolchain.cmake):
# the programs' icon and version resources, a GUI program without a console, GoogleTest built from
# Debian's sources, and the NSIS installer script (scripts/package --windows runs makensis on it).
set(_lumo_win ${PROJECT_SOURCE_DIR}/resources/windows)
set(_lumo_gen ${CMAKE_BINARY_DIR}/generated)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(LUMO_ICO ${_lumo_gen}/kdorn-lumo.ico)
file(GLOB _lumo_icon_pngs ${PROJECT_SOURCE_DIR}/resources/desktop/icons/*.png)
add_custom_command(OUTPUT ${LUMO_ICO}
    COMMAND Python3::Interpreter ${_lumo_win}/make_ico.py ${LUMO_ICO} ${_lumo_icon_pngs}
    DEPENDS ${_lumo_win}/make_ico.py ${_lumo_icon_pngs}
    COMMENT "Packing the icon")
add_custom_target(lumo_windows_icon DEPENDS ${LUMO_ICO})

function(lumo_windows_resource target description)
    set(LUMO_RC_NAME ${target})
    set(LUMO_RC_DESCRIPTION ${description})
    configure_file(${_lumo_win}/lumo.rc.in ${_lumo_gen}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${_lumo_gen}/${target}.rc)
    set_source_files_properties(${_lumo_gen}/${target}.rc PROPERTIES OBJECT_DEPENDS ${LUMO_ICO})
    add_dependencies(${target} lumo_windows_icon)
endfunction()

lumo_windows_resource(lumo "K-Dorn Lumo command-line tool")
if(TARGET kdorn-lumo)
    set_target_properties(kdorn-lumo PROPERTIES WIN32_EXECUTABLE ON)
    lumo_windows_resource(kdorn-lumo "K-Dorn Lumo")
endif()

# The installer: the two programs, the licence and the icon in one folder, a Start-menu entry,
# the .lumo file type opening in the editor, and an uninstaller.
set(LUMO_INSTALLER_NAME "KDornLumo-${PROJECT_VERSION}-setup.exe")
set(LUMO_INSTALLER_FILE "${PROJECT_SOURCE_DIR}/build/package/${LUMO_INSTALLER_NAME}" CACHE FILEPATH
    "Where the Windows installer is made")
set(LUMO_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(LUMO_NSI ${CMAKE_BINARY_DIR}/installer/KDornLumo.nsi)
configure_file(${_lumo_win}/KDornLumo.nsi.in ${LUMO_NSI} @ONLY)
find_program(LUMO_MAKENSIS makensis)
get_filename_component(_lumo_installer_dir ${LUMO_INSTALLER_FILE} DIRECTORY)
add_custom_command(OUTPUT ${LUMO_INSTALLER_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_lumo_installer_dir}
    COMMAND ${LUMO_MAKENSIS} -V2 -DOUTFILE=${LUMO_INSTALLER_FILE} ${LUMO_NSI}
    DEPENDS ${LUMO_NSI} kdorn-lumo lumo ${LUMO_ICO} ${PROJECT_SOURCE_DIR}/LICENSE
    COMMENT "Making the installer ${LUMO_INSTALLER_FILE}")
add_custom_target(lumo_windows_installer DEPENDS ${LUMO_INSTALLER_FILE})

if(LUMO_BUILD_TESTS AND NOT TARGET GTest::gtest)
    # Debian ships GoogleTest as sources too; there is no MinGW build of it.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
    endif()
endif()
