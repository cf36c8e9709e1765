// The GX29 handle table, shared by the export sources of the deliverable.
#pragma once

#include <cstdint>
#include <span>

#include "GX29_1SL_interface.h"
#include "library/common/handle_table.h"
#include "library/gx29_1sl/gx29.h"
#include "library/gx29_1sl/gx29_calls.h"
#include "library/gx_family/gx_error_log.h"

struct Gx29HandleTraits {
    /// Which chips each export reaches.
    static constexpr std::span<const chip_library::CallRow> kCalls{gx29_1sl::kGx29Calls};
    using Chip = GX29Class;
    // Every handle number in use: nothing is created.
    static constexpr int kOpenRefused = eGX29_VALUE_OUT_OF_RANGE;
    static int convertStatus(std::uint32_t status) { return gx::convertBissStatus(status); }
    static void logFailure(Chip& chip, int code) { chip.eSetErrorLog(code); }
    static const chip_library::ErrorLogStruct& newestError(const Chip& chip) {
        return chip.errorLog().newest();
    }
    static int giveBackHeld(Chip& chip) { return chip.giveBackHeld(); }
    static int giveBackLineHeld(Chip& chip) { return chip.giveBackLineHeld(); }
    static int giveBackAllHeld(Chip& chip) { return chip.giveBackAllHeld(); }
};

/// The library's one handle table.
chip_library::HandleTable<Gx29HandleTraits>& gx29Handles();
