// The RV_ exports: each checks the handle and its arguments, runs one operation of the chip
// object, records a nonzero result in the handle's error ring and returns it. No exception
// leaves an export.
#include <algorithm>
#include <array>
#include <memory>

#include "RV_1SL_interface.h"
#include "library/common/enum_arg.h"
#include "library/common/handle_table.h"
#include "library/rv_1sl/rv.h"
#include "library/rv_1sl/rv_calls.h"
#include "library/rv_1sl/rv_version.h"

namespace {

using chip_library::above;
using chip_library::raw;

// Binds the shared handle table to the RV chip. The table works with plain int codes and one chip
// type, and these static members translate between the two, so no state is kept here.
struct RvTraits {
    /// Which chips each export reaches.
    static constexpr std::span<const chip_library::CallRow> kCalls{rv_1sl::kRvCalls};
    using Chip = RVClass;
    static constexpr int kOpenRefused = eRV_INVALID_VALUE;
    static int convertStatus(std::uint32_t status) { return RVErrorLog::eConvertBissError(status); }
    // The table hands over a plain int, so the code is cast back to the enumeration before it
    // enters the chip's own ring. Type and text are always passed as none.
    static void logFailure(Chip& chip, int code) {
        chip.eSetErrorLog(static_cast<RV_ErrorEnum>(code), false, eRV_ERRTYPE_NONE, "none");
    }
    static const chip_library::ErrorLogStruct& newestError(const Chip& chip) {
        return chip.errorLog().newest();
    }
    // Settles what is held for the slave addressed at the moment. The two functions below widen
    // this to the whole line and then to everything the host object holds.
    static int giveBackHeld(Chip& chip) { return chip.host().settle(chip.addressedSlave()); }
    static int giveBackLineHeld(Chip& chip) { return chip.host().settleLine(); }
    static int giveBackAllHeld(Chip& chip) { return chip.host().settleAll(); }
    // Goes through the calibration object and not the host object, unlike the three functions
    // above.
    static int giveBackOnLeaving(Chip& chip) { return chip.calibration().leaveLine(); }
};

// The one table behind the exports, shared by every caller in the process. A handle has a meaning
// only within it.
chip_library::HandleTable<RvTraits> table;

/// A call that writes the image alone with write mode 0, else the chip too.
template <chip_library::ExportName Name, class Operation>
int byMode(int handle, RV_WriteVerifyEnum mode, Operation&& operation) {
    // The mode is compared as a plain number because a C caller can pass a value outside the
    // enumeration. Modes 1 and 2 count as reaching the chip. A mode such as 3 is run like mode 0,
    // and the operation must refuse it itself, as the callers below do with above(mode, 2).
    const std::uint32_t m = chip_library::raw(mode);
    return table.runByMode<Name>(handle, m == 1 || m == 2, operation);
}

/// Runs a getter of one value into a local and hands the value on: 7 for a null output.
template <class T, class Get>
int getValue(T* out, Get get) {
    // Checked before the getter runs, so a null output costs no chip access.
    if (out == nullptr) {
        return eRV_INVALID_VALUE;
    }
    // The local starts at 0 and is copied out even when the getter fails. The caller then finds 0,
    // or whatever the getter had stored, and not its own old value.
    T value = 0;
    const int r = get(&value);
    *out = value;
    return r;
}

}  // namespace

extern "C" {

RV_API int RV_CALL RV_Open(int* handle) {
    // A chip object whose BiSS connection cannot be opened is not handed out.
    RV_ErrorEnum failed = eRV_OK;
    // The chip object is created and opened inside the callback. Its result is kept in a captured
    // variable because the callback can only return an object or null.
    const int r = table.open(handle, [&failed] {
        auto chip = std::make_unique<RVClass>();
        failed = chip->eOpen();
        return failed == eRV_OK ? std::move(chip) : std::unique_ptr<RVClass>();
    });
    // A failed eOpen outranks the table's own result, so the caller learns the connection error.
    // If eOpen succeeded or never ran, the table's result stands.
    return failed != eRV_OK ? failed : r;
}

RV_API int RV_CALL RV_Close(int handle) {
    return table.close<"RV_Close">(handle);
}

RV_API int RV_CALL RV_SetInterface(int handle, RV_InterfaceEnum interfaceId, const char* serial) {
    return chip_library::runSelection<"RV_SetInterface">(
        table, handle, raw(interfaceId), serial, [&](RVClass& chip, chip_library::AdapterSerial opening) {
            // Interface ids 0 to 6 pass and 7 is the first one refused. The range is tested on the
            // raw number before the cast to the enumeration.
            return above(interfaceId, 6)
                       ? eRV_INVALID_INTERFACE
                       : chip.eSetInterface(static_cast<RV_InterfaceEnum>(raw(interfaceId)), opening);
        });
}

RV_API int RV_CALL RV_GetInterface(int handle, RV_InterfaceEnum* interfaceId) {
    // The chip writes into a local, so a null output is no error here, in contrast to the getters
    // built on getValue.
    RV_InterfaceEnum current = eRV_INTERFACE_NONE;
    const int r = table.run<"RV_GetInterface">(
        handle, [&](RVClass& chip) { return chip.eGetInterface(&current, true); });
    // Written after the run, so the output is also set when the handle or the operation was
    // refused. It then reads eRV_INTERFACE_NONE.
    if (interfaceId != nullptr) {
        *interfaceId = r == eRV_OK ? current : eRV_INTERFACE_NONE;
    }
    return r;
}

RV_API int RV_CALL RV_Initialize(int handle) {
    return table.run<"RV_Initialize">(handle, [](RVClass& chip) { return chip.eInitialize(); });
}

RV_API int RV_CALL RV_SetConfig(int handle, RV_ConfigDataEnum id, uint32_t value) {
    return table.run<"RV_SetConfig">(handle, [&](RVClass& chip) {
        // Ids 0 to 10 are valid. The check stands ahead of the cast and of both stores below.
        if (above(id, 10)) {
            return eRV_INVALID_PARAMETER;
        }
        const auto config = static_cast<RV_ConfigDataEnum>(raw(id));
        const RV_ErrorEnum r = chip.data().eSetCfgValue(config, value);
        // The calibration hears of the value only once the configuration has accepted it, so a
        // refused value leaves both as they were.
        if (r == eRV_OK) {
            chip.calibration().hostSetConfig(config, value);
        }
        return r;
    });
}

RV_API int RV_CALL RV_GetConfig(int handle, RV_ConfigDataEnum id, uint32_t* value) {
    return table.run<"RV_GetConfig">(handle, [&](RVClass& chip) {
        if (above(id, 10)) {
            // An unknown id clears the output, while RV_GetParam leaves it untouched in the same
            // case.
            if (value != nullptr) {
                *value = 0;
            }
            // The cast is needed because getValue returns int, and a lambda with a deduced return
            // type cannot mix int with the enumeration.
            return static_cast<int>(eRV_INVALID_PARAMETER);
        }
        return getValue(value, [&](std::uint32_t* v) {
            return chip.data().eGetCfgValue(static_cast<RV_ConfigDataEnum>(raw(id)), v);
        });
    });
}

RV_API int RV_CALL RV_SetParam(int handle, RV_ParamEnum id, uint32_t value, RV_WriteVerifyEnum mode) {
    return byMode<"RV_SetParam">(handle, mode, [&](RVClass& chip) {
        if (above(id, 50) || above(mode, 2)) {
            return eRV_INVALID_PARAMETER;
        }
        const auto param = static_cast<RV_ParamEnum>(raw(id));
        const RV_ErrorEnum r = chip.eSetParam(param, value, static_cast<RV_WriteVerifyEnum>(raw(mode)));
        // Runs whatever eSetParam returned, unlike RV_SetConfig, which passes on accepted values
        // only. An id or mode refused above never gets this far.
        chip.calibration().hostSetParam(param, value);
        return r;
    });
}

RV_API int RV_CALL RV_GetParam(int handle, RV_ParamEnum id, uint32_t* value) {
    return table.run<"RV_GetParam">(handle, [&](RVClass& chip) {
        if (above(id, 50)) {
            return static_cast<int>(eRV_INVALID_PARAMETER);
        }
        return getValue(
            value, [&](std::uint32_t* v) { return chip.eGetParam(static_cast<RV_ParamEnum>(raw(id)), v); });
    });
}

RV_API int RV_CALL RV_WriteRegister(int handle, uint32_t address, uint32_t* count, const uint32_t* values) {
    return table.runCounted<"RV_WriteRegister">(handle, count, [&](RVClass& chip) {
        // The length is copied before the write, since eWriteRegister receives the count by
        // pointer. A null count is treated as length 0 here and is still handed on for
        // eWriteRegister to judge.
        const std::uint32_t n = count != nullptr ? *count : 0;
        // The write is passed as a callable, so the calibration object surrounds it and knows the
        // address, values and length concerned.
        return chip.calibration().hostWritesChipAlone(
            address, values, n, [&] { return chip.eWriteRegister(address, values, count); });
    });
}

RV_API int RV_CALL RV_ReadRegister(int handle, uint32_t address, uint32_t* count, uint32_t* values) {
    return table.runCounted<"RV_ReadRegister">(
        handle, count, [&](RVClass& chip) { return chip.eReadRegister(address, values, count); });
}

RV_API int RV_CALL RV_SaveRegister(int handle, const char* fileName, uint32_t address, uint32_t* count,
                                   const uint32_t* values) {
    // Stores the caller's values and not the image. Values above 0xFF are refused, and registers
    // already in the file outside the given range are kept.
    return table.run<"RV_SaveRegister">(
        handle, [&](RVClass& chip) { return chip.data().eSaveRegister(fileName, address, count, values); });
}

RV_API int RV_CALL RV_LoadRegister(int handle, const char* fileName, uint32_t address, uint32_t* count,
                                   uint32_t* values) {
    // The chip object is unused: the values go from the file to the caller's array, and the image
    // does not change. The run still checks the handle and records a failure. With the last
    // argument false, a null array is accepted when the count is 0.
    return table.run<"RV_LoadRegister">(handle, [&](RVClass&) {
        return RVDataClass::eLoadRegister(fileName, address, count, values, false);
    });
}

RV_API int RV_CALL RV_ReadParams(int handle) {
    return table.run<"RV_ReadParams">(handle, [](RVClass& chip) { return chip.eReadParams(true); });
}

RV_API int RV_CALL RV_GetCorrectedRegisters(int handle, uint32_t* flags) {
    return table.run<"RV_GetCorrectedRegisters">(handle, [&](RVClass& chip) {
        return flags == nullptr ? eRV_INVALID_VALUE : chip.data().eGetCorrectedRegisters(flags);
    });
}

RV_API int RV_CALL RV_WriteParams(int handle, uint32_t verify, uint32_t* flags) {
    return table.run<"RV_WriteParams">(handle, [&](RVClass& chip) {
        // The flags array is required for verify 1 only. With another verify value a null pointer
        // is passed through to eWriteParams.
        if (verify == 1 && flags == nullptr) {
            return eRV_INVALID_VALUE;
        }
        return chip.eWriteParams(verify, flags);
    });
}

RV_API int RV_CALL RV_ReadStatusParams(int handle) {
    return table.run<"RV_ReadStatusParams">(handle, [](RVClass& chip) { return chip.eReadStatus(); });
}

RV_API int RV_CALL RV_ReadZapParams(int handle) {
    return table.run<"RV_ReadZapParams">(handle, [](RVClass& chip) { return chip.eReadZapParams(); });
}

RV_API int RV_CALL RV_ReadGainRegister(int handle) {
    return table.run<"RV_ReadGainRegister">(handle, [](RVClass& chip) { return chip.eReadGain(); });
}

RV_API int RV_CALL RV_GetDLLVersion(uint32_t* version) {
    // This export takes no handle, so it bypasses the table and its failure is recorded in no
    // error ring.
    if (version == nullptr) {
        return eRV_INVALID_VALUE;
    }
    // The caller must provide two elements: the packed minor version goes first, the major version
    // second.
    version[0] = rv_1sl::Version::kPackedMinor;
    version[1] = rv_1sl::Version::kMajor;
    return eRV_OK;
}

RV_API int RV_CALL RV_GetZapParam(int handle, RV_ParamEnum id, uint32_t* value) {
    return table.run<"RV_GetZapParam">(handle, [&](RVClass& chip) {
        const std::uint32_t p = raw(id);
        // Only ids 0 to 28, 49 and 50 are accepted here. Ids 29 and 48, for example, are refused
        // although RV_GetParam takes them.
        if (!(p <= 28 || p == 49 || p == 50)) {
            return static_cast<int>(eRV_INVALID_PARAMETER);
        }
        return getValue(value, [&](std::uint32_t* v) {
            return chip.data().eGetZapParam(static_cast<RV_ParamEnum>(p), v);
        });
    });
}

RV_API int RV_CALL RV_FullCalibration(int handle, uint32_t samples) {
    return table.run<"RV_FullCalibration">(handle,
                                           [&](RVClass& chip) { return chip.eFullCalibration(samples); });
}

RV_API int RV_CALL RV_FullAcquisition(int handle, uint32_t samples) {
    return table.run<"RV_FullAcquisition">(handle,
                                           [&](RVClass& chip) { return chip.eFullAcquisition(samples); });
}

RV_API int RV_CALL RV_ZapVerify(int handle, uint32_t mode, uint32_t* bitsToZap, uint32_t* conflicts) {
    return table.run<"RV_ZapVerify">(handle, [&](RVClass& chip) {
        // Mode 0 or 1 becomes the bool of eZapVerify, and 2 is refused before the chip is touched.
        // Null arrays are caught in eZapVerify, and both arrays need RV_ZAP_WORDS elements.
        return mode > 1 ? eRV_INVALID_VALUE : chip.eZapVerify(mode == 1, bitsToZap, conflicts);
    });
}

RV_API int RV_CALL RV_ZapEx(int handle, const uint32_t* pattern) {
    // The pattern must hold RV_ZAP_WORDS elements. Null is refused in eZapping before any register
    // is read or written.
    return table.run<"RV_ZapEx">(handle, [&](RVClass& chip) { return chip.eZapping(pattern); });
}

RV_API int RV_CALL RV_SetRegister(int handle, uint32_t address, uint32_t value, RV_WriteVerifyEnum mode) {
    return byMode<"RV_SetRegister">(handle, mode, [&](RVClass& chip) {
        if (above(mode, 2)) {
            return eRV_INVALID_PARAMETER;
        }
        const RV_ErrorEnum r = chip.eSetRegister(address, value, static_cast<RV_WriteVerifyEnum>(raw(mode)));
        // As in RV_SetParam, the calibration is told even if eSetRegister returned an error.
        chip.calibration().hostSetRegister(address, value);
        return r;
    });
}

RV_API int RV_CALL RV_GetRegister(int handle, uint32_t address, uint32_t* value) {
    return table.run<"RV_GetRegister">(handle, [&](RVClass& chip) {
        // Answers from the image without asking the chip, so the value is only as fresh as the
        // last operation that updated it. RV_ReadRegister is the call that goes to the chip.
        return getValue(value, [&](std::uint32_t* v) { return chip.data().eGetRamValue(address, v); });
    });
}

RV_API int RV_CALL RV_SaveParams(int handle, const char* fileName) {
    // Writes the image as it stands, with no chip access. To save the chip's present settings, the
    // image must have been read from it first.
    return table.run<"RV_SaveParams">(handle,
                                      [&](RVClass& chip) { return chip.data().eSaveParam(fileName); });
}

RV_API int RV_CALL RV_LoadParams(int handle, const char* fileName) {
    return table.run<"RV_LoadParams">(handle, [&](RVClass& chip) {
        // A failed load leaves the image unchanged, because eLoadParam works on a copy until the
        // whole file is accepted. A successful one changes the image alone and does not write the
        // chip.
        const RV_ErrorEnum r = chip.data().eLoadParam(fileName);
        if (r == eRV_OK) {
            // The host's settings are the file's.
            chip.calibration().hostSetImage(0, RVClass::kMaxRegisterCount);
        }
        return r;
    });
}

RV_API int RV_CALL RV_ReadSens(int handle, uint32_t* position, uint32_t* status) {
    return table.run<"RV_ReadSens">(handle, [&](RVClass& chip) {
        return position == nullptr || status == nullptr ? eRV_INVALID_VALUE
                                                        : chip.eReadSens(position, status);
    });
}

RV_API int RV_CALL RV_GetInterfaceInfo(int handle, uint32_t kind, char* text) {
    return table.run<"RV_GetInterfaceInfo">(handle, [&](RVClass& chip) {
        return text == nullptr ? eRV_INVALID_VALUE : chip.eGetInterfaceInfo(kind, text);
    });
}

RV_API int RV_CALL RV_SaveMasterConfig(int handle, const char* fileName) {
    return table.run<"RV_SaveMasterConfig">(handle,
                                            [&](RVClass& chip) { return chip.eSaveMasterConfig(fileName); });
}

RV_API int RV_CALL RV_AdjustGain(int handle) {
    return table.run<"RV_AdjustGain">(handle, [](RVClass& chip) { return chip.eAdjustGain(); });
}

RV_API int RV_CALL RV_ActivateCalCfg(int handle) {
    return table.run<"RV_ActivateCalCfg">(handle, [](RVClass& chip) { return chip.eActivateCalCfg(); });
}

RV_API int RV_CALL RV_Acquire(int handle, uint32_t samples) {
    return table.run<"RV_Acquire">(handle, [&](RVClass& chip) { return chip.eAcquire(samples); });
}

RV_API int RV_CALL RV_DeactivateCalCfg(int handle) {
    return table.run<"RV_DeactivateCalCfg">(handle, [](RVClass& chip) { return chip.eDeactivateCalCfg(); });
}

RV_API int RV_CALL RV_AnalyzeData(int handle) {
    return table.run<"RV_AnalyzeData">(handle, [](RVClass& chip) { return chip.eAnalyzeData(); });
}

RV_API int RV_CALL RV_Adjust(int handle, RV_WriteVerifyEnum mode) {
    return byMode<"RV_Adjust">(handle, mode, [&](RVClass& chip) {
        // Mode is tested again because byMode only uses it to choose how the call is run and does
        // not reject values above 2.
        return above(mode, 2) ? eRV_INVALID_PARAMETER
                              : chip.eAdjust(static_cast<RV_WriteVerifyEnum>(raw(mode)));
    });
}

RV_API int RV_CALL RV_GetCalData(int handle, RV_CalDataEnum array, uint32_t* count, int32_t* values) {
    return table.run<"RV_GetCalData">(handle, [&](RVClass& chip) {
        // Array ids 0 to 5 are valid. Count and values are not checked here, in contrast to
        // RV_SetCalData.
        return above(array, 5) ? eRV_INVALID_PARAMETER
                               : chip.eGetCalData(static_cast<RV_CalDataEnum>(raw(array)), count, values);
    });
}

RV_API int RV_CALL RV_GetCalParam(int handle, uint32_t index, int32_t* value) {
    // Offset corrections, the GCC correction and the rotation speed.
    static constexpr Cal_AdjEnum kResults[] = {CAL_ADJ_FIRST_COSINE, CAL_ADJ_FIRST_SINE, CAL_ADJ_SECOND_SINE,
                                               CAL_ADJ_PERIODS};
    return table.run<"RV_GetCalParam">(handle, [&](RVClass& chip) {
        // The bound matches the four entries of kResults and is tested before indexing. Index 2,
        // for example, selects CAL_ADJ_SECOND_SINE.
        return index > 3 ? eRV_INVALID_PARAMETER : chip.eGetCalParam(kResults[index], value);
    });
}

RV_API int RV_CALL RV_SetCalData(int handle, RV_CalDataEnum array, uint32_t count, const int32_t* values) {
    return table.run<"RV_SetCalData">(handle, [&](RVClass& chip) {
        // Tested ahead of the array id, so a call with both an empty input and a bad id reports
        // eRV_INVALID_VALUE.
        if (count == 0 || values == nullptr) {
            return eRV_INVALID_VALUE;
        }
        return above(array, 5) ? eRV_INVALID_PARAMETER
                               : chip.eSetCalData(static_cast<RV_CalDataEnum>(raw(array)), count, values);
    });
}

RV_API int RV_CALL RV_GetCalCfg(int handle, RV_CalCfgEnum id, int32_t* value) {
    return table.run<"RV_GetCalCfg">(handle, [&](RVClass& chip) {
        if (above(id, 5)) {
            return static_cast<int>(eRV_INVALID_PARAMETER);
        }
        // The value type follows the output pointer, so getValue works on a signed number here and
        // negative settings survive.
        return getValue(
            value, [&](std::int32_t* v) { return chip.eGetCalCfg(static_cast<RV_CalCfgEnum>(raw(id)), v); });
    });
}

RV_API int RV_CALL RV_SetCalCfg(int handle, RV_CalCfgEnum id, int32_t value) {
    return table.run<"RV_SetCalCfg">(handle, [&](RVClass& chip) {
        return above(id, 5) ? eRV_INVALID_PARAMETER
                            : chip.eSetCalCfg(static_cast<RV_CalCfgEnum>(raw(id)), value);
    });
}

RV_API int RV_CALL RV_ReadDevId(int handle, uint32_t* id) {
    return table.run<"RV_ReadDevId">(
        handle, [&](RVClass& chip) { return id == nullptr ? eRV_INVALID_VALUE : chip.eReadDevId(id); });
}

RV_API int RV_CALL RV_PresetPos(int handle, uint32_t position) {
    return table.run<"RV_PresetPos">(handle, [&](RVClass& chip) { return chip.ePresetPos(position); });
}

RV_API int RV_CALL RV_SaveLibraryConfig(int handle, const char* fileName) {
    return table.run<"RV_SaveLibraryConfig">(
        handle, [&](RVClass& chip) { return chip.data().eSaveLibraryConfig(fileName); });
}

RV_API int RV_CALL RV_LoadLibraryConfig(int handle, const char* fileName) {
    return table.run<"RV_LoadLibraryConfig">(handle, [&](RVClass& chip) {
        // On failure the old configuration stays in force, since the file is first taken into a
        // copy. A file may name just some of the keys, and the others keep their values.
        const RV_ErrorEnum r = chip.data().eLoadLibraryConfig(fileName);
        if (r == eRV_OK) {
            // The file's link codes are the host's.
            for (const RV_ConfigDataEnum id : {eRV_FREQ_AGS, eRV_FREQS}) {
                // The value is read back from the configuration, so an id the file did not name is
                // passed on with the value it already had.
                chip.calibration().hostSetConfig(id, chip.data().config(id));
            }
        }
        return r;
    });
}

RV_API int RV_CALL RV_GetLastError(int handle, RV_ErrorEnum* code, RV_ErrorTypeEnum* type, char* text) {
    // Calls the table directly and not through run. The text buffer must have room for
    // RV_ERROR_TEXT_SIZE characters, the size passed on here.
    return table.lastError(handle, code, type, text, RV_ERROR_TEXT_SIZE);
}

}  // extern "C"
