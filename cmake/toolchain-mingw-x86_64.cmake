# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix): the
# same sources, built so that their Windows code can run here under Wine (see scripts/build-windows).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(BISS_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
