# GoogleTest built from the sources Debian's googletest package installs, for cross builds that
# cannot link the build machine's libgtest. Defines GTest::gtest, GTest::gtest_main, GTest::gmock
# and GTest::gmock_main like find_package(GTest) does, and sets GTest_FOUND.
#
#   include(cmake/googletest-from-source.cmake)
#
# GHETTO_GOOGLETEST_SOURCE points at another copy of the sources.
set(GHETTO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")

if(TARGET GTest::gtest)
  set(GTest_FOUND TRUE)
elseif(EXISTS "${GHETTO_GOOGLETEST_SOURCE}/CMakeLists.txt")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # GoogleTest is built with its own warning flags, not the project's.
  get_directory_property(ghetto_saved_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory("${GHETTO_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${ghetto_saved_options}")
  foreach(library gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
  set(GTest_FOUND TRUE)
else()
  set(GTest_FOUND FALSE)
endif()
