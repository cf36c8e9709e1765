// The GX29_ exports of re-initialisation, the SSI switch, the version and monitoring reads, the
// dynamic register words and the EDS checksum.
#include "GX29_1SL_interface.h"
#include "library/gx29_1sl/gx29_handles.h"

namespace {

/// The export body of an operation without arguments that reaches the addressed chip.
template <chip_library::ExportName Name>
int run(int handle, int (GX29Class::*operation)()) {
    // The member pointer lets one body serve the exports without further arguments, while the
    // export's name is fixed at compile time. The operation's result code is what the lambda hands
    // back.
    return gx29Handles().run<Name>(handle, [operation](GX29Class& chip) { return (chip.*operation)(); });
}

}  // namespace

extern "C" {

GX29_API int GX29_CALL GX29_Initialize(int handle) {
    return run<"GX29_Initialize">(handle, &GX29Class::eInitialize);
}

GX29_API int GX29_CALL GX29_SwitchToBiss(int handle, int* switched) {
    // Needs its own lambda because of the extra argument. switched may be null, since switchToBiss
    // tests it before each write.
    return gx29Handles().run<"GX29_SwitchToBiss">(
        handle, [&](GX29Class& chip) { return chip.eSwitchToBiss(switched); });
}

GX29_API int GX29_CALL GX29_ReadVersion(int handle) {
    return run<"GX29_ReadVersion">(handle, &GX29Class::eReadVersion);
}

GX29_API int GX29_CALL GX29_ReadSignalQuality(int handle) {
    // Over a BiSS adapter this can give 0 without having read or stored a word.
    return run<"GX29_ReadSignalQuality">(handle, &GX29Class::eReadSignalQuality);
}

GX29_API int GX29_CALL GX29_ReadStatusAndFaults(int handle) {
    return run<"GX29_ReadStatusAndFaults">(handle, &GX29Class::eReadStatusAndFaults);
}

GX29_API int GX29_CALL GX29_ReadTemperature(int handle) {
    return run<"GX29_ReadTemperature">(handle, &GX29Class::eReadTemperature);
}

GX29_API int GX29_CALL GX29_ReadResidueAndMaximumValues(int handle) {
    return run<"GX29_ReadResidueAndMaximumValues">(handle, &GX29Class::eReadResidueAndMaximumValues);
}

GX29_API int GX29_CALL GX29_ReadDynamicRegisters(int handle) {
    return run<"GX29_ReadDynamicRegisters">(handle, &GX29Class::eReadDynamicRegisters);
}

GX29_API int GX29_CALL GX29_SelectDynamicRegisters(int handle, const int* parameters, unsigned int count) {
    return gx29Handles().run<"GX29_SelectDynamicRegisters">(handle, [&](GX29Class& chip) {
        // The pointer is checked before the method runs, so a null array with count 2 gives 5 and
        // the earlier selection stays. Null with count 0 is accepted and empties the selection, as
        // the array is then not touched.
        return count > 0 && parameters == nullptr ? static_cast<int>(eGX29_PARAMETER_NOT_SPECIFIED)
                                                  : chip.eSelectDynamicRegisters(parameters, count);
    });
}

GX29_API int GX29_CALL GX29_CalculateEdsChecksum(int handle) {
    // Also usable with no interface selected, for the image alone.
    return run<"GX29_CalculateEdsChecksum">(handle, &GX29Class::eCalculateEdsChecksum);
}

}  // extern "C"
