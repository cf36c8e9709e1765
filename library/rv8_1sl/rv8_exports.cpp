// The RV8_ exports: each checks the handle and its arguments, runs one operation of the chip
// object, records a nonzero result in the handle's error ring and returns it. No exception
// leaves an export.
#include <memory>

#include "RV8_1SL_interface.h"
#include "library/common/enum_arg.h"
#include "library/common/handle_table.h"
#include "library/rv8_1sl/rv8.h"
#include "library/rv8_1sl/rv8_calls.h"
#include "library/rv8_1sl/rv8_version.h"

namespace {

using chip_library::above;
using chip_library::raw;

// Chip-specific hooks the shared handle table is instantiated with. The type is stateless: the
// functions work on the chip they are given, so one table can serve several open handles.
struct Rv8Traits {
    /// Which chips each export reaches.
    static constexpr std::span<const chip_library::CallRow> kCalls{rv8_1sl::kRv8Calls};
    using Chip = RV8;
    /// Open with every handle counted (or no output): 7, nothing created.
    static constexpr int kOpenRefused = eRV8_INVALID_VALUE;
    // The same conversion the register code applies through its own mapped(), so a raw BiSS status
    // turns into the same RV8 code on either path.
    static int convertStatus(std::uint32_t status) { return RV8ErrorLog::eConvertBissError(status); }
    static void logFailure(Chip& chip, int code) {
        chip.eSetErrorLog(static_cast<RV8_ErrorEnum>(code), false, eRV8_ERRTYPE_NONE, "none");
    }
    static const chip_library::ErrorLogStruct& newestError(const Chip& chip) {
        return chip.errorLog().newest();
    }
    // Covers only the slave addressed at the moment of the call, while the two functions below
    // settle the line and everything held.
    static int giveBackHeld(Chip& chip) { return chip.host().settle(chip.addressedSlave()); }
    static int giveBackLineHeld(Chip& chip) { return chip.host().settleLine(); }
    static int giveBackAllHeld(Chip& chip) { return chip.host().settleAll(); }
    static int giveBackOnLeaving(Chip& chip) { return chip.calibration().leaveLine(); }
};

// A handle from RV8_Open means something to the other exports only because they all look it up in
// this one table.
chip_library::HandleTable<Rv8Traits> table;

/// A call that writes the image alone with write mode 0, else the chip too.
template <chip_library::ExportName Name, class Operation>
int byMode(int32_t handle, std::uint32_t mode, Operation&& operation) {
    // Any nonzero mode counts as a chip write here, even one out of range such as 9. The range
    // check sits inside the operation, so its refusal comes back through the table as the
    // operation's result.
    return table.runByMode<Name>(handle, mode != 0, operation);
}

constexpr std::uint32_t kLastInterface = 6;
constexpr std::uint32_t kLastConfig = 13;
// Inclusive, like the other limits here. The ids up to 46 have gaps (32, 33, 41, 42) that pass
// this limit and are refused in RV8::eGetParam and RV8::eSetParam.
constexpr std::uint32_t kLastParam = 46;
constexpr std::uint32_t kLastWriteMode = 2;
// Matches the switch in RV8::eZapVerify, which knows modes 0 to 3.
constexpr std::uint32_t kLastVerifyMode = 3;

/// The null pointer rule: a missing output or array is refused with 7.
template <class... T>
bool anyNull(const T*... pointers) {
    // The fold stops at the first null pointer; the pointers are compared, not dereferenced.
    return ((pointers == nullptr) || ...);
}

}  // namespace

extern "C" {

// ---- Handles and library -----------------------------------------------------------------------

RV8_API int RV8_CALL RV8_Open(int32_t* handle) {
    // The handle is handed out before the BiSS connection is opened and stays open when that
    // fails: the failure is returned and logged in its ring, and the host closes the handle.
    const int r = table.open(handle, [] { return std::make_unique<RV8>(); });
    // *handle may be read only past this check: a null output is among the cases open refuses, and
    // then there is no handle to run eOpen on.
    if (r != eRV8_OK) {
        return r;
    }
    return table.run<"RV8_Open">(*handle, [](RV8& chip) { return chip.eOpen(); });
}

RV8_API int RV8_CALL RV8_Close(int32_t handle) {
    return table.close<"RV8_Close">(handle);
}

RV8_API int RV8_CALL RV8_GetDLLVersion(uint32_t* version) {
    // There is no handle in this call, so the refusal is only returned and no error ring records
    // it.
    if (version == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    // The caller's array must have room for two words, low word first.
    version[0] = rv8_1sl::Version::kLowWord;
    version[1] = rv8_1sl::Version::kHighWord;
    return eRV8_OK;
}

RV8_API int RV8_CALL RV8_GetLastError(int32_t handle, int32_t* code, int32_t* type, char* text) {
    // The signature carries no buffer length: text is taken to hold RV8_ERROR_TEXT_SIZE
    // characters.
    return table.lastError(handle, code, type, text, RV8_ERROR_TEXT_SIZE);
}

// ---- Interface ---------------------------------------------------------------------------------

RV8_API int RV8_CALL RV8_SetInterface(int32_t handle, RV8_InterfaceEnum interfaceId, const char* serial) {
    return chip_library::runSelection<"RV8_SetInterface">(
        table, handle, raw(interfaceId), serial, [&](RV8& chip, chip_library::AdapterSerial opening) {
            // The range check is made inside the operation, so a refusal is handled like any other
            // failure of the call. An id of 7 stops here, before the cast, and eSetInterface does
            // not run.
            return above(interfaceId, kLastInterface)
                       ? eRV8_INVALID_INTERFACE
                       : chip.eSetInterface(static_cast<RV8_InterfaceEnum>(raw(interfaceId)), opening);
        });
}

RV8_API int RV8_CALL RV8_GetInterface(int32_t handle, RV8_InterfaceEnum* interfaceId) {
    // Read into a local first, so that the caller's variable gets a value only once the outcome is
    // known.
    RV8_InterfaceEnum current = eRV8_INTERFACE_NONE;
    const int r = table.run<"RV8_GetInterface">(handle, [&](RV8& chip) {
        return interfaceId == nullptr ? eRV8_INVALID_VALUE : chip.eGetInterface(&current, true);
    });
    // Runs even when the handle was refused and the operation never started: any failure leaves
    // eRV8_INTERFACE_NONE in a non-null output, not a stale interface.
    if (interfaceId != nullptr) {
        *interfaceId = r == eRV8_OK ? current : eRV8_INTERFACE_NONE;
    }
    return r;
}

RV8_API int RV8_CALL RV8_GetInterfaceInfo(int32_t handle, uint32_t infoId, char* text) {
    return table.run<"RV8_GetInterfaceInfo">(handle, [&](RV8& chip) {
        // Only the null pointer is checked here; infoId goes on as given, and the caller's buffer
        // has no length the call could check.
        return text == nullptr ? eRV8_INVALID_VALUE : chip.eGetInterfaceInfo(infoId, text);
    });
}

RV8_API int RV8_CALL RV8_Initialize(int32_t handle) {
    return table.run<"RV8_Initialize">(handle, [](RV8& chip) { return chip.eInitialize(); });
}

RV8_API int RV8_CALL RV8_SaveMasterConfig(int32_t handle, const char* fileName) {
    // A null name is left to eSaveMasterConfig, which answers eRV8_FILE_PERMISSION instead of the
    // 7 used for null outputs. The call also changes the master's state: it sets the sensor frame
    // up again before it dumps.
    return table.run<"RV8_SaveMasterConfig">(handle,
                                             [&](RV8& chip) { return chip.eSaveMasterConfig(fileName); });
}

// ---- Configuration values ----------------------------------------------------------------------

RV8_API int RV8_CALL RV8_SetConfig(int32_t handle, RV8_ConfigDataEnum id, uint32_t value) {
    return table.run<"RV8_SetConfig">(handle, [&](RV8& chip) {
        if (above(id, kLastConfig)) {
            return eRV8_INVALID_PARAMETER;
        }
        const auto config = static_cast<RV8_ConfigDataEnum>(raw(id));
        const RV8_ErrorEnum r = chip.data().eSetCfgValue(config, value);
        // The calibration hears only of values the data class accepted. RV8_SetParam and
        // RV8_SetRegister differ: they report whatever the result.
        if (r == eRV8_OK) {
            chip.calibration().hostSetConfig(config, value);
        }
        return r;
    });
}

RV8_API int RV8_CALL RV8_GetConfig(int32_t handle, RV8_ConfigDataEnum id, uint32_t* value) {
    return table.run<"RV8_GetConfig">(handle, [&](RV8& chip) {
        // The id is judged before the pointer, so id 14 with a null value gives
        // eRV8_INVALID_PARAMETER, not eRV8_INVALID_VALUE.
        if (above(id, kLastConfig)) {
            return eRV8_INVALID_PARAMETER;
        }
        return value == nullptr ? eRV8_INVALID_VALUE
                                : chip.data().eGetCfgValue(static_cast<RV8_ConfigDataEnum>(raw(id)), value);
    });
}

// ---- Registers and parameters ------------------------------------------------------------------

RV8_API int RV8_CALL RV8_SetParam(int32_t handle, RV8_ParamEnum id, uint32_t value,
                                  RV8_WriteVerifyEnum mode) {
    return byMode<"RV8_SetParam">(handle, raw(mode), [&](RV8& chip) {
        // Refusing here leaves the image and the calibration untouched. An id of 47 stops at this
        // line; 40 passes it and is refused as read-only by eSetParam, with the same code.
        if (above(id, kLastParam) || above(mode, kLastWriteMode)) {
            return eRV8_INVALID_PARAMETER;
        }
        const auto param = static_cast<RV8_ParamEnum>(raw(id));
        const RV8_ErrorEnum r = chip.eSetParam(param, value, raw(mode));
        // Called whatever r is, because eSetParam stores the value in the image before it tries
        // the chip. With mode 1 and no interface selected, for example, it returns
        // eRV8_NO_INTERFACE although the image already holds the new value.
        chip.calibration().hostSetParam(param, value);
        return r;
    });
}

RV8_API int RV8_CALL RV8_GetParam(int32_t handle, RV8_ParamEnum id, uint32_t* value) {
    // The value comes from the image and no register is read for it. To see the chip's present
    // state the host first calls the matching read, such as RV8_ReadParams or
    // RV8_ReadStatusParams.
    return table.run<"RV8_GetParam">(handle, [&](RV8& chip) {
        if (above(id, kLastParam)) {
            return eRV8_INVALID_PARAMETER;
        }
        return value == nullptr ? eRV8_INVALID_VALUE
                                : chip.eGetParam(static_cast<RV8_ParamEnum>(raw(id)), value);
    });
}

RV8_API int RV8_CALL RV8_GetZapParam(int32_t handle, RV8_ParamEnum id, uint32_t* value) {
    return table.run<"RV8_GetZapParam">(handle, [&](RV8& chip) {
        if (above(id, kLastParam)) {
            return eRV8_INVALID_PARAMETER;
        }
        return value == nullptr ? eRV8_INVALID_VALUE
                                : chip.eGetZapParam(static_cast<RV8_ParamEnum>(raw(id)), value);
    });
}

RV8_API int RV8_CALL RV8_SetRegister(int32_t handle, uint32_t address, uint32_t value,
                                     RV8_WriteVerifyEnum mode) {
    return byMode<"RV8_SetRegister">(handle, raw(mode), [&](RV8& chip) {
        // The mode must be refused before eSetRegister, which changes the image first. The address
        // is not checked here; it goes on to the data class.
        if (above(mode, kLastWriteMode)) {
            return eRV8_INVALID_PARAMETER;
        }
        const RV8_ErrorEnum r = chip.eSetRegister(address, value, raw(mode));
        // As in RV8_SetParam, a nonzero r does not mean the image stayed as it was: a corrected
        // value returns its code after it was stored. The calibration is given the value the host
        // passed.
        chip.calibration().hostSetRegister(address, value);
        return r;
    });
}

RV8_API int RV8_CALL RV8_GetRegister(int32_t handle, uint32_t address, uint32_t* value) {
    return table.run<"RV8_GetRegister">(handle, [&](RV8& chip) {
        // Returns the image's copy, whereas RV8_ReadRegister asks the chip and leaves the image
        // alone.
        return value == nullptr ? eRV8_INVALID_VALUE : chip.data().eGetRamValue(address, value);
    });
}

RV8_API int RV8_CALL RV8_WriteRegister(int32_t handle, uint32_t address, uint32_t* count,
                                       const uint32_t* values) {
    return table.runCounted<"RV8_WriteRegister">(handle, count, [&](RV8& chip) {
        if (anyNull(count, values)) {
            // Either pointer may be the null one, so count needs its own test before it is
            // cleared.
            if (count != nullptr) {
                *count = 0;  // nothing written
            }
            return eRV8_INVALID_VALUE;
        }
        // count is both input and output: eWriteRegister sets it to 0 on a refusal and hands it to
        // the BiSS access. The copy keeps the length asked for, which the calibration needs.
        const std::uint32_t n = *count;
        // eWriteRegister sends the values without storing them in the image, so image and chip can
        // differ afterwards. The write runs inside the calibration's call, which is told the
        // address, values and length.
        return chip.calibration().hostWritesChipAlone(
            address, values, n, [&] { return chip.eWriteRegister(address, values, count); });
    });
}

RV8_API int RV8_CALL RV8_ReadRegister(int32_t handle, uint32_t address, uint32_t* count, uint32_t* values) {
    return table.runCounted<"RV8_ReadRegister">(handle, count, [&](RV8& chip) {
        // On entry *count is the number asked for, on return the number read. If 16 are asked for
        // and 5 arrive before a failure, *count is 5 and values[5] to values[15] keep what they
        // held.
        return anyNull(count, values) ? eRV8_INVALID_VALUE : chip.eReadRegister(address, values, count);
    });
}

RV8_API int RV8_CALL RV8_ReadParams(int32_t handle) {
    // With true the slaves are counted again first, which updates eRV8_SLAVECOUNT. Registers 0 to
    // 15 and 124 to 127 are then read into the image. A correction code does not mean the read
    // broke off: the corrected value is written back to the chip, reading goes on, and the last
    // such code is returned.
    return table.run<"RV8_ReadParams">(handle, [](RV8& chip) { return chip.eReadParams(true); });
}

RV8_API int RV8_CALL RV8_WriteParams(int32_t handle, uint32_t verify, uint32_t* flags) {
    // Only verify equal to 1 reads back, and only then must flags be non-null, with room for 20
    // entries. A flag of 1 means the register matched; register 125 is flag 17 (16 + 125 - 124). A
    // mismatch does not stop the second block from being written.
    return table.run<"RV8_WriteParams">(handle, [&](RV8& chip) { return chip.eWriteParams(verify, flags); });
}

RV8_API int RV8_CALL RV8_ReadStatusParams(int32_t handle) {
    // Refreshes register 119 in the image, after which the status parameters can be fetched with
    // RV8_GetParam. eZapping uses the same sequence: eReadStatus, then parameters 43 and 36.
    return table.run<"RV8_ReadStatusParams">(handle, [](RV8& chip) { return chip.eReadStatus(); });
}

RV8_API int RV8_CALL RV8_ReadZapParams(int32_t handle) {
    // Reads registers 16 to 31 into the image at the same addresses and stops at the first one
    // whose storing gives a nonzero code.
    return table.run<"RV8_ReadZapParams">(handle, [](RV8& chip) { return chip.eReadZapParams(); });
}

RV8_API int RV8_CALL RV8_ReadGainRegister(int32_t handle) {
    return table.run<"RV8_ReadGainRegister">(handle, [](RV8& chip) { return chip.eReadGain(); });
}

RV8_API int RV8_CALL RV8_ReadDevId(int32_t handle, uint32_t* id) {
    // id must have room for four values, not one: eReadDevId reads registers 120 to 123 and fills
    // in as many as arrived, even when it returns a failure.
    return table.run<"RV8_ReadDevId">(
        handle, [&](RV8& chip) { return id == nullptr ? eRV8_INVALID_VALUE : chip.eReadDevId(id); });
}

RV8_API int RV8_CALL RV8_GetCorrectedRegisters(int32_t handle, uint32_t* flags) {
    return table.run<"RV8_GetCorrectedRegisters">(handle, [&](RV8& chip) {
        return flags == nullptr ? eRV8_INVALID_VALUE : chip.data().eGetCorrectedRegisters(flags);
    });
}

// ---- Files -------------------------------------------------------------------------------------

// The register file needs no chip state beyond the handle check.
RV8_API int RV8_CALL RV8_SaveRegister(int32_t handle, const char* fileName, uint32_t startAddress,
                                      uint32_t* count, const uint32_t* values) {
    return table.run<"RV8_SaveRegister">(
        handle, [&](RV8&) { return RV8DataClass::eSaveRegister(fileName, startAddress, count, values); });
}

RV8_API int RV8_CALL RV8_LoadRegister(int32_t handle, const char* fileName, uint32_t startAddress,
                                      uint32_t* count, uint32_t* values) {
    // The loader is static and has no chip object to change: the values land in the caller's array
    // and reach the chip only if the host writes them.
    return table.run<"RV8_LoadRegister">(handle, [&](RV8&) {
        return RV8DataClass::eLoadRegister(fileName, startAddress, count, values, false);
    });
}

RV8_API int RV8_CALL RV8_SaveParams(int32_t handle, const char* fileName) {
    return table.run<"RV8_SaveParams">(handle, [&](RV8& chip) { return chip.data().eSaveParam(fileName); });
}

RV8_API int RV8_CALL RV8_LoadParams(int32_t handle, const char* fileName) {
    return table.run<"RV8_LoadParams">(handle, [&](RV8& chip) {
        // Fills the image only; RV8_WriteParams is what sends it to the chip. When loading fails,
        // the calibration is not told of any change.
        const RV8_ErrorEnum r = chip.data().eLoadParam(fileName);
        if (r == eRV8_OK) {
            // The host's settings are the file's.
            chip.calibration().hostSetImage(0, RV8::kMaxRegisterCount);
        }
        return r;
    });
}

// ---- Sensor data, gain and position ------------------------------------------------------------

RV8_API int RV8_CALL RV8_ReadSens(int32_t handle, uint32_t* position, uint32_t* status) {
    return table.run<"RV8_ReadSens">(handle, [&](RV8& chip) {
        return anyNull(position, status) ? eRV8_INVALID_VALUE : chip.eReadSens(position, status);
    });
}

RV8_API int RV8_CALL RV8_PresetPos(int32_t handle, uint32_t position) {
    return table.run<"RV8_PresetPos">(handle, [&](RV8& chip) { return chip.ePresetPos(position); });
}

RV8_API int RV8_CALL RV8_AdjustGain(int32_t handle) {
    return table.run<"RV8_AdjustGain">(handle, [](RV8& chip) { return chip.eAdjustGain(); });
}

RV8_API int RV8_CALL RV8_DetermineOptimalGainRange(int32_t handle, uint32_t* range) {
    return table.run<"RV8_DetermineOptimalGainRange">(
        handle, [&](RV8& chip) { return chip.determineOptimalGainRange(range); });
}

// ---- Calibration -------------------------------------------------------------------------------

RV8_API int RV8_CALL RV8_ActivateCalCfg(int32_t handle) {
    return table.run<"RV8_ActivateCalCfg">(handle, [](RV8& chip) { return chip.eActivateCalCfg(); });
}

RV8_API int RV8_CALL RV8_Acquire(int32_t handle, uint32_t samples) {
    return table.run<"RV8_Acquire">(handle, [&](RV8& chip) { return chip.eAcquire(samples); });
}

RV8_API int RV8_CALL RV8_DeactivateCalCfg(int32_t handle) {
    return table.run<"RV8_DeactivateCalCfg">(handle, [](RV8& chip) { return chip.eDeactivateCalCfg(); });
}

RV8_API int RV8_CALL RV8_AnalyzeData(int32_t handle) {
    return table.run<"RV8_AnalyzeData">(handle, [](RV8& chip) { return chip.eAnalyzeData(); });
}

RV8_API int RV8_CALL RV8_Adjust(int32_t handle, RV8_WriteVerifyEnum mode) {
    // The mode is passed on unchecked: 0 image only, 2 with read-back, any other value writes.
    return byMode<"RV8_Adjust">(handle, raw(mode), [&](RV8& chip) { return chip.eAdjust(raw(mode)); });
}

RV8_API int RV8_CALL RV8_FullCalibration(int32_t handle, uint32_t samples) {
    return table.run<"RV8_FullCalibration">(handle,
                                            [&](RV8& chip) { return chip.eFullCalibration(samples); });
}

RV8_API int RV8_CALL RV8_FullAcquisition(int32_t handle, uint32_t samples) {
    return table.run<"RV8_FullAcquisition">(handle,
                                            [&](RV8& chip) { return chip.eFullAcquisition(samples); });
}

RV8_API int RV8_CALL RV8_GetCalData(int32_t handle, RV8_CalDataEnum kind, uint32_t* count, int32_t* data) {
    return table.run<"RV8_GetCalData">(handle, [&](RV8& chip) {
        // kind, count and data go on unchecked, unlike configuration and parameter ids, so any
        // refusal comes from eGetCalData. RV8_SetCalData does likewise.
        return chip.eGetCalData(static_cast<RV8_CalDataEnum>(raw(kind)), count, data);
    });
}

RV8_API int RV8_CALL RV8_SetCalData(int32_t handle, RV8_CalDataEnum kind, uint32_t count,
                                    const int32_t* data) {
    return table.run<"RV8_SetCalData">(handle, [&](RV8& chip) {
        return chip.eSetCalData(static_cast<RV8_CalDataEnum>(raw(kind)), count, data);
    });
}

RV8_API int RV8_CALL RV8_GetCalParam(int32_t handle, uint32_t index, int32_t* value) {
    // The public index is the position in this array, not the number of the enumerator, so
    // reordering it would change what hosts get for the same index.
    static constexpr Cal_AdjEnum kResults[4] = {CAL_ADJ_FIRST_COSINE, CAL_ADJ_FIRST_SINE, CAL_ADJ_SECOND_SINE,
                                                CAL_ADJ_PERIODS};
    return table.run<"RV8_GetCalParam">(handle, [&](RV8& chip) {
        // The bound must be tested before the array is indexed: 3 gives CAL_ADJ_PERIODS, 4 is
        // refused without touching kResults.
        return index > 3 ? eRV8_INVALID_PARAMETER : chip.eGetCalParam(kResults[index], value);
    });
}

RV8_API int RV8_CALL RV8_GetCalCfg(int32_t handle, RV8_CalCfgEnum id, int32_t* value) {
    return table.run<"RV8_GetCalCfg">(
        handle, [&](RV8& chip) { return chip.eGetCalCfg(static_cast<RV8_CalCfgEnum>(raw(id)), value); });
}

RV8_API int RV8_CALL RV8_SetCalCfg(int32_t handle, RV8_CalCfgEnum id, int32_t value) {
    return table.run<"RV8_SetCalCfg">(
        handle, [&](RV8& chip) { return chip.eSetCalCfg(static_cast<RV8_CalCfgEnum>(raw(id)), value); });
}

// ---- OTP programming ---------------------------------------------------------------------------

RV8_API int RV8_CALL RV8_Zap(int32_t handle, uint32_t* results) {
    // eZap takes its cycle limit and the choice of procedure from eRV8_ZAP_MAXCYCLES and
    // eRV8_ZAP_ADVANCED, so both must be set beforehand. It refuses to start while the addressed
    // chip's calibration is active or the image holds another chip's settings. The cycles used are
    // stored in eRV8_ZAP_CYCLES even when the run fails.
    return table.run<"RV8_Zap">(handle, [&](RV8& chip) { return chip.eZap(results); });
}

RV8_API int RV8_CALL RV8_ZapEx(int32_t handle, const uint32_t* pattern) {
    // Programs the caller's pattern, not the image. Entries 0 to 12 stand for registers 0 to 12,
    // entries 13 to 15 for 125 to 127. One bit position is fired per pass, from 0x80 down to 0x01,
    // and empty positions are skipped: a pattern whose only entry is 0x81 takes two passes. Bits
    // above the low eight are ignored.
    return table.run<"RV8_ZapEx">(handle, [&](RV8& chip) { return chip.eZapping(pattern); });
}

RV8_API int RV8_CALL RV8_ZapVerify(int32_t handle, RV8_VerifyEnum mode, uint32_t* toZap,
                                   uint32_t* zappedAgainst) {
    // A bad mode gives 7 here, not the 5 of the other range checks.
    return table.run<"RV8_ZapVerify">(handle, [&](RV8& chip) {
        // The mode sets the read level in register 4: from 0x35, mode 0 gives 0x3F, modes 1 and 3
        // give 0x30, and mode 2 gives 0x38 with parameter 34 set as well. With RAM 0x0C and OTP
        // 0x0A in a fully compared register, toZap gets 0x04 and zappedAgainst 0x08, and the
        // nonzero second value makes the result eRV8_ZAPPED_BITS_IN_RAM.
        return above(mode, kLastVerifyMode) ? eRV8_INVALID_VALUE
                                            : chip.eZapVerify(raw(mode), toZap, zappedAgainst);
    });
}

RV8_API int RV8_CALL RV8_GetNumberOfZapCycles(int32_t handle, uint32_t* count) {
    // A null count is refused by the chip object with eRV8_INVALID_VALUE; otherwise the number
    // comes from the zap object, not from the stored configuration value.
    return table.run<"RV8_GetNumberOfZapCycles">(
        handle, [&](RV8& chip) { return chip.eGetNumberOfZapCycles(count); });
}

}  // extern "C"
