/* The public header compiled as C. */
#include "GX39_1SL_interface.h"

int gx39_header_c_check(void) {
    unsigned int version[GX39_DLL_VERSION_SIZE];
    return (int)sizeof(version) + (int)eGX39_CONFIGURATION_ERROR + (int)eGX39_INTERFACE_VO5Z +
           (int)eGX39_CONFIG_CLOCK_ENABLE + (int)eGX39_WRITE_VERIFY;
}
