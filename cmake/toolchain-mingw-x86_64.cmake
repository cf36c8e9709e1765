# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix): the
# same sources, built so that their Windows code can run here under Wine (see scripts/build-windows).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(BISS_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)

# Sections aligned in the file as in memory (4096, where the linker's default is 512). Wine maps
# such an image; one aligned to 512 it reads section by section into fresh memory and then
# changes each section's protection, which is most of the time a test program takes to start
# under Wine (the run starts one program per test).
foreach(_biss_kind EXE SHARED MODULE)
    string(APPEND CMAKE_${_biss_kind}_LINKER_FLAGS_INIT " -Wl,--file-alignment=4096")
endforeach()
