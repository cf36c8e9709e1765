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

/// Whether a call that failed with `code` met a failure of the adapter or of its USB connection,
/// after which the adapter may have left the bus and come back, its device handle gone for good:
/// 3 (adapter not found or not answering), 8 (a USB transfer failed) and 16 (the BiSS master does
/// not answer), whichever adapter and call. Not what the chip or the line gives: a busy or missing
/// chip, a corrupted header or answer, a read-back that differs (12, 13, 17, 20, 23 to 26); nor a
/// chip command that failed, a wrong use or a file. Over BiSS the code does not tell it alone: 17
/// stands for any status the handle does not tell apart (`adapterFailedStatus`).
bool adapterFailed(int code);

/// Whether a BiSS call that gave `status` met a failure of the adapter or of its USB connection: a
/// transfer that failed or was lost, an answer that did not come in time, the adapter gone, the
/// master not answering; whatever NL code the status becomes. The statuses
/// `chip_library::accessFate` takes as a transfer that failed; not an access that got no good answer
/// (a busy or missing chip, a corrupted header or answer: 14, 24; no start bit from the line: 13),
/// nor a call refused before anything was sent.
bool adapterFailedStatus(int status);

}  // namespace nl_1sl
