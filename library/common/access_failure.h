// What a register access of a chip that failed tells of the chip: the one rule by which the chip
// libraries tell a chip that took no access from a transfer lost on the way to it.
#pragma once

#include "library/common/biss_calls.h"

namespace chip_library {

/// Whether a register access that failed with BiSS status `status` went over the link whole and
/// the chip took none of it: the slave rejected the access (14), or no slave answered the register
/// communication of the frames (24; 15 in the RV family's BiSS layer, which reports it as the
/// frame's failure). A chip sending SSI answers no register access so. Such a write did not land.
/// Any other failure, a USB transfer lost (8) or a master that did not answer (12) above all, may
/// have cut the access anywhere: a write may have landed.
inline bool refusedByChip(int status) {
    return status == biss_id::kRegisterCountError || status == biss_id::kCommFailed ||
           status == biss_id::kRegCommFailed;
}

}  // namespace chip_library
