// The GX29_ exports of the register-word transport.
#include "GX29_1SL_interface.h"
#include "library/gx29_1sl/gx29_handles.h"

namespace {

// Single words and runs of words pass from the C interface to the chip object through the handle
// table. Runs go through checkRun first, inside the lambda, because the count arrives as a pointer
// and is signed, while the class methods take an unsigned count.
constexpr unsigned kLastWriteMode = eGX29_WRITE_VERIFY;

/// The checks of a run's count and buffer: 0, 5 (null) or 7 (negative count).
int checkRun(const int* count, const void* values) {
    // A null buffer is accepted when the count is 0, since no element is touched then.
    if (count == nullptr || (*count > 0 && values == nullptr)) {
        return eGX29_PARAMETER_NOT_SPECIFIED;
    }
    return *count < 0 ? eGX29_VALUE_OUT_OF_RANGE : eGX29_OK;
}

}  // namespace

extern "C" {

GX29_API int GX29_CALL GX29_SetRegister(int handle, unsigned int address, int value, unsigned int mode) {
    const auto set = [&](GX29Class& chip) {
        return mode > kLastWriteMode ? static_cast<int>(eGX29_PARAMETER_NOT_SPECIFIED)
                                     : chip.eSetRegister(address, value, mode);
    };
    // Only a write mode reaches the chip.
    return gx29Handles().runByMode<"GX29_SetRegister">(handle, mode != eGX29_IMAGE_ONLY, set);
}

GX29_API int GX29_CALL GX29_WriteRegister(int handle, unsigned int first, const int* count,
                                          const int* values) {
    return gx29Handles().run<"GX29_WriteRegister">(handle, [&](GX29Class& chip) {
        const int checked = checkRun(count, values);
        // The cast relies on checkRun having refused negative counts: -1 would become 4294967295
        // words.
        return checked != eGX29_OK ? checked
                                   : chip.eWriteRegister(first, values, static_cast<std::uint32_t>(*count));
    });
}

GX29_API int GX29_CALL GX29_ReadRegister(int handle, unsigned int first, const int* count, int* values) {
    return gx29Handles().run<"GX29_ReadRegister">(handle, [&](GX29Class& chip) {
        const int checked = checkRun(count, values);
        // A count of 0 still has its start address checked: first 0x21 is refused as odd, 0x20
        // succeeds without a read.
        return checked != eGX29_OK ? checked
                                   : chip.eReadRegister(first, values, static_cast<std::uint32_t>(*count));
    });
}

}  // extern "C"
