// The RV library as the tests over several libraries call it (library_calls.h,
// library_calls_rv_family.h), loaded from RV_LIBRARY: it counts the slaves of the line when it
// re-initialises the link, and a parameter read may end with the notice that it corrected
// registers; its position read gives the addressed chip's position and status; it measures the
// gain within its adjustment alone and programs patterns alone. Its stands want a QZ3 of version
// 0x84 on the ZI3V, which has no memory banks to clear at every set-up.
#pragma once

#include "e2e/rv_1sl/rv_api.h"
#include "sim/control_rv.h"
#include "support/library_calls_rv_family.h"

#define RV_EXPORT(name) EXPORT_OF(RV, name)
RV_FAMILY_LIBRARY(Rv, RV, RV_EXPORT, rv, Initialize, eRV_SENSID, eRV_SLAVECOUNT, eRV_FREQ_AGS, eRV_FREQS,
                  eRV_CAL_FREQS, 0, RV_ZAP_WORDS, 0, eRV_PARAM_11, 3, eRV_CORRECTED_REGISTERS, 0x84)
