/* The public header compiled as C: its enumerations, sizes and prototypes. */
#include "RV8_1SL_interface.h"

/* Redeclarations must agree with the header's prototypes, or the compiler refuses them. */
RV8_API int RV8_CALL RV8_Open(int32_t* handle);
RV8_API int RV8_CALL RV8_GetLastError(int32_t handle, int32_t* code, int32_t* type, char* text);
RV8_API int RV8_CALL RV8_SaveRegister(int32_t handle, const char* fileName, uint32_t startAddress,
                                      uint32_t* count, const uint32_t* values);
RV8_API int RV8_CALL RV8_ZapVerify(int32_t handle, RV8_VerifyEnum mode, uint32_t* toZap,
                                   uint32_t* zappedAgainst);

int rv8HeaderSizesFromC(void) {
    return (int)(sizeof(RV8_ErrorEnum) + sizeof(RV8_ErrorTypeEnum) + sizeof(RV8_InterfaceEnum) +
                 sizeof(RV8_ConfigDataEnum) + sizeof(RV8_ParamEnum) + sizeof(RV8_WriteVerifyEnum) +
                 sizeof(RV8_CalCfgEnum) + sizeof(RV8_CalDataEnum) + sizeof(RV8_CalResultEnum) +
                 sizeof(RV8_VerifyEnum));
}

int rv8HeaderValuesFromC(void) {
    return eRV8_IMAGE_OF_ANOTHER_CHIP * 1000000 + eRV8_PARAM_46 * 10000 + eRV8_READ_GAIN_ENABLE * 100 +
           eRV8_ERRTYPE_COMMUNICATION + RV8_ERROR_TEXT_SIZE - 104;
}
