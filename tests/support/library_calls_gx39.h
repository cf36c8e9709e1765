// The GX39 library as the tests over several libraries call it (library_calls.h,
// library_calls_gx_family.h), loaded from GX39_LIBRARY: its interfaces 2 and 3 are the BiSS
// layer's 5 and 6 (it has none for the ZI3V); parameter 16 puts a chip in SSI mode.
#pragma once

#include "e2e/gx39_1sl/gx39_api.h"
#include "sim/control_gx39.h"
#include "support/library_calls_gx_family.h"

#define GX39_EXPORT(name) EXPORT_OF(GX39, name)
GX_FAMILY_LIBRARY(Gx39, GX39, GX39_EXPORT, gx39, eGX39_INTERFACE_HID, eGX39_INTERFACE_RU4Z,
                  eGX39_INTERFACE_VO5Z, 3, 16)
