/* The public header compiled as C: its enumerations, sizes and prototypes. */
#include "NL_1SL_interface.h"

/* Redeclarations must agree with the header's prototypes, or the compiler refuses them. */
NL_API int NL_CALL NL_Open(int32_t* handle);
NL_API int NL_CALL NL_GetLastError(int32_t handle, int32_t* code, int32_t* type, char* text);
NL_API int NL_CALL NL_SaveRegister(int32_t handle, const char* fileName, int32_t start, uint32_t count,
                                   const int32_t* values);
NL_API int NL_CALL NL_GetParam(int32_t handle, uint32_t parameter, uint64_t* value);

int nlHeaderSizesFromC(void) {
    return (int)(sizeof(NL_ErrorEnum) + sizeof(NL_ErrorTypeEnum) + sizeof(NL_InterfaceEnum) +
                 sizeof(NL_ConfigDataEnum) + sizeof(NL_WriteVerifyEnum));
}

int nlHeaderValuesFromC(void) {
    return eNL_INVALID_PROFILE_CONFIG * 1000000 + eNL_COMMAND_UNLOCK * 1000 + eNL_INTERFACE_VO5Z * 100 +
           eNL_WRITE_AND_VERIFY * 10 + eNL_ERRTYPE_COMMUNICATION + NL_ERROR_TEXT_SIZE - 135 +
           NL_INTERFACE_INFO_SIZE - 100 + NL_REGISTER_IMAGE_SIZE - 1088 + NL_VERSION_WORDS - 4;
}
