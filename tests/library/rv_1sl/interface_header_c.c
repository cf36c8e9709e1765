/* The public header compiled as C: its enumerations, sizes and prototypes. */
#include "RV_1SL_interface.h"

/* Redeclarations must agree with the header's prototypes, or the compiler refuses them. */
RV_API int RV_CALL RV_Open(int* handle);
RV_API int RV_CALL RV_GetLastError(int handle, RV_ErrorEnum* code, RV_ErrorTypeEnum* type, char* text);
RV_API int RV_CALL RV_ReadSens(int handle, uint32_t* position, uint32_t* status);
RV_API int RV_CALL RV_SaveRegister(int handle, const char* fileName, uint32_t address, uint32_t* count,
                                   const uint32_t* values);
RV_API int RV_CALL RV_GetCalData(int handle, RV_CalDataEnum array, uint32_t* count, int32_t* values);

int rvHeaderSizesFromC(void) {
    return (int)(sizeof(RV_ErrorEnum) + sizeof(RV_ErrorTypeEnum) + sizeof(RV_InterfaceEnum) +
                 sizeof(RV_ConfigDataEnum) + sizeof(RV_ParamEnum) + sizeof(RV_WriteVerifyEnum) +
                 sizeof(RV_CalDataEnum) + sizeof(RV_CalCfgEnum));
}

int rvHeaderValuesFromC(void) {
    return eRV_CAL_GCC_RANGE * 1000000 + eRV_PARAM_50 * 10000 + eRV_READ_GAIN_ENABLE * 100 +
           eRV_INTERFACE_VO5Z + RV_ERROR_TEXT_SIZE - 104;
}
