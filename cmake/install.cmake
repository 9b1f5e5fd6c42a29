# The installed layout: the programs in bin/, the terminal helper in libexec/ovex/ (where the
# programs look for it when it is not beside them).
set(OVEX_INSTALL_HELPERDIR ${CMAKE_INSTALL_LIBEXECDIR}/ovex)

# Deferred to the end of the top directory, so that programs added after this file (the desktop
# program) are installed too.
function(ovex_install_programs)
  foreach(program ovex ovexctl devicesim)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endforeach()
  if(TARGET termbridge)
    install(TARGETS termbridge RUNTIME DESTINATION ${OVEX_INSTALL_HELPERDIR})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL ovex_install_programs)

# Desktop integration and documentation (dist/). The PNG icons were made once from ovex.svg with
# rsvg-convert (Debian librsvg2-bin): for s in 16 22 24 32 48 64 128 256; do
#   rsvg-convert -w $s -h $s dist/icons/ovex.svg -o dist/icons/ovex-$s.png; done
set(OVEX_DIST ${PROJECT_SOURCE_DIR}/dist)
install(FILES ${OVEX_DIST}/ovex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${OVEX_DIST}/icons/ovex-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ovex.png)
endforeach()
install(FILES ${OVEX_DIST}/icons/ovex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${OVEX_DIST}/ovexctl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${OVEX_DIST}/ovexctl.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ovexctl)

# The user manual that Help > Ovex Manual shows (the program also carries a copy of its own).
install(FILES ${PROJECT_SOURCE_DIR}/docs/manual.html DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ovex)
