# What `cmake --install` puts in place, and the Debian package made from it (scripts/package).
# One application ID names the desktop entry, the icons, the MIME package and the AppStream file.
include(GNUInstallDirs)

set(LUMO_APP_ID "com.zelkoaudio.KDornLumo")
set(_desktop ${PROJECT_SOURCE_DIR}/resources/desktop)

install(TARGETS kdorn-lumo lumo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_desktop}/${LUMO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_desktop}/${LUMO_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# The AppStream file takes its release from project().
configure_file(${_desktop}/${LUMO_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/generated/${LUMO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/${LUMO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_desktop}/icons/${LUMO_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${_desktop}/icons/${LUMO_APP_ID}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${LUMO_APP_ID}.png)
endforeach()
# Made from the programs' option, command and key tables at build time (src/docs).
if(TARGET lumo_man_pages)
    install(FILES ${CMAKE_BINARY_DIR}/man/kdorn-lumo.1 ${CMAKE_BINARY_DIR}/man/lumo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# Made from lumo's command table at build time (src/CMakeLists.txt).
if(TARGET lumo_bash_completion)
    install(FILES ${CMAKE_BINARY_DIR}/lumo.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME lumo)
endif()

# The Debian package: dependencies from the programs' shared libraries; the desktop, icon and
# MIME caches are refreshed by the triggers of the packages that own them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kdorn-lumo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zelko Audio")
set(CPACK_PACKAGE_CONTACT "K-Dorn Lumo developers <support@zelko-audio.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for the K-Dorn MIDI controller and firmware upgrader")
set(CPACK_PACKAGE_DESCRIPTION "K-Dorn Lumo assigns the eight buttons of the K-Dorn USB MIDI controller in seven modes,
sends a mode's assignment to the controller, saves and loads mapping files, and upgrades the
firmware of the maker's MIDI devices. lumo reaches the same core from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LUMO_WEBSITE_URL}")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
