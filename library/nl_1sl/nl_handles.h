// The NL handle table, shared by the export sources of the deliverable.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "NL_1SL_interface.h"
#include "library/common/handle_table.h"
#include "library/nl_1sl/nl_calls.h"
#include "library/nl_1sl/nl_error_log.h"
#include "library/nl_1sl/nl_handle.h"

struct NlTraits {
    /// Which chips each export reaches.
    static constexpr std::span<const chip_library::CallRow> kCalls{nl_1sl::kNlCalls};
    using Chip = Handle;
    /// Objects made from a handle keep it alive after NL_Close.
    using Owner = std::shared_ptr<Handle>;
    /// Open with every handle counted (or no output): 1, nothing created.
    static constexpr int kOpenRefused = eNL_INVALID_HANDLE;
    static int convertStatus(std::uint32_t status) { return nl_1sl::convertBissError(status); }
    static void callStarts(Chip& chip) { chip.callStarts(); }
    static void logFailure(Chip& chip, int code) { chip.logFailure(code); }
    static const chip_library::ErrorLogStruct& newestError(const Chip& chip) { return chip.ring().newest(); }
    static NL_ErrorEnum giveBackHeld(Chip& chip) { return chip.giveBackHeld(); }
    static NL_ErrorEnum giveBackLineHeld(Chip& chip) { return chip.giveBackLineHeld(); }
    static NL_ErrorEnum giveBackAllHeld(Chip& chip) { return chip.giveBackAllHeld(); }
};

/// The library's one handle table.
chip_library::HandleTable<NlTraits>& nlHandles();

namespace nl_1sl {

/// A missing array, text, file name or output is refused with 5.
template <class... T>
bool anyNull(const T*... pointers) {
    return ((pointers == nullptr) || ...);
}

}  // namespace nl_1sl
