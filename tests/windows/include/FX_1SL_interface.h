/* Public header of the fixture DLL that proves the Windows export check: laid out like a
 * deliverable's header (export macro, C calling convention, extern "C"), compiled as C and C++. */
#ifndef FX_1SL_INTERFACE_H
#define FX_1SL_INTERFACE_H

#include <stdint.h>

#ifdef _WIN32
#ifdef FX_BUILDING_LIBRARY
#define FX_API __declspec(dllexport)
#else
#define FX_API __declspec(dllimport)
#endif
#define FX_CALL __cdecl
#else
#define FX_API __attribute__((visibility("default")))
#define FX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum FX_ErrorEnum {
    FX_OK = 0,
    FX_INVALID_HANDLE = 1,
    FX_BUFFER_TOO_SMALL = 2,
    FX_BAD_INPUT = 3
} FX_ErrorEnum;

FX_API int32_t FX_CALL FX_Open(int32_t* handle);
FX_API int32_t FX_CALL FX_Close(int32_t handle);
FX_API int32_t FX_CALL FX_GetLibraryFolder(char* buffer, uint32_t* size);
FX_API int32_t FX_CALL FX_ReadValue(const char* xml, int32_t* value);
FX_API int32_t FX_CALL FX_Wait(uint32_t milliseconds);

#ifdef __cplusplus
}
#endif

#endif
