// The GX39 result codes: texts and types.
#pragma once

#include "library/common/error_ring.h"

/// Codes 0..26 (the configuration error is 26); a code above has "Error text missing!".
const chip_library::ErrorTable& gx39ErrorTable();
