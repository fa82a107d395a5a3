# What `cmake --install` puts where, and the Debian package CPack makes of it (`cpack -G DEB` in a
# build tree; scripts/package builds and checks it).

install(TARGETS ghetto-nightly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(UNIX)
  # Manual pages are installed compressed, without a time stamp, so the package's bytes do not
  # change with the build's time.
  set(GHETTO_MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/man/ghetto-nightly.1)
  find_program(GHETTO_GZIP gzip)
  if(GHETTO_GZIP)
    set(GHETTO_MAN_PAGE_GZ ${CMAKE_CURRENT_BINARY_DIR}/ghetto-nightly.1.gz)
    add_custom_command(OUTPUT ${GHETTO_MAN_PAGE_GZ}
      COMMAND ${GHETTO_GZIP} -9 -n -c ${GHETTO_MAN_PAGE} > ${GHETTO_MAN_PAGE_GZ}
      DEPENDS ${GHETTO_MAN_PAGE}
      COMMENT "Compressing the manual page")
    add_custom_target(man-page ALL DEPENDS ${GHETTO_MAN_PAGE_GZ})
    install(FILES ${GHETTO_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${GHETTO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

set(CPACK_PACKAGE_NAME ghetto-nightly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "nightly maintenance of a bulletin-board text game")
set(CPACK_PACKAGE_DESCRIPTION
  "Run once a day from a board's nightly event, it walks the game's player\n"
  "file and applies the night's rules: interest on the gold in the safe, the\n"
  "hired thieves' and prostitutes' contracts, the ghetto boss's days on top,\n"
  "police raids, the daily resets and the NPCs' growth, and tells each player\n"
  "in a personal news file.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "ghetto-nightly developers <root@localhost>")
# The package installs where this build was configured to (scripts/package: /usr), so --help
# names the README where the package puts it.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# A Debian package where Debian runs; a zip of the same files elsewhere (the Windows build).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR ZIP)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ libraries the program links, found by dpkg-shlibdeps (Debian: dpkg-dev, file).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
