// The GX39_ exports: each checks the handle and its arguments, runs one operation of the chip
// object, records a nonzero result in the handle's error ring and returns it. No exception
// leaves an export.
#include <initializer_list>
#include <memory>

#include "GX39_1SL_interface.h"
#include "library/common/handle_table.h"
#include "library/gx39_1sl/gx39.h"
#include "library/gx39_1sl/gx39_calls.h"
#include "library/gx_family/gx_files.h"
#include "library/gx_family/gx_result.h"

namespace {

// The hooks that fit the generic handle table to GX39Class. Everything is static: the table takes
// the type as its template argument and needs no object of it.
struct Gx39Traits {
    /// Which chips each export reaches.
    static constexpr std::span<const chip_library::CallRow> kCalls{gx39_1sl::kGx39Calls};
    using Chip = GX39Class;
    // Every handle number in use: nothing is created.
    static constexpr int kOpenRefused = eGX39_VALUE_OUT_OF_RANGE;
    // BiSS status codes and GX result codes are different number ranges, so a status has to pass
    // through this conversion before it can be returned or logged as a result.
    static int convertStatus(std::uint32_t status) { return gx::convertBissStatus(status); }
    static void logFailure(Chip& chip, int code) { chip.eSetErrorLog(code); }
    static const chip_library::ErrorLogStruct& newestError(const Chip& chip) {
        return chip.errorLog().newest();
    }
    static int giveBackHeld(Chip& chip) { return chip.giveBackHeld(); }
    static int giveBackLineHeld(Chip& chip) { return chip.giveBackLineHeld(); }
    static int giveBackAllHeld(Chip& chip) { return chip.giveBackAllHeld(); }
};

// The one table behind all exports. A handle is only a number to the caller; the chip object it
// stands for is created in GX39_Open and reached through this table from then on.
chip_library::HandleTable<Gx39Traits> table;

// Highest write mode the setters accept; a larger number is refused before the chip object sees
// it.
constexpr unsigned kLastWriteMode = eGX39_WRITE_VERIFY;

/// The checks of a run's count and buffer: 0, 5 (null) or 7 (negative count).
int checkRun(const unsigned int* count, const void* values) {
    // The null test of count comes first because the rest of the check reads through it. A null
    // buffer is accepted with a count of 0, since nothing would be read from it or written to it.
    if (count == nullptr || (*count > 0 && values == nullptr)) {
        return eGX39_PARAMETER_NOT_SPECIFIED;
    }
    // The count arrives unsigned but is judged as a signed number: 0xFFFFFFFF reads as -1 and
    // gives the range error, while 0 passes. A null buffer with such a count has already been
    // answered with the null error above.
    return static_cast<int>(*count) < 0 ? eGX39_VALUE_OUT_OF_RANGE : eGX39_OK;
}

// Lets the position exports test all their output pointers in one expression; an empty list gives
// false.
bool anyNull(std::initializer_list<const void*> pointers) {
    for (const void* p : pointers) {
        if (p == nullptr) {
            return true;
        }
    }
    return false;
}

/// The library's version, 1.0.0.2 (also the version of the Linux library's file, which the build
/// reads from here). GX39_GetDLLVersion gives parts 2, 3 and 4 in bits 0..7, 8..15 and 16..23
/// (0x20000), then part 1.
constexpr unsigned kDllVersion[4] = {1, 0, 0, 2};
// The shifts bind tighter than the ors, so each part lands in its own byte; a part above 255 would
// run into the next one.
constexpr unsigned kDllVersionMinorBuild = kDllVersion[1] | kDllVersion[2] << 8 | kDllVersion[3] << 16;
constexpr unsigned kDllVersionMajor = kDllVersion[0];

}  // namespace

extern "C" {

GX39_API int GX39_CALL GX39_Open(int* handle) {
    // The handle stays open when the BiSS connection cannot be opened: the HID adapter works
    // without one.
    int opened = eGX39_OK;
    // Two results come out of this call: the table's own, and the one of eOpen, which the lambda
    // leaves in opened through the reference. The chip object is returned to the table whatever
    // eOpen gave.
    const int r = table.open(handle, [&opened] {
        auto chip = std::make_unique<GX39Class>(chip_library::makeBissCallInterface());
        opened = chip->eOpen();
        return chip;
    });
    // The table's refusal goes first, because without a handle the caller has no object to which a
    // connection error could belong.
    return r != eGX39_OK ? r : opened;
}

GX39_API int GX39_CALL GX39_Close(int handle) {
    // The export's own name is a template argument here and in the run calls below, while kCalls
    // tells which chips each export reaches. A new or renamed export therefore needs its name kept
    // in step in both places.
    return table.close<"GX39_Close">(handle);
}

GX39_API int GX39_CALL GX39_GetDLLVersion(unsigned int* version) {
    // There is no handle in this call, so a null pointer is only returned as a code and enters no
    // error ring.
    if (version == nullptr) {
        return eGX39_PARAMETER_NOT_SPECIFIED;
    }
    // The caller's buffer must have room for two unsigned values: the packed lower parts first,
    // then the main version.
    version[0] = kDllVersionMinorBuild;
    version[1] = kDllVersionMajor;
    return eGX39_OK;
}

GX39_API int GX39_CALL GX39_GetLastError(int handle, int* code, int* type, char* text) {
    // Reading the log does not go through run, which would record a failure in the very ring being
    // read. The caller passes no buffer size, so text is taken to hold GX39_ERROR_TEXT_SIZE
    // characters.
    return gx::lastError(table, handle, code, type, text, GX39_ERROR_TEXT_SIZE);
}

// ---- Interface and configuration ----------------------------------------------------------------

GX39_API int GX39_CALL GX39_UseRevision(int handle, unsigned int revision) {
    return table.run<"GX39_UseRevision">(handle,
                                         [&](GX39Class& chip) { return chip.eUseRevision(revision); });
}

GX39_API int GX39_CALL GX39_ValueOfUsedRevision(int handle, unsigned int* revision) {
    return table.run<"GX39_ValueOfUsedRevision">(handle, [&](GX39Class& chip) {
        // The null test sits inside the lambda, not ahead of run, so that the refusal is recorded
        // in the handle's error ring like any other failure. The other exports that take pointers
        // follow the same pattern.
        return revision == nullptr ? eGX39_PARAMETER_NOT_SPECIFIED : chip.eValueOfUsedRevision(revision);
    });
}

// Another selection leaves the line whose chips the held settings belong to: they go back first.
GX39_API int GX39_CALL GX39_SetInterface(int handle, unsigned int interfaceNumber, const char* serial) {
    return chip_library::runSelection<"GX39_SetInterface">(
        table, handle, interfaceNumber, serial, [&](GX39Class& chip, chip_library::AdapterSerial opening) {
            // kGx39Vo5z is the highest interface number. A larger one is refused here, so
            // eSetInterface sees known numbers only and the present selection is not touched by a
            // bad one.
            return interfaceNumber > kGx39Vo5z ? eGX39_INTERFACE_NOT_SPECIFIED
                                               : chip.eSetInterface(interfaceNumber, opening);
        });
}

GX39_API int GX39_CALL GX39_GetInterface(int handle, int* interfaceNumber) {
    // Cleared before the handle is looked up, so the caller finds 0 and not an old value even when
    // the handle is unknown.
    if (interfaceNumber != nullptr) {
        *interfaceNumber = 0;
    }
    return table.run<"GX39_GetInterface">(handle, [&](GX39Class& chip) {
        return interfaceNumber == nullptr ? eGX39_PARAMETER_NOT_SPECIFIED
                                          : chip.eGetInterface(interfaceNumber);
    });
}

GX39_API int GX39_CALL GX39_SetConfig(int handle, unsigned int index, unsigned int value) {
    return table.run<"GX39_SetConfig">(handle,
                                       [&](GX39Class& chip) { return chip.eSetConfig(index, value); });
}

GX39_API int GX39_CALL GX39_GetConfig(int handle, unsigned int index, unsigned int* value) {
    // As in GX39_GetInterface, the output is 0 after a call that fails on its handle; the null
    // test here only guards this store, and the one in the lambda reports the error.
    if (value != nullptr) {
        *value = 0;
    }
    return table.run<"GX39_GetConfig">(handle, [&](GX39Class& chip) {
        return value == nullptr ? eGX39_PARAMETER_NOT_SPECIFIED : chip.eGetConfig(index, value);
    });
}

GX39_API int GX39_CALL GX39_GetInterfaceInfo(int handle, int kind, char* text) {
    return table.run<"GX39_GetInterfaceInfo">(handle, [&](GX39Class& chip) {
        return text == nullptr ? eGX39_PARAMETER_NOT_SPECIFIED : chip.eGetInterfaceInfo(kind, text);
    });
}

// ---- Parameters and registers of the image --------------------------------------------------------

GX39_API int GX39_CALL GX39_GetParam(int handle, unsigned int parameter, unsigned int* high,
                                     unsigned int* low) {
    return table.run<"GX39_GetParam">(handle, [&](GX39Class& chip) {
        // Only low is required at this point; high is handed on to eGetParam as the caller gave
        // it.
        if (parameter >= GX39_PARAMETER_COUNT || low == nullptr) {
            // The casts give both returns of the lambda the type int. Without them one would be
            // the enumeration and the other int, and the return type could not be deduced. A
            // conditional expression needs no cast, as it converts both sides to int.
            return static_cast<int>(eGX39_PARAMETER_NOT_SPECIFIED);
        }
        return chip.eGetParam(parameter, high, low);
    });
}

GX39_API int GX39_CALL GX39_GetCorrectedRegisters(int handle, int* flags) {
    return table.run<"GX39_GetCorrectedRegisters">(handle, [&](GX39Class& chip) {
        if (flags == nullptr) {
            return static_cast<int>(eGX39_PARAMETER_NOT_SPECIFIED);
        }
        // The flags are written straight into the caller's array. No size is passed, so the array
        // has to be large enough for all the flags GetCorrectedFlags writes.
        chip.data().GetCorrectedFlags(flags);
        return static_cast<int>(eGX39_OK);
    });
}

GX39_API int GX39_CALL GX39_GetRegister(int handle, unsigned int address, unsigned int* value) {
    return table.run<"GX39_GetRegister">(handle, [&](GX39Class& chip) {
        return value == nullptr ? eGX39_PARAMETER_NOT_SPECIFIED : chip.eGetRegister(address, value);
    });
}

// ---- Files ----------------------------------------------------------------------------------------

GX39_API int GX39_CALL GX39_SaveParams(int handle, const char* file, const char* text) {
    return table.run<"GX39_SaveParams">(handle,
                                        [&](GX39Class& chip) { return chip.eSaveParams(file, text); });
}

GX39_API int GX39_CALL GX39_LoadParams(int handle, const char* file, char* text) {
    return table.run<"GX39_LoadParams">(handle,
                                        [&](GX39Class& chip) { return chip.eLoadParams(file, text); });
}

GX39_API int GX39_CALL GX39_SaveRegister(int handle, const char* file, unsigned int first,
                                         const unsigned int* count, const int* values) {
    // The chip object is not used: the values come from the caller and not from the register
    // image. The handle serves to check the call and to give a failure an error ring to go to.
    return table.run<"GX39_SaveRegister">(
        handle, [&](GX39Class&) { return gx::SaveRegister(file, first, count, values); });
}

GX39_API int GX39_CALL GX39_LoadRegister(int handle, const char* file, unsigned int first,
                                         unsigned int* count, int* values) {
    return table.run<"GX39_LoadRegister">(
        handle, [&](GX39Class&) { return gx::LoadRegister(file, first, count, values); });
}

GX39_API int GX39_CALL GX39_SaveRegisterEx(int handle, const char* file, unsigned int first,
                                           unsigned int count, const int* values) {
    return table.run<"GX39_SaveRegisterEx">(
        handle, [&](GX39Class&) { return gx::SaveRegisterEx(file, first, count, values); });
}

GX39_API int GX39_CALL GX39_LoadRegisterEx(int handle, const char* file, unsigned int count, int* values,
                                           int* flags) {
    // A count of 0 is answered ahead of run because run would record it. The handle is looked up
    // first, so that an unknown handle still gets the result run has for it and not the range
    // error.
    if (table.find(handle) != nullptr && count == 0) {
        return eGX39_VALUE_OUT_OF_RANGE;  // not logged
    }
    return table.run<"GX39_LoadRegisterEx">(
        handle, [&](GX39Class&) { return gx::LoadRegisterEx(file, count, values, flags); });
}

// ---- Link -----------------------------------------------------------------------------------------

GX39_API int GX39_CALL GX39_Initialize(int handle) {
    return table.run<"GX39_Initialize">(handle, [&](GX39Class& chip) { return chip.eInitialize(); });
}

GX39_API int GX39_CALL GX39_SwitchToBiss(int handle, int* switched) {
    // The null test is a must: the switch stores 0 through the pointer before it does anything
    // else. The output becomes 1 when the chip had to be reached with SSI writes, and goes back to
    // 0 if it then reports a configuration error.
    return table.run<"GX39_SwitchToBiss">(handle, [&](GX39Class& chip) {
        return switched == nullptr ? eGX39_PARAMETER_NOT_SPECIFIED : chip.eSwitchToBiss(switched);
    });
}

// ---- Register words -------------------------------------------------------------------------------

GX39_API int GX39_CALL GX39_SetRegister(int handle, unsigned int address, unsigned int value,
                                        unsigned int mode) {
    // The mode is checked inside the operation, so a refused mode is recorded too. A mode above
    // the last one counts as a chip access for runByMode below, but ends here without any
    // transfer.
    const auto set = [&](GX39Class& chip) {
        return mode > kLastWriteMode ? eGX39_PARAMETER_NOT_SPECIFIED
                                     : chip.eSetRegister(address, value, mode);
    };
    // Only a write mode reaches the chip.
    return table.runByMode<"GX39_SetRegister">(handle, mode != eGX39_IMAGE_ONLY, set);
}

GX39_API int GX39_CALL GX39_WriteRegister(int handle, unsigned int first, const unsigned int* count,
                                          const int* values) {
    return table.run<"GX39_WriteRegister">(handle, [&](GX39Class& chip) {
        // checkRun has to come before *count is read for the call: it is what rules out a null
        // count.
        const int checked = checkRun(count, values);
        return checked != eGX39_OK ? checked : chip.eWriteRegister(first, values, *count);
    });
}

GX39_API int GX39_CALL GX39_ReadRegister(int handle, unsigned int first, const unsigned int* count,
                                         int* values) {
    return table.run<"GX39_ReadRegister">(handle, [&](GX39Class& chip) {
        const int checked = checkRun(count, values);
        return checked != eGX39_OK ? checked : chip.eReadRegister(first, values, *count);
    });
}

// ---- Parameters and version -----------------------------------------------------------------------

GX39_API int GX39_CALL GX39_SetParam(int handle, unsigned int parameter, unsigned int high, unsigned int low,
                                     unsigned int mode) {
    const auto set = [&](GX39Class& chip) {
        // An unknown mode gives the same code as an unknown parameter, not the range error.
        if (parameter >= GX39_PARAMETER_COUNT || mode > kLastWriteMode) {
            return static_cast<int>(eGX39_PARAMETER_NOT_SPECIFIED);
        }
        // A failed write of the parameter's own words puts its old value back into the image.
        // Parameters 206 and 207 are the exception to the modes: eSetParam keeps them in the chip
        // object and sends nothing, whichever mode is given.
        return chip.eSetParam(parameter, high, low, mode);
    };
    // Only a write mode reaches the chip.
    return table.runByMode<"GX39_SetParam">(handle, mode != eGX39_IMAGE_ONLY, set);
}

GX39_API int GX39_CALL GX39_ReadParam(int handle, unsigned int parameter) {
    // The value itself is not returned: the words read are stored in the image, from where
    // GX39_GetParam fetches them.
    return table.run<"GX39_ReadParam">(handle, [&](GX39Class& chip) {
        return parameter >= GX39_PARAMETER_COUNT ? eGX39_PARAMETER_NOT_SPECIFIED : chip.eReadParam(parameter);
    });
}

// Over BiSS the read detects the line first, reaching every chip of it.
GX39_API int GX39_CALL GX39_ReadParams(int handle) {
    return table.run<"GX39_ReadParams">(handle, [&](GX39Class& chip) { return chip.eReadParams(); });
}

// The last argument has no name and no effect; it stays because callers pass it. Any nonzero
// verify asks for reading back.
GX39_API int GX39_CALL GX39_WriteParams(int handle, int verify, int) {
    return table.run<"GX39_WriteParams">(handle,
                                         [&](GX39Class& chip) { return chip.eWriteParams(verify != 0); });
}

GX39_API int GX39_CALL GX39_ReadVersion(int handle) {
    // Needs no revision to be set beforehand. If one is in use and differs from the chip's, the
    // mismatch is returned, but the identity and revision read are already kept in the chip object
    // by then.
    return table.run<"GX39_ReadVersion">(handle, [&](GX39Class& chip) { return chip.eReadVersion(); });
}

// ---- Status, dynamic registers, positions ---------------------------------------------------------
// A position read over BiSS reaches every chip of the line (one frame carries them all); one over
// the HID adapter the addressed chip.

GX39_API int GX39_CALL GX39_ReadStatusAndFaults(int handle) {
    return table.run<"GX39_ReadStatusAndFaults">(
        handle, [&](GX39Class& chip) { return chip.eReadStatusAndFaults(); });
}

GX39_API int GX39_CALL GX39_SelectDynamicRegisters(int handle, const unsigned int* parameters,
                                                   unsigned int count) {
    return table.run<"GX39_SelectDynamicRegisters">(
        handle, [&](GX39Class& chip) { return chip.eSelectDynamicRegisters(parameters, count); });
}

GX39_API int GX39_CALL GX39_ReadDynamicRegisters(int handle) {
    return table.run<"GX39_ReadDynamicRegisters">(
        handle, [&](GX39Class& chip) { return chip.eReadDynamicRegisters(); });
}

GX39_API int GX39_CALL GX39_ReadBissPosition(int handle, int* multiturn, int* singleturn, int* upperFlag,
                                             int* lowerFlag, int* extra) {
    return table.run<"GX39_ReadBissPosition">(handle, [&](GX39Class& chip) {
        // All five outputs are required, even if the caller wants only one of them. On a null
        // pointer nothing is transferred and no output is changed.
        return anyNull({multiturn, singleturn, upperFlag, lowerFlag, extra})
                   ? eGX39_PARAMETER_NOT_SPECIFIED
                   : chip.eReadBissPosition(multiturn, singleturn, upperFlag, lowerFlag, extra);
    });
}

GX39_API int GX39_CALL GX39_ReadPosition(int handle, int* position, int* field12, int* field14, int* field6) {
    return table.run<"GX39_ReadPosition">(handle, [&](GX39Class& chip) {
        // Works through the HID adapter only; with a BiSS interface selected the chip object
        // refuses it, and GX39_ReadBissPosition is the call to use.
        return anyNull({position, field12, field14, field6})
                   ? eGX39_PARAMETER_NOT_SPECIFIED
                   : chip.eReadPosition(position, field12, field14, field6);
    });
}

GX39_API int GX39_CALL GX39_ReadNormalizedAngle(int handle, int* angle, int* field26, int* field6) {
    return table.run<"GX39_ReadNormalizedAngle">(handle, [&](GX39Class& chip) {
        return anyNull({angle, field26, field6}) ? eGX39_PARAMETER_NOT_SPECIFIED
                                                 : chip.eReadNormalizedAngle(angle, field26, field6);
    });
}

GX39_API int GX39_CALL GX39_CalcPresetValue(int handle, unsigned int* preset) {
    return table.run<"GX39_CalcPresetValue">(handle, [&](GX39Class& chip) {
        // eCalcPresetValue writes its result without testing the pointer, so null must be stopped
        // here. The result is only handed to the caller: writing it to the chip is a separate
        // GX39_SetParam.
        return preset == nullptr ? eGX39_PARAMETER_NOT_SPECIFIED : chip.eCalcPresetValue(preset);
    });
}

GX39_API int GX39_CALL GX39_CalculateEdsChecksum(int handle) {
    // Also of use with no interface selected: the checksum is then updated in the image alone.
    return table.run<"GX39_CalculateEdsChecksum">(
        handle, [&](GX39Class& chip) { return chip.eCalculateEdsChecksum(); });
}

}  // extern "C"
