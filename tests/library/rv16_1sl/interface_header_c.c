/* The public header compiled as C: its enumerations, sizes and prototypes. */
#include "RV16_1SL_interface.h"

/* Redeclarations must agree with the header's prototypes, or the compiler refuses them. */
RV16_API int RV16_CALL RV16_Open(int* handle);
RV16_API int RV16_CALL RV16_GetLastError(int handle, RV16_ErrorEnum* code, RV16_ErrorTypeEnum* type,
                                         char* text);
RV16_API int RV16_CALL RV16_ReadSens(int handle, uint32_t* positions, uint32_t* errorBits,
                                     uint32_t* warningBits, uint32_t* status, uint32_t* ports,
                                     uint32_t* gain);
RV16_API int RV16_CALL RV16_SaveRegister(int handle, const char* fileName, uint32_t startAddress,
                                         uint32_t* count, const uint32_t* values);

/* Adds up the sizes a C compiler gives the nine enumeration types, so the C++ test can compare the
   sum with 9 * 4 = 36 bytes. */
int rv16HeaderSizesFromC(void) {
    return (int)(sizeof(RV16_ErrorEnum) + sizeof(RV16_ErrorTypeEnum) + sizeof(RV16_InterfaceEnum) +
                 sizeof(RV16_ConfigDataEnum) + sizeof(RV16_ParamEnum) + sizeof(RV16_WriteVerifyEnum) +
                 sizeof(RV16_CalCfgEnum) + sizeof(RV16_CalDataEnum) + sizeof(RV16_VerifyEnum));
}

/* Packs four enumerators into separate decimal digits of one int, so a changed value shows in its
   own place of the sum. The term RV16_ERROR_TEXT_SIZE - 103 adds nothing as long as the size is
   103. */
int rv16HeaderValuesFromC(void) {
    return eRV16_IMAGE_OF_ANOTHER_CHIP * 1000000 + eRV16_PARAM_50 * 10000 + eRV16_CFG_ENABLE_TTL * 100 +
           eRV16_ERRTYPE_COMMUNICATION + RV16_ERROR_TEXT_SIZE - 103;
}
