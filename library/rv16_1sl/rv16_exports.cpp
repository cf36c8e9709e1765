// The RV16_ exports: each checks the handle and its arguments, runs one operation of the chip
// object, records a nonzero result in the handle's error ring and returns it. No exception
// leaves an export.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "RV16_1SL_interface.h"
#include "library/common/enum_arg.h"
#include "library/common/handle_table.h"
#include "library/common/text_copy.h"
#include "library/rv16_1sl/rv16.h"
#include "library/rv16_1sl/rv16_calls.h"
#include "library/rv16_1sl/rv16_version.h"

namespace {

// The hooks through which the shared handle table works with this chip type. The table deals in
// plain int codes, so the functions here convert between those and the RV16 enums or forward to
// the chip's host, calibration and log.
struct Rv16Traits {
    /// Which chips each export reaches.
    static constexpr std::span<const chip_library::CallRow> kCalls{rv16_1sl::kRv16Calls};
    using Chip = RV16;
    static constexpr int kOpenRefused = eRV16_INVALID_VALUE;
    static int convertStatus(std::uint32_t status) { return RV16ErrorLog::eConvertBissError(status); }
    // Logs the bare code: neither a type nor a text of its own is passed along with it.
    static void logFailure(Chip& chip, int code) {
        chip.eSetErrorLog(static_cast<RV16_ErrorEnum>(code), false, eRV16_ERRTYPE_NONE, "");
    }
    // The reference points into the chip's own log, so it must be used or copied while the chip
    // object still exists.
    static const chip_library::ErrorLogStruct& newestError(const Chip& chip) {
        return chip.errorLog().newest();
    }
    // The three host calls differ in reach: the addressed slave alone, its line, or everything
    // held. Leaving a line goes through the calibration object instead of the host.
    static int giveBackHeld(Chip& chip) { return chip.host().settle(chip.addressedSlave()); }
    static int giveBackLineHeld(Chip& chip) { return chip.host().settleLine(); }
    static int giveBackAllHeld(Chip& chip) { return chip.host().settleAll(); }
    static int giveBackOnLeaving(Chip& chip) { return chip.calibration().leaveLine(); }
};

// The one table behind all handles. The lambdas given to it by the exports just return a code;
// checking the handle and recording a failure is done around them, so a lambda should not log its
// own result.
chip_library::HandleTable<Rv16Traits> table;

/// A call that writes the image alone with write mode 0, else the chip too.
template <chip_library::ExportName Name, class Operation>
int byMode(int handle, RV16_WriteVerifyEnum mode, Operation&& operation) {
    // A mode outside 0 to 2 counts as image alone here, so a call with mode 7 is not run as a chip
    // access. The operation must then refuse that mode itself, as the lambdas of RV16_SetParam and
    // RV16_SetRegister do.
    const std::uint32_t m = chip_library::raw(mode);
    return table.runByMode<Name>(handle, m == 1 || m == 2, operation);
}

using chip_library::above;
using chip_library::raw;

}  // namespace

extern "C" {

RV16_API int RV16_CALL RV16_Open(int* handle) {
    // A chip object whose BiSS connection cannot be opened is not handed out.
    RV16_ErrorEnum failed = eRV16_OK;
    // The factory returns an empty pointer when eOpen fails, and the half-opened chip object is
    // destroyed as the lambda ends. The reason is kept in the captured variable, because the
    // pointer cannot carry it.
    const int r = table.open(handle, [&failed] {
        auto chip = std::make_unique<RV16>();
        failed = chip->eOpen();
        return failed == eRV16_OK ? std::move(chip) : std::unique_ptr<RV16>();
    });
    // The error from eOpen wins over the table's own result, which is the less precise of the two.
    // If the factory never ran, the variable is still eRV16_OK and the table's result is returned.
    return failed != eRV16_OK ? failed : r;
}

RV16_API int RV16_CALL RV16_Close(int handle) {
    return table.close<"RV16_Close">(handle);
}

// The caller must provide room for two words: the minor number goes first, the major number
// second. There is no handle, so a null pointer is reported by the return value alone and enters
// no error ring.
RV16_API int RV16_CALL RV16_GetDLLVersion(uint32_t* version) {
    if (version == nullptr) {
        return eRV16_INVALID_VALUE;
    }
    version[0] = rv16_1sl::Version::kMinor;
    version[1] = rv16_1sl::Version::kMajor;
    return eRV16_OK;
}

RV16_API int RV16_CALL RV16_GetLastError(int handle, RV16_ErrorEnum* code, RV16_ErrorTypeEnum* type,
                                         char* text) {
    // The text pointer carries no length, so the caller's buffer has to hold RV16_ERROR_TEXT_SIZE
    // characters.
    return table.lastError(handle, code, type, text, RV16_ERROR_TEXT_SIZE);
}

// ---- Interface ---------------------------------------------------------------------------------

RV16_API int RV16_CALL RV16_SetInterface(int handle, RV16_InterfaceEnum interfaceId, const char* serial) {
    // Interface ids 0 to 3 are accepted. An id of 4 gives eRV16_INVALID_INTERFACE without reaching
    // eSetInterface, and the cast to the enum happens only after that test.
    return chip_library::runSelection<"RV16_SetInterface">(
        table, handle, raw(interfaceId), serial, [&](RV16& chip, chip_library::AdapterSerial opening) {
            return above(interfaceId, 3)
                       ? eRV16_INVALID_INTERFACE
                       : chip.eSetInterface(static_cast<RV16_InterfaceEnum>(raw(interfaceId)), opening);
        });
}

RV16_API int RV16_CALL RV16_GetInterface(int handle, RV16_InterfaceEnum* interfaceId) {
    // Declared outside the lambda so that it has a defined value even when the lambda is never
    // run, for example on a bad handle.
    RV16_InterfaceEnum current = eRV16_INTERFACE_NONE;
    const int r = table.run<"RV16_GetInterface">(
        handle, [&](RV16& chip) { return chip.eGetInterface(&current, true); });
    // The output is written on failure too, as eRV16_INTERFACE_NONE, so the caller never keeps a
    // stale interface. A null pointer is allowed and still yields the result code.
    if (interfaceId != nullptr) {
        *interfaceId = r == eRV16_OK ? current : eRV16_INTERFACE_NONE;
    }
    return r;
}

RV16_API int RV16_CALL RV16_GetInterfaceInfo(int handle, uint32_t infoId, char* text) {
    return table.run<"RV16_GetInterfaceInfo">(handle, [&](RV16& chip) {
        return text == nullptr ? eRV16_INVALID_VALUE : chip.eGetInterfaceInfo(infoId, text);
    });
}

RV16_API int RV16_CALL RV16_Initialize(int handle) {
    return table.run<"RV16_Initialize">(handle, [](RV16& chip) { return chip.eInitialize(); });
}

RV16_API int RV16_CALL RV16_SaveMasterConfig(int handle, const char* fileName) {
    return table.run<"RV16_SaveMasterConfig">(handle,
                                              [&](RV16& chip) { return chip.eSaveMasterConfig(fileName); });
}

// ---- Configuration values ----------------------------------------------------------------------

RV16_API int RV16_CALL RV16_SetConfig(int handle, RV16_ConfigDataEnum id, uint32_t value) {
    return table.run<"RV16_SetConfig">(handle, [&](RV16& chip) {
        if (above(id, 15)) {
            return eRV16_INVALID_PARAMETER;
        }
        const auto config = static_cast<RV16_ConfigDataEnum>(raw(id));
        const RV16_ErrorEnum r = chip.data().eSetCfgValue(config, value);
        // The calibration object is told only of a value the data object accepted, so a refused
        // setting leaves it as it was. Keep this order: data first, then calibration.
        if (r == eRV16_OK) {
            chip.calibration().hostSetConfig(config, value);
        }
        return r;
    });
}

RV16_API int RV16_CALL RV16_GetConfig(int handle, RV16_ConfigDataEnum id, uint32_t* value) {
    return table.run<"RV16_GetConfig">(handle, [&](RV16& chip) {
        // The id is tested before the pointer, so a bad id together with a null pointer gives
        // eRV16_INVALID_PARAMETER.
        if (above(id, 15)) {
            return eRV16_INVALID_PARAMETER;
        }
        if (value == nullptr) {
            return eRV16_INVALID_VALUE;
        }
        // The value is read into a local that starts at 0 and is copied out whatever the result.
        // After a failed read the caller therefore finds 0, unless the getter stored something
        // first.
        std::uint32_t v = 0;
        const RV16_ErrorEnum r = chip.data().eGetCfgValue(static_cast<RV16_ConfigDataEnum>(raw(id)), &v);
        *value = v;
        return r;
    });
}

// ---- Registers and parameters ------------------------------------------------------------------

RV16_API int RV16_CALL RV16_SetParam(int handle, RV16_ParamEnum id, uint32_t value,
                                     RV16_WriteVerifyEnum mode) {
    return byMode<"RV16_SetParam">(handle, mode, [&](RV16& chip) {
        // Ids 0 to 50 and modes 0 to 2 pass. Both are tested ahead of the casts, and a refusal
        // here leaves image, chip and calibration untouched.
        if (above(id, 50) || above(mode, 2)) {
            return eRV16_INVALID_PARAMETER;
        }
        const auto param = static_cast<RV16_ParamEnum>(raw(id));
        const RV16_ErrorEnum r = chip.eSetParam(param, value, static_cast<RV16_WriteVerifyEnum>(raw(mode)));
        // Unlike in RV16_SetConfig, the calibration object hears of the value whatever the result
        // was. The result is kept in r beforehand, so this call cannot change what the caller
        // gets.
        chip.calibration().hostSetParam(param, value);
        return r;
    });
}

RV16_API int RV16_CALL RV16_GetParam(int handle, RV16_ParamEnum id, uint32_t* value) {
    return table.run<"RV16_GetParam">(handle, [&](RV16& chip) {
        if (above(id, 50)) {
            return eRV16_INVALID_PARAMETER;
        }
        if (value == nullptr) {
            return eRV16_INVALID_VALUE;
        }
        std::uint32_t v = 0;
        const RV16_ErrorEnum r = chip.eGetParam(static_cast<RV16_ParamEnum>(raw(id)), &v);
        *value = v;
        return r;
    });
}

RV16_API int RV16_CALL RV16_GetZapParam(int handle, RV16_ParamEnum id, uint32_t* value) {
    return table.run<"RV16_GetZapParam">(handle, [&](RV16& chip) {
        const std::uint32_t n = raw(id);
        // Two id ranges are open: 24 and 45 pass, while 25 and 44 are refused. The id is unsigned,
        // so a negative one becomes a large number and fails both ranges.
        if (!(n <= 24 || (n >= 45 && n <= 50))) {
            return eRV16_INVALID_PARAMETER;
        }
        if (value == nullptr) {
            return eRV16_INVALID_VALUE;
        }
        std::uint32_t v = 0;
        const RV16_ErrorEnum r = chip.eGetZapParam(static_cast<RV16_ParamEnum>(n), &v);
        *value = v;
        return r;
    });
}

RV16_API int RV16_CALL RV16_WriteRegister(int handle, uint32_t address, uint32_t* count,
                                          const uint32_t* values) {
    return table.runCounted<"RV16_WriteRegister">(handle, count, [&](RV16& chip) {
        // The lines below depend on this check: they read *count and copy that many words into an
        // array of kMaxRegisterCount, so a null pointer or a longer run must not get past it.
        if (const RV16_ErrorEnum r = RV16DataClass::eCheckRegisterRun(address, count, values);
            r != eRV16_OK) {
            if (count != nullptr) {
                *count = 0;  // nothing written
            }
            // A missing interface outranks a bad argument: a call with both problems reports
            // eRV16_NO_INTERFACE.
            return chip.currentInterface() == eRV16_INTERFACE_NONE ? eRV16_NO_INTERFACE : r;
        }
        std::array<std::uint32_t, RV16::kMaxRegisterCount> copy{};
        // The write and the calibration object both work from this copy, so they see the same
        // values even if the caller's array changes during the call.
        std::memcpy(copy.data(), values, sizeof(std::uint32_t) * *count);
        // A write that fails part-way may still have landed in every register asked: a calibration
        // active on the chip takes them all as the host's. The count becomes the registers written.
        const std::uint32_t asked = *count;
        // The number asked is saved in advance because eWriteRegister overwrites *count. If 8
        // registers are asked and 5 are written, the calibration is given 8 and the caller gets 5.
        return chip.calibration().hostWritesChipAlone(
            address, copy.data(), asked, [&] { return chip.eWriteRegister(address, copy.data(), count); });
    });
}

RV16_API int RV16_CALL RV16_ReadRegister(int handle, uint32_t address, uint32_t* count, uint32_t* values) {
    return table.runCounted<"RV16_ReadRegister">(handle, count, [&](RV16& chip) {
        if (const RV16_ErrorEnum r = RV16DataClass::eCheckRegisterRun(address, count, values);
            r != eRV16_OK) {
            if (count != nullptr) {
                *count = 0;  // nothing read
            }
            return chip.currentInterface() == eRV16_INTERFACE_NONE ? eRV16_NO_INTERFACE : r;
        }
        // Only the registers read reach the caller, also when the read fails part-way.
        std::array<std::uint32_t, RV16::kMaxRegisterCount> buffer{};
        std::uint32_t n = *count;
        const RV16_ErrorEnum r = chip.eReadRegister(address, buffer.data(), &n);
        // The clamp keeps the copy within the room the caller stated, whatever number the read
        // reports. With 4 registers asked and 2 read, two words are copied, *count becomes 2 and
        // the last two words of the caller's array stay as they were.
        n = std::min(n, *count);
        std::memcpy(values, buffer.data(), sizeof(std::uint32_t) * n);
        *count = n;
        return r;
    });
}

RV16_API int RV16_CALL RV16_SetRegister(int handle, uint32_t address, uint32_t value,
                                        RV16_WriteVerifyEnum mode) {
    return byMode<"RV16_SetRegister">(handle, mode, [&](RV16& chip) {
        // Only the mode is judged here; the address goes on as given, and eSetRegister decides
        // about it. As in RV16_SetParam, the calibration object is told of the value even when the
        // result is an error.
        if (above(mode, 2)) {
            return eRV16_INVALID_PARAMETER;
        }
        const RV16_ErrorEnum r =
            chip.eSetRegister(address, value, static_cast<RV16_WriteVerifyEnum>(raw(mode)));
        chip.calibration().hostSetRegister(address, value);
        return r;
    });
}

RV16_API int RV16_CALL RV16_GetRegister(int handle, uint32_t address, uint32_t* value) {
    return table.run<"RV16_GetRegister">(handle, [&](RV16& chip) {
        if (value == nullptr) {
            return eRV16_INVALID_VALUE;
        }
        std::uint32_t v = 0;
        // Takes the value from the data object's image, not from the chip, so it can differ from
        // what RV16_ReadRegister would fetch for the same address.
        const RV16_ErrorEnum r = chip.data().eGetRamValue(address, &v);
        *value = v;
        return r;
    });
}

RV16_API int RV16_CALL RV16_ReadParams(int handle) {
    return table.run<"RV16_ReadParams">(handle, [](RV16& chip) { return chip.eReadParams(true); });
}

RV16_API int RV16_CALL RV16_WriteParams(int handle, uint32_t verify, uint32_t* okFlags) {
    return table.run<"RV16_WriteParams">(handle, [&](RV16& chip) {
        // The flags are required only for verify equal to 1. Any other value passes with a null
        // pointer, and both arguments are handed on unchanged.
        if (verify == 1 && okFlags == nullptr) {
            return eRV16_INVALID_VALUE;
        }
        return chip.eWriteParams(verify, okFlags);
    });
}

RV16_API int RV16_CALL RV16_GetCorrectedRegisters(int handle, uint32_t* flags) {
    return table.run<"RV16_GetCorrectedRegisters">(handle, [&](RV16& chip) {
        return flags == nullptr ? eRV16_INVALID_VALUE : chip.data().eGetCorrectedRegisters(flags);
    });
}

RV16_API int RV16_CALL RV16_ReadStatusParams(int handle) {
    return table.run<"RV16_ReadStatusParams">(handle, [](RV16& chip) { return chip.eReadStatus(); });
}

// There is no output argument, so whatever is read stays with the chip object and can reach the
// caller only through a later call on the same handle. The same holds for the other reads that
// take nothing but a handle.
RV16_API int RV16_CALL RV16_ReadZapParams(int handle) {
    return table.run<"RV16_ReadZapParams">(handle, [](RV16& chip) { return chip.eReadZapParams(); });
}

RV16_API int RV16_CALL RV16_ReadGainRegister(int handle) {
    return table.run<"RV16_ReadGainRegister">(handle, [](RV16& chip) { return chip.eReadGain(); });
}

RV16_API int RV16_CALL RV16_WritePorts(int handle) {
    return table.run<"RV16_WritePorts">(handle, [](RV16& chip) { return chip.eWritePorts(); });
}

RV16_API int RV16_CALL RV16_ReadPorts(int handle) {
    return table.run<"RV16_ReadPorts">(handle, [](RV16& chip) { return chip.eReadPorts(); });
}

RV16_API int RV16_CALL RV16_ReadDevId(int handle, uint32_t* id) {
    return table.run<"RV16_ReadDevId">(handle, [&](RV16& chip) {
        if (id == nullptr) {
            return eRV16_INVALID_VALUE;
        }
        // The read writes only the registers it read: the others keep what the caller's had.
        std::array<std::uint32_t, RV16_DEVICE_ID_WORDS> buffer{};
        // The caller's array is read before it is written, so it must hold RV16_DEVICE_ID_WORDS
        // initialised words, not just have room for them. The copy back runs on failure too; words
        // the read did not reach then return unchanged.
        std::memcpy(buffer.data(), id, sizeof buffer);
        const RV16_ErrorEnum r = chip.eReadDevId(buffer.data());
        std::memcpy(id, buffer.data(), sizeof buffer);
        return r;
    });
}

// ---- Files -------------------------------------------------------------------------------------

RV16_API int RV16_CALL RV16_SaveParams(int handle, const char* fileName) {
    // eSaveParam writes the image as it stands and does not ask the chip, so the file shows the
    // chip's registers only as far as the image does.
    return table.run<"RV16_SaveParams">(handle, [&](RV16& chip) { return chip.data().eSaveParam(fileName); });
}

RV16_API int RV16_CALL RV16_LoadParams(int handle, const char* fileName) {
    return table.run<"RV16_LoadParams">(handle, [&](RV16& chip) {
        const RV16_ErrorEnum r = chip.data().eLoadParam(fileName);
        // A failed load leaves the image as it was, so there is nothing to tell the calibration
        // object. After a good one the whole register range is reported, starting at address 0,
        // because any of it may have changed.
        if (r == eRV16_OK) {
            // The host's settings are the file's.
            chip.calibration().hostSetImage(0, RV16::kMaxRegisterCount);
        }
        return r;
    });
}

RV16_API int RV16_CALL RV16_SaveRegister(int handle, const char* fileName, uint32_t startAddress,
                                         uint32_t* count, const uint32_t* values) {
    // The values come from the caller and the image plays no part. The count is only read,
    // although the export takes it as a pointer to non-const.
    return table.run<"RV16_SaveRegister">(
        handle, [&](RV16& chip) { return chip.data().eSaveRegister(fileName, startAddress, count, values); });
}

RV16_API int RV16_CALL RV16_LoadRegister(int handle, const char* fileName, uint32_t startAddress,
                                         uint32_t* count, uint32_t* values) {
    // The chip parameter is unnamed because the load needs no object; going through the table
    // still checks the handle and records a failure. The final false asks for a run of *count
    // registers from the start address instead of the whole file.
    return table.run<"RV16_LoadRegister">(handle, [&](RV16&) {
        return RV16DataClass::eLoadRegister(fileName, startAddress, count, values, false);
    });
}

// ---- Sensor data, gain and position ------------------------------------------------------------

RV16_API int RV16_CALL RV16_ReadSens(int handle, uint32_t* positions, uint32_t* errorBits,
                                     uint32_t* warningBits, uint32_t* status, uint32_t* ports,
                                     uint32_t* gain) {
    // The frame passes every chip of the line and gives every chip's position.
    return table.run<"RV16_ReadSens">(handle, [&](RV16& chip) {
        // Status, ports and gain are read into locals, which makes their pointers optional: each
        // is tested for null before the copy. The other three arrays go straight to eReadSens, so
        // what a null means there is decided by that method.
        std::uint32_t s = 0;
        std::uint32_t p = 0;
        std::uint32_t g = 0;
        const RV16_ErrorEnum r = chip.eReadSens(positions, errorBits, warningBits, &s, &p, &g);
        if (r != eRV16_OK) {
            return r;  // nothing read, nothing written
        }
        if (status != nullptr) {
            *status = s;
        }
        if (ports != nullptr) {
            *ports = p;
        }
        if (gain != nullptr) {
            *gain = g;
        }
        return r;
    });
}

RV16_API int RV16_CALL RV16_AdjustGain(int handle) {
    return table.run<"RV16_AdjustGain">(handle, [](RV16& chip) { return chip.eAdjustGain(); });
}

RV16_API int RV16_CALL RV16_DetermineOptimalGainRange(int handle, uint32_t* range) {
    return table.run<"RV16_DetermineOptimalGainRange">(handle, [&](RV16& chip) {
        // The null test comes first, so a call with nowhere to put the range never starts the
        // measurement.
        return range == nullptr ? eRV16_INVALID_VALUE : chip.determineOptimalGainRange(range);
    });
}

RV16_API int RV16_CALL RV16_PresetPos(int handle, uint32_t position) {
    return table.run<"RV16_PresetPos">(handle, [&](RV16& chip) { return chip.ePresetPos(position); });
}

// ---- Calibration -------------------------------------------------------------------------------

RV16_API int RV16_CALL RV16_FullCalibration(int handle, uint32_t samples) {
    return table.run<"RV16_FullCalibration">(handle,
                                             [&](RV16& chip) { return chip.eFullCalibration(samples); });
}

RV16_API int RV16_CALL RV16_FullAcquisition(int handle, uint32_t samples) {
    return table.run<"RV16_FullAcquisition">(handle,
                                             [&](RV16& chip) { return chip.eFullAcquisition(samples); });
}

// The calibration steps that follow pass nothing to each other but the handle, so what one step
// leaves for the next lives in the chip object. Steps that belong together must use the same
// handle.
RV16_API int RV16_CALL RV16_ActivateCalCfg(int handle) {
    return table.run<"RV16_ActivateCalCfg">(handle, [](RV16& chip) { return chip.eActivateCalCfg(); });
}

RV16_API int RV16_CALL RV16_Acquire(int handle, uint32_t samples) {
    return table.run<"RV16_Acquire">(handle, [&](RV16& chip) { return chip.eAcquire(samples); });
}

RV16_API int RV16_CALL RV16_DeactivateCalCfg(int handle) {
    return table.run<"RV16_DeactivateCalCfg">(handle, [](RV16& chip) { return chip.eDeactivateCalCfg(); });
}

RV16_API int RV16_CALL RV16_AnalyzeData(int handle) {
    return table.run<"RV16_AnalyzeData">(handle, [](RV16& chip) { return chip.eAnalyzeData(); });
}

RV16_API int RV16_CALL RV16_Adjust(int handle, RV16_WriteVerifyEnum mode) {
    // Any mode but 0 and 2 writes without comparing, as mode 1.
    const std::uint32_t n = raw(mode);
    // Mode 7, for instance, becomes eRV16_WRITE_CHIP here, whereas RV16_SetParam refuses it.
    const RV16_WriteVerifyEnum m = n == 0   ? eRV16_WRITE_IMAGE
                                   : n == 2 ? eRV16_WRITE_VERIFY
                                            : eRV16_WRITE_CHIP;
    const auto adjust = [&](RV16& chip) { return chip.eAdjust(m); };
    // The flag comes from the mapped mode, so it agrees with what eAdjust is told to do. The
    // byMode helper would not fit: it takes mode 7 for image alone, while this export turns it
    // into a chip write.
    return table.runByMode<"RV16_Adjust">(handle, m != eRV16_WRITE_IMAGE, adjust);
}

RV16_API int RV16_CALL RV16_GetCalCfg(int handle, RV16_CalCfgEnum id, int32_t* value) {
    return table.run<"RV16_GetCalCfg">(handle, [&](RV16& chip) {
        if (above(id, 5)) {
            return eRV16_INVALID_PARAMETER;
        }
        return value == nullptr ? eRV16_INVALID_VALUE
                                : chip.eGetCalCfg(static_cast<RV16_CalCfgEnum>(raw(id)), value);
    });
}

RV16_API int RV16_CALL RV16_SetCalCfg(int handle, RV16_CalCfgEnum id, int32_t value) {
    return table.run<"RV16_SetCalCfg">(handle, [&](RV16& chip) {
        // Only the id, 0 to 5, is tested here; the signed value goes to eSetCalCfg as given.
        return above(id, 5) ? eRV16_INVALID_PARAMETER
                            : chip.eSetCalCfg(static_cast<RV16_CalCfgEnum>(raw(id)), value);
    });
}

RV16_API int RV16_CALL RV16_GetCalData(int handle, RV16_CalDataEnum kind, uint32_t* count, int32_t* data) {
    return table.run<"RV16_GetCalData">(handle, [&](RV16& chip) {
        if (above(kind, 5)) {
            return eRV16_INVALID_PARAMETER;
        }
        if (count == nullptr) {
            return eRV16_INVALID_VALUE;
        }
        // The count goes in and out through a local, and whatever eGetCalData leaves there is
        // copied back even when it fails. The data pointer is not tested here but passed on as it
        // is.
        std::uint32_t n = *count;
        const RV16_ErrorEnum r = chip.eGetCalData(static_cast<RV16_CalDataEnum>(raw(kind)), &n, data);
        *count = n;
        return r;
    });
}

RV16_API int RV16_CALL RV16_SetCalData(int handle, RV16_CalDataEnum kind, uint32_t count,
                                       const int32_t* data) {
    return table.run<"RV16_SetCalData">(handle, [&](RV16& chip) {
        // Here the data is tested before the kind, the reverse of RV16_GetCalData: a bad kind
        // together with a null pointer gives eRV16_INVALID_VALUE.
        if (count == 0 || data == nullptr) {
            return eRV16_INVALID_VALUE;
        }
        return above(kind, 5) ? eRV16_INVALID_PARAMETER
                              : chip.eSetCalData(static_cast<RV16_CalDataEnum>(raw(kind)), count, data);
    });
}

RV16_API int RV16_CALL RV16_GetCalParam(int handle, uint32_t selector, int32_t* value) {
    // The selector is an index into this list: 0 picks CAL_ADJ_FIRST_COSINE and 4 picks
    // CAL_ADJ_PERIODS. The bound of 4 in the test below must move with the list, or the lookup
    // would run past its end.
    static constexpr Cal_AdjEnum kSelected[] = {CAL_ADJ_FIRST_COSINE, CAL_ADJ_FIRST_SINE, CAL_ADJ_SECOND_SINE,
                                                CAL_ADJ_FOURTH_SINE, CAL_ADJ_PERIODS};
    return table.run<"RV16_GetCalParam">(handle, [&](RV16& chip) {
        return selector > 4 ? eRV16_INVALID_PARAMETER : chip.eGetCalParam(kSelected[selector], value);
    });
}

// ---- OTP programming ---------------------------------------------------------------------------

RV16_API int RV16_CALL RV16_Zap(int handle, uint32_t* results) {
    // The pointer is tested before eZap is called, so a call that has no place for the results
    // programs nothing.
    return table.run<"RV16_Zap">(
        handle, [&](RV16& chip) { return results == nullptr ? eRV16_INVALID_VALUE : chip.eZap(results); });
}

RV16_API int RV16_CALL RV16_ZapEx(int handle, const uint32_t* pattern) {
    return table.run<"RV16_ZapEx">(handle, [&](RV16& chip) { return chip.eZapping(pattern); });
}

RV16_API int RV16_CALL RV16_ZapVerify(int handle, RV16_VerifyEnum mode, uint32_t* ramOnly,
                                      uint32_t* otpOnly) {
    return table.run<"RV16_ZapVerify">(handle, [&](RV16& chip) {
        // A mode above 3 gives eRV16_INVALID_VALUE, not the eRV16_INVALID_PARAMETER that other
        // exports use for a bad selector. Both output pointers are required, even if the caller
        // wants just one of them.
        if (above(mode, 3)) {
            return eRV16_INVALID_VALUE;
        }
        return ramOnly == nullptr || otpOnly == nullptr
                   ? eRV16_INVALID_VALUE
                   : chip.eZapVerify(static_cast<RV16_VerifyEnum>(raw(mode)), ramOnly, otpOnly);
    });
}

}  // extern "C"
