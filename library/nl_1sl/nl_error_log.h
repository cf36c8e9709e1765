// NL result codes: their texts and types, and the mapping of BiSS status ids onto them. Each
// handle keeps its failures in a chip_library::ErrorRing over this table.
#pragma once

#include <cstdint>

#include "NL_1SL_interface.h"
#include "library/common/error_ring.h"

namespace nl_1sl {

/// Text of an empty ring slot.
inline constexpr const char* kNoErrorText = "no last error logged";

/// The 30 codes with their standard texts and types; other codes get " Error Text missing!".
const chip_library::ErrorTable& errorTable();

/// BiSS call status id → NL code.
NL_ErrorEnum convertBissError(std::uint32_t status);

}  // namespace nl_1sl
