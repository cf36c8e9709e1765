// The RV8 library as the tests over several libraries call it (library_calls.h,
// library_calls_rv_family.h), loaded from RV8_LIBRARY: its parameter read counts the slaves of the
// line first; its position read gives the addressed chip's position and status.
#pragma once

#include "e2e/rv8_1sl/rv8_api.h"
#include "sim/control_rv8.h"
#include "support/library_calls_rv_family.h"

#define RV8_EXPORT(name) EXPORT_OF(RV8, name)
RV_FAMILY_LIBRARY(Rv8, RV8, RV8_EXPORT, rv8, ReadParams, eRV8_SENSID, eRV8_SLAVECOUNT, eRV8_FREQ_AGS,
                  eRV8_FREQS, eRV8_CAL_FREQS, 0, RV8_ZAP_REGISTERS, RV8_ZAP_RESULTS, eRV8_PARAM_12,
                  eRV8_CALRESULT_SPEED, 0, 0)
