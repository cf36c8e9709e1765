// The RV16 library as the tests over several libraries call it (library_calls.h,
// library_calls_rv_family.h), loaded from RV16_LIBRARY: its interfaces 1, 2, 3 are the BiSS layer's
// 4, 5, 6; its parameter read counts the slaves of the line first; its position read gives every
// chip's position.
#pragma once

#include "e2e/rv16_1sl/rv16_api.h"
#include "sim/control_rv16.h"
#include "support/library_calls_rv_family.h"

static_assert(RV16_MAX_SLAVES == test_support::library_calls::kLineSlaves);

#define RV16_EXPORT(name) EXPORT_OF(RV16, name)
RV_FAMILY_LIBRARY(Rv16, RV16, RV16_EXPORT, rv16, ReadParams, eRV16_CFG_SLAVE_ID, eRV16_CFG_SLAVE_COUNT,
                  eRV16_CFG_FREQ_AGS, eRV16_CFG_FREQ_SCD, eRV16_CAL_FREQ_SCD, 3, RV16_ZAP_REGISTERS,
                  RV16_ZAP_RESULTS, eRV16_PARAM_16, 4, 0, 0)
