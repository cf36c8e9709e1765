// The GX29_ exports of positions, parameters and the chip procedures (I2C, ADC, firmware).
#include "GX29_1SL_interface.h"
#include "library/gx29_1sl/gx29_handles.h"

namespace {

// Each export passes its handle and a lambda to the shared table, and the lambda makes one call on
// the GX29Class object it is given. The status of that call, or of an argument check made first
// inside the lambda, is what the lambda returns. The lambdas capture the export's arguments by
// reference, so they may not outlive the call. The export's name goes along as a template argument
// and has to match the function it stands in.
chip_library::HandleTable<Gx29HandleTraits>& table = gx29Handles();

}  // namespace

extern "C" {

// ---- Positions ----------------------------------------------------------------------------------
// A position read over BiSS reaches every chip of the line (one frame carries them all); one over
// the HID adapter the addressed chip.

GX29_API int GX29_CALL GX29_ReadPosition(int handle, int* position, int* field12, int* field14, int* field6) {
    // eReadPosition works in HID modes 1 and 2 only; with a BiSS interface selected it returns
    // kNoInterface, and GX29_ReadBissPosition is the call to use.
    return table.run<"GX29_ReadPosition">(
        handle, [&](GX29Class& chip) { return chip.eReadPosition(position, field12, field14, field6); });
}

GX29_API int GX29_CALL GX29_ReadCapturedPosition(int handle, int* position, int* field12, int* field14,
                                                 int* field6) {
    return table.run<"GX29_ReadCapturedPosition">(handle, [&](GX29Class& chip) {
        return chip.eReadCapturedPosition(position, field12, field14, field6);
    });
}

GX29_API int GX29_CALL GX29_ReadNormalizedAngle(int handle, int* angle, int* field26, int* field6) {
    return table.run<"GX29_ReadNormalizedAngle">(
        handle, [&](GX29Class& chip) { return chip.eReadNormalizedAngle(angle, field26, field6); });
}

GX29_API int GX29_CALL GX29_ReadBissPosition(int handle, int* p1, int* p2, int* p3, int* p4, int* p5) {
    return table.run<"GX29_ReadBissPosition">(handle, [&](GX29Class& chip) {
        // The two null pointers stand for p6 and p7, the variant bit and variant byte, which this
        // signature does not offer.
        return chip.eReadBissPosition(p1, p2, p3, p4, p5, nullptr, nullptr);
    });
}

GX29_API int GX29_CALL GX29_ReadBissPositionEx(int handle, int* p1, int* p2, int* p3, int* p4, int* p6,
                                               int* p7, int* p5) {
    // The exported order is p1 to p4, p6, p7, p5, but the method takes p1 to p7 in sequence. Since
    // all are int pointers, the compiler would not notice a swap.
    return table.run<"GX29_ReadBissPositionEx">(
        handle, [&](GX29Class& chip) { return chip.eReadBissPosition(p1, p2, p3, p4, p5, p6, p7); });
}

GX29_API int GX29_CALL GX29_CalcPresetValue(int handle, int* preset) {
    return table.run<"GX29_CalcPresetValue">(handle,
                                             [&](GX29Class& chip) { return chip.eCalcPresetValue(preset); });
}

// ---- Parameters -------------------------------------------------------------------------------------

GX29_API int GX29_CALL GX29_SetParam(int handle, unsigned int parameter, unsigned int high, unsigned int low,
                                     unsigned int mode) {
    const auto set = [&](GX29Class& chip) {
        // Modes above eGX29_WRITE_VERIFY are stopped here because eSetParam does not check the
        // mode itself: it would treat a larger one as a write with neither status check nor
        // read-back.
        if (parameter >= GX29_PARAMETER_COUNT || mode > eGX29_WRITE_VERIFY) {
            // The cast gives both returns the type int; a lambda without a stated return type
            // needs them to agree.
            return static_cast<int>(eGX29_PARAMETER_NOT_SPECIFIED);
        }
        return chip.eSetParam(parameter, high, low, mode);
    };
    // Only a write mode reaches the chip.
    return table.runByMode<"GX29_SetParam">(handle, mode != eGX29_IMAGE_ONLY, set);
}

GX29_API int GX29_CALL GX29_ReadParam(int handle, unsigned int parameter) {
    return table.run<"GX29_ReadParam">(handle, [&](GX29Class& chip) {
        // eReadParam makes no range check of its own before it looks the parameter up, so the
        // limit is applied here.
        return parameter >= GX29_PARAMETER_COUNT ? static_cast<int>(eGX29_PARAMETER_NOT_SPECIFIED)
                                                 : chip.eReadParam(parameter);
    });
}

// Over BiSS the read detects the line first, reaching every chip of it.
GX29_API int GX29_CALL GX29_ReadParams(int handle) {
    return table.run<"GX29_ReadParams">(handle, [&](GX29Class& chip) { return chip.eReadParams(); });
}

GX29_API int GX29_CALL GX29_WriteParams(int handle, int verify, int /*unused*/) {
    // Any non-zero verify, negative ones included, asks for verification; the third argument has
    // no effect.
    return table.run<"GX29_WriteParams">(handle,
                                         [&](GX29Class& chip) { return chip.eWriteParams(verify != 0); });
}

// ---- Chip procedures --------------------------------------------------------------------------------

GX29_API int GX29_CALL GX29_WriteRegister_I2C(int handle, int first, unsigned int count, int device,
                                              const int* values) {
    return table.run<"GX29_WriteRegister_I2C">(handle, [&](GX29Class& chip) {
        // A null buffer is refused whatever the count, so even a count of 0 needs a valid pointer.
        return values == nullptr ? static_cast<int>(eGX29_PARAMETER_NOT_SPECIFIED)
                                 : chip.WriteRegisterI2C(first, count, device, values);
    });
}

GX29_API int GX29_CALL GX29_WriteRegister_I2C_Ex(int handle, unsigned int count, int device,
                                                 const int* values, const int* mask) {
    return table.run<"GX29_WriteRegister_I2C_Ex">(handle, [&](GX29Class& chip) {
        // Values and mask are both required; there is no form in which a null mask means all bits.
        return values == nullptr || mask == nullptr ? static_cast<int>(eGX29_PARAMETER_NOT_SPECIFIED)
                                                    : chip.WriteRegisterI2CEx(count, device, values, mask);
    });
}

GX29_API int GX29_CALL GX29_ReadRegister_I2C(int handle, int first, unsigned int* count, int device,
                                             int* values) {
    // Unlike the writes, the count is a pointer here, and it goes to runCounted as well as to the
    // lambda. The null check sits inside the lambda, so runCounted receives the pointer before it
    // has been checked.
    return table.runCounted<"GX29_ReadRegister_I2C">(handle, count, [&](GX29Class& chip) {
        return count == nullptr || values == nullptr ? static_cast<int>(eGX29_PARAMETER_NOT_SPECIFIED)
                                                     : chip.ReadRegisterI2C(first, count, device, values);
    });
}

GX29_API int GX29_CALL GX29_ReadAdcValues(int handle) {
    // No values come back through this export, only the status of the procedure.
    return table.run<"GX29_ReadAdcValues">(handle, [&](GX29Class& chip) { return chip.ReadAdcValues(); });
}

GX29_API int GX29_CALL GX29_ReadFirmwareRevision(int handle, int* revision) {
    return table.run<"GX29_ReadFirmwareRevision">(
        handle, [&](GX29Class& chip) { return chip.ReadFirmwareRevision(revision); });
}

GX29_API int GX29_CALL GX29_FlashFirmware(int handle, const char* file) {
    return table.run<"GX29_FlashFirmware">(handle, [&](GX29Class& chip) { return chip.FlashFirmware(file); });
}

}  // extern "C"
