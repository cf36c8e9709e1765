# Cross-compiling for Windows with Debian's mingw-w64, shared by the per-target toolchain files
# (toolchain-mingw-i686.cmake, toolchain-mingw-x86_64.cmake), which set BISS_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR and include this one.
#
# The POSIX thread model is used so that std::thread and std::mutex exist. Every DLL and program
# links libgcc, libstdc++ and winpthread statically, so that it imports only Windows system
# libraries and runs on a host without a MinGW runtime next to it.
#
# Libraries built for Windows from Debian's source packages (tinyxml2, later hidapi) are
# installed by scripts/build-windows into one prefix, passed as -DBISS_WINDOWS_PREFIX=<dir>.

set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${BISS_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${BISS_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${BISS_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${BISS_MINGW_TRIPLE}-gcc-ar-posix ${BISS_MINGW_TRIPLE}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${BISS_MINGW_TRIPLE}-gcc-ranlib-posix ${BISS_MINGW_TRIPLE}-ranlib REQUIRED)
find_program(CMAKE_OBJDUMP NAMES ${BISS_MINGW_TRIPLE}-objdump REQUIRED)

# DLLs without MinGW's "lib" prefix.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-rules.cmake)

# -static makes the linker take the static archives of the runtime (winpthread included);
# the Windows system libraries stay imports, as their archives hold only import stubs.
set(_biss_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_biss_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_biss_static_runtime}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_biss_static_runtime}")

# Headers and libraries come only from the target's own trees, never from the build machine.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BISS_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${BISS_MINGW_TRIPLE})
if(BISS_WINDOWS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${BISS_WINDOWS_PREFIX}")
    list(APPEND CMAKE_PREFIX_PATH "${BISS_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (FindPkgConfig) looks only at .pc files built for Windows.
set(ENV{PKG_CONFIG_LIBDIR} "${BISS_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${BISS_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
