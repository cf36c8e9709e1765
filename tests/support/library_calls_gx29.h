// The GX29 library as the tests over several libraries call it (library_calls.h,
// library_calls_gx_family.h), loaded from GX29_LIBRARY: its interfaces 3, 4, 5 are the BiSS layer's
// 4, 5, 6, the HID adapter taken in mode 1; parameter 38 puts a chip in SSI mode; the I2C device
// behind the chip.
#pragma once

#include "e2e/gx29_1sl/gx29_api.h"
#include "sim/control_gx29.h"
#include "support/library_calls_gx_family.h"

#define GX29_EXPORT(name) EXPORT_OF(GX29, name)
GX_FAMILY_LIBRARY(Gx29, GX29, GX29_EXPORT, gx29, eGX29_INTERFACE_HID_MODE1, eGX29_INTERFACE_ZI3V,
                  eGX29_INTERFACE_VO5Z, 1, 38)
