// Calling convention of the Windows system and driver libraries (stdcall on 32-bit Windows),
// for declaring the entry points of libraries that are loaded at run time.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define PLATFORM_WINAPI __stdcall
#else
#define PLATFORM_WINAPI
#endif
