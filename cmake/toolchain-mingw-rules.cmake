# Read after CMake's own platform rules (through CMAKE_USER_MAKE_RULES_OVERRIDE in
# toolchain-mingw.cmake). A DLL is named as hosts load it: RV16_1SL_interface.dll, not
# MinGW's default libRV16_1SL_interface.dll. Static and import libraries keep their prefix.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
set(CMAKE_SHARED_MODULE_PREFIX "")
