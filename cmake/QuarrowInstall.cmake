# `cmake --install` puts both programs under the prefix, with a desktop entry
# and an icon so that the desktop's menus list Quarrow.
include(GNUInstallDirs)
install(TARGETS quarrow quarrow-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual page and the bash completion of quarrow-cli, a component of
# their own so that a test can install just them.
install(FILES ${QUARROW_CLI_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli-help)
install(FILES ${QUARROW_CLI_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quarrow-cli COMPONENT cli-help)
install(FILES ${CMAKE_SOURCE_DIR}/data/quarrow.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/quarrow.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Plug-ins: the checking program goes where helper programs go, and the
# program finds it from its own folder; the header goes to plug-in writers.
install(TARGETS quarrow-plugin-probe quarrow-render RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quarrow)
install(FILES ${CMAKE_SOURCE_DIR}/include/quarrow/plugin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quarrow)
file(RELATIVE_PATH QUARROW_LIBEXEC_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/quarrow)
target_compile_definitions(quarrow_shell PRIVATE QUARROW_LIBEXEC_FROM_BIN="${QUARROW_LIBEXEC_FROM_BIN}")
target_compile_definitions(quarrow_engine_queue PRIVATE QUARROW_LIBEXEC_FROM_BIN="${QUARROW_LIBEXEC_FROM_BIN}")
# The user guide that Help > Contents opens: installed with the documentation,
# copied beside the program in the build tree; the window looks in both.
install(FILES ${CMAKE_SOURCE_DIR}/docs/user-guide.html DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${CMAKE_SOURCE_DIR}/docs/user-guide.html ${CMAKE_BINARY_DIR}/user-guide.html COPYONLY)
file(RELATIVE_PATH QUARROW_DOC_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DOCDIR})
target_compile_definitions(quarrow_gui PRIVATE QUARROW_DOC_FROM_BIN="${QUARROW_DOC_FROM_BIN}")
