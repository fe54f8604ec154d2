# `cmake --install` puts both programs under the prefix, with a desktop entry
# and an icon so that the desktop's menus list Quarrow.
include(GNUInstallDirs)
install(TARGETS quarrow quarrow-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/quarrow.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/quarrow.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Plug-ins: the checking program goes where helper programs go, and the
# program finds it from its own folder; the header goes to plug-in writers.
install(TARGETS quarrow-plugin-probe RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quarrow)
install(FILES ${CMAKE_SOURCE_DIR}/include/quarrow/plugin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quarrow)
file(RELATIVE_PATH QUARROW_LIBEXEC_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/quarrow)
target_compile_definitions(quarrow_shell PRIVATE QUARROW_LIBEXEC_FROM_BIN="${QUARROW_LIBEXEC_FROM_BIN}")
