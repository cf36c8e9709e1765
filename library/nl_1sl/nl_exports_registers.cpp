// The NL_ exports of the chip registers and parameters: the bank register, single registers and
// runs of registers, parameters with write and read-back, the sync offset and the transfer of the
// whole parameter area. Each checks the handle, runs one operation of the handle object and
// records a nonzero result in the handle's error ring.
#include "NL_1SL_interface.h"
#include "library/common/enum_arg.h"
#include "library/nl_1sl/nl_handles.h"

namespace {

using chip_library::above;
using chip_library::raw;
using nl_1sl::anyNull;

constexpr std::uint32_t kLastMode = eNL_WRITE_AND_VERIFY;

/// A write-verify mode above 2 for an open handle: refused with 5 and not logged (a handle that
/// is not open gives 1 whatever the mode).
bool refusedMode(int32_t handle, const NL_WriteVerifyEnum& mode) {
    return nlHandles().find(handle) != nullptr && above(mode, kLastMode);
}

/// A setter: its write modes reach the chip, the image mode does not.
template <chip_library::ExportName Name, class Operation>
int onChipByMode(int32_t handle, const NL_WriteVerifyEnum& mode, Operation&& operation) {
    return nlHandles().runByMode<Name>(handle, raw(mode) != eNL_WRITE_IMAGE, operation);
}

}  // namespace

extern "C" {

NL_API int NL_CALL NL_SwitchToBank(int32_t handle, uint32_t bank) {
    return nlHandles().run<"NL_SwitchToBank">(handle, [&](Handle& h) { return h.SwitchToBank(bank); });
}

NL_API int NL_CALL NL_SetRegister(int32_t handle, uint32_t index, uint32_t value, NL_WriteVerifyEnum mode) {
    if (refusedMode(handle, mode)) {
        return eNL_INVALID_PARAMETER;
    }
    return onChipByMode<"NL_SetRegister">(handle, mode,
                                          [&](Handle& h) { return h.SetRegister(index, value, raw(mode)); });
}

NL_API int NL_CALL NL_WriteRegister(int32_t handle, uint32_t start, uint32_t* count, const uint32_t* values) {
    return nlHandles().runCounted<"NL_WriteRegister">(handle, count, [&](Handle& h) {
        if (anyNull(count, values)) {
            if (count != nullptr) {
                *count = 0;  // nothing written
            }
            return eNL_INVALID_PARAMETER;
        }
        return h.WriteRegister(static_cast<std::uint8_t>(start), count, values);
    });
}

NL_API int NL_CALL NL_ReadRegister(int32_t handle, uint32_t start, uint32_t* count, uint32_t* values) {
    return nlHandles().runCounted<"NL_ReadRegister">(handle, count, [&](Handle& h) {
        return anyNull(count, values) ? eNL_INVALID_PARAMETER
                                      : h.ReadRegister(static_cast<std::uint8_t>(start), count, values);
    });
}

NL_API int NL_CALL NL_SetParam(int32_t handle, uint32_t parameter, uint32_t valueLow, uint32_t valueHigh,
                               NL_WriteVerifyEnum mode) {
    if (refusedMode(handle, mode)) {
        return eNL_INVALID_PARAMETER;
    }
    const std::uint64_t value = (std::uint64_t{valueHigh} << 32) | valueLow;
    return onChipByMode<"NL_SetParam">(handle, mode,
                                       [&](Handle& h) { return h.SetParam(parameter, value, raw(mode)); });
}

NL_API int NL_CALL NL_AdjustSyncOffset(int32_t handle, int8_t offset, uint32_t bits,
                                       NL_WriteVerifyEnum mode) {
    if (refusedMode(handle, mode)) {
        return eNL_INVALID_PARAMETER;
    }
    // Only the low bits of the offset count: its sign extension does not reach them.
    const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(offset));
    return onChipByMode<"NL_AdjustSyncOffset">(
        handle, mode, [&](Handle& h) { return h.AdjustSyncOffset(value, bits, raw(mode)); });
}

NL_API int NL_CALL NL_ReadParams(int32_t handle) {
    return nlHandles().run<"NL_ReadParams">(handle, [](Handle& h) { return h.ReadParams(); });
}

NL_API int NL_CALL NL_WriteParams(int32_t handle, uint32_t, uint32_t) {
    return nlHandles().run<"NL_WriteParams">(handle, [](Handle& h) { return h.WriteParams(); });
}

}  // extern "C"
