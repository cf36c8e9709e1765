// The GX29 result codes: texts and types.
#pragma once

#include "library/common/error_ring.h"

/// Codes 0..27; 26 has no text of its own ("Error text missing!", type left as it was).
const chip_library::ErrorTable& gx29ErrorTable();
