# `cmake --install` puts both programs under the prefix, with a desktop entry
# and an icon so that the desktop's menus list Quarrow.
include(GNUInstallDirs)
install(TARGETS quarrow quarrow-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/quarrow.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/quarrow.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
