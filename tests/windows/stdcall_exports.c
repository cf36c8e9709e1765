/* The fixture's exports in the Windows system calling convention: a linker that is not told
 * otherwise decorates their names (FX_Open@4), which a host looking up "FX_Open" cannot find. */
#include <stdint.h>

#define FX_STDCALL_API __declspec(dllexport)

FX_STDCALL_API int32_t __stdcall FX_Open(int32_t* handle) {
    *handle = 1;
    return 0;
}
FX_STDCALL_API int32_t __stdcall FX_Close(int32_t handle) {
    return handle == 1 ? 0 : 1;
}
FX_STDCALL_API int32_t __stdcall FX_GetLibraryFolder(char* buffer, uint32_t* size) {
    (void)buffer;
    *size = 0;
    return 2;
}
FX_STDCALL_API int32_t __stdcall FX_ReadValue(const char* xml, int32_t* value) {
    (void)xml;
    *value = 0;
    return 3;
}
FX_STDCALL_API int32_t __stdcall FX_Wait(uint32_t milliseconds) {
    (void)milliseconds;
    return 0;
}
