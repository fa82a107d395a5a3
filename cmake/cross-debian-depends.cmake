# Read by cpack (CPACK_PROJECT_CONFIG_FILE) for the Debian package of a cross build: its Depends
# come from dpkg-shlibdeps over the target's libraries in the cross compiler's root, which Debian
# registers as the cross packages (libc6-arm64-cross, ...) that stand for the target's own
# (libc6:arm64). The package is installed on the target, so it names the target's packages.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(ghetto_work "${CPACK_PACKAGE_DIRECTORY}/_shlibdeps")
file(MAKE_DIRECTORY "${ghetto_work}/debian")
# dpkg-shlibdeps reads the control file of a source tree.
file(WRITE "${ghetto_work}/debian/control"
  "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
execute_process(
  COMMAND dpkg-shlibdeps -O "-l${CPACK_GHETTO_TARGET_LIBRARIES}" -e "${CPACK_GHETTO_PROGRAM}"
  WORKING_DIRECTORY "${ghetto_work}"
  OUTPUT_VARIABLE ghetto_shlibs ERROR_VARIABLE ghetto_errors RESULT_VARIABLE ghetto_status)
if(NOT ghetto_status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${CPACK_GHETTO_PROGRAM}: ${ghetto_errors}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" ghetto_depends "${ghetto_shlibs}")
string(STRIP "${ghetto_depends}" ghetto_depends)
set(ghetto_arch "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
string(REPLACE "-${ghetto_arch}-cross" "" ghetto_depends "${ghetto_depends}")
string(REPLACE ":${ghetto_arch}" "" ghetto_depends "${ghetto_depends}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${ghetto_depends}")
