# The tests of the Windows build (x86-64, see scripts/build-windows), which CTest runs under Wine.
#
# Folders of bin/ (CMAKE_RUNTIME_OUTPUT_DIRECTORY):
#   bin/       the deliverables, with the simulated libusb-1.0.dll beside them, where a host
#              installs a library's companions: the deliverables find it through their module
#              folder;
#   bin/host/  the test programs (the hosts) with the simulators they link, among them the
#              simulated ftd2xx.dll, found through the host program's folder as on a host.

if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()
set(BISS_WINDOWS_DELIVERABLE_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(BISS_WINDOWS_HOST_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/host)

# Every test program runs through Wine with a private prefix in the build folder
# (tests/windows/wine-e2e prepares it and stops its wine server at the end).
set(BISS_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH "Wine prefix of the Windows tests")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/windows/wine-run ${BISS_WINE_PREFIX})

# GoogleTest built for Windows from the sources Debian ships (package googletest), with its own
# compiler options only.
set(BISS_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${BISS_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")

enable_testing()
include(GoogleTest)
