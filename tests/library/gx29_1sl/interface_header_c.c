/* The public header compiled as C. */
#include "GX29_1SL_interface.h"

int gx29_header_c_check(void) {
    int version[GX29_DLL_VERSION_SIZE];
    return (int)sizeof(version) + (int)eGX29_CONFIGURATION_ERROR + (int)eGX29_INTERFACE_HID_MODE3 +
           (int)eGX29_CONFIG_BANK_ACCESS + (int)eGX29_WRITE_VERIFY;
}
