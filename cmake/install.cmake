# What `cmake --install` puts where, and the Debian package CPack makes of it (`cpack -G DEB` in a
# build tree; scripts/package builds and checks every artifact).
#
#   GHETTO_PACKAGE_MAINTAINER  the Debian package's maintainer, "Name <address>"; unset, the
#                              package names a placeholder that lintian reports

install(TARGETS ghetto-nightly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The maintainer is named by the package and by its changelog's entries.
set(GHETTO_PACKAGE_MAINTAINER "" CACHE STRING
  "Maintainer of the Debian package, as \"Name <address>\"")
if(GHETTO_PACKAGE_MAINTAINER)
  set(CPACK_PACKAGE_CONTACT "${GHETTO_PACKAGE_MAINTAINER}")
else()
  set(CPACK_PACKAGE_CONTACT "ghetto-nightly packager <packager@localhost>")
endif()

if(UNIX)
  # The manual page and the changelog are installed compressed, without a time stamp, so the
  # package's bytes do not change with the build's time. The changelog is CHANGELOG.md in the
  # format and under the name Debian gives the changelog of a package that is its own upstream;
  # the copyright file is Debian's machine-readable one.
  set(GHETTO_MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/man/ghetto-nightly.1)
  set(GHETTO_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md)
  find_program(GHETTO_GZIP gzip REQUIRED)
  set(GHETTO_MAN_PAGE_GZ ${CMAKE_CURRENT_BINARY_DIR}/ghetto-nightly.1.gz)
  set(GHETTO_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${GHETTO_MAN_PAGE_GZ}
    COMMAND ${GHETTO_GZIP} -9 -n -c ${GHETTO_MAN_PAGE} > ${GHETTO_MAN_PAGE_GZ}
    DEPENDS ${GHETTO_MAN_PAGE}
    COMMENT "Compressing the manual page")
  add_custom_command(OUTPUT ${GHETTO_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${GHETTO_CHANGELOG} -DOUTPUT=${GHETTO_CHANGELOG_GZ}
      -DPACKAGE=ghetto-nightly "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian-changelog.cmake
    DEPENDS ${GHETTO_CHANGELOG} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian-changelog.cmake
      ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian-changelog.awk
    COMMENT "Writing the Debian changelog from CHANGELOG.md"
    VERBATIM)
  add_custom_target(compressed-docs ALL DEPENDS ${GHETTO_MAN_PAGE_GZ} ${GHETTO_CHANGELOG_GZ})
  install(FILES ${GHETTO_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${GHETTO_CHANGELOG_GZ} packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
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


# A Debian package installs under /usr, whatever prefix `cmake --install` uses; --help names the
# README where the build's prefix puts it, so the package is built with prefix /usr (the
# default on Linux).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "The Debian package installs under /usr, but --help names the README under "
    "${CMAKE_INSTALL_PREFIX}; configure with -DCMAKE_INSTALL_PREFIX=/usr to package")
endif()
# A Debian package where Debian runs; a zip of the same files elsewhere (the Windows build).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR ZIP)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not a game a player starts, but the program a board's nightly event or cron runs as the owner
# of the game's files (root often): so in /usr/bin, where root's PATH finds it, and in misc.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The architecture is the one built for: a cross build is packaged for its target.
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  endif()
endif()
# The C and C++ libraries the program links, found by dpkg-shlibdeps (Debian: dpkg-dev, file);
# for a cross build among the target's libraries (cmake/cross-debian-depends.cmake).
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  list(GET CMAKE_FIND_ROOT_PATH 0 GHETTO_TARGET_ROOT)
  set(CPACK_GHETTO_TARGET_LIBRARIES "${GHETTO_TARGET_ROOT}/lib")
  set(CPACK_GHETTO_PROGRAM "${CMAKE_CURRENT_BINARY_DIR}/ghetto-nightly")
  set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_SOURCE_DIR}/cmake/cross-debian-depends.cmake")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
