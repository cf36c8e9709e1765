// The NL_ exports of the chip operations: sensor read and slave detection, status registers,
// chip commands and the multiturn configuration, value-group reads and the identity values. Each
// checks the handle and its arguments, runs one operation of the handle object, records a
// nonzero result in the handle's error ring and returns it.
#include <array>

#include "NL_1SL_interface.h"
#include "library/nl_1sl/nl_handles.h"

namespace {

// Bound once during static initialization, so each export below resolves its handle number in the
// same table that nlHandles() returns.
chip_library::HandleTable<NlTraits>& table = nlHandles();

using nl_1sl::anyNull;

// Both codes take the same road as NL_ExecuteCommand: NL_ReadEeprom and NL_WriteEeprom pass them
// to Handle::ExecuteCommand, so a change there also reaches the EEPROM exports.
constexpr std::uint32_t kReadEeprom = 0x40;
constexpr std::uint32_t kWriteEeprom = 0x41;

/// An operation with one output word.
template <chip_library::ExportName Name, class Operation>
int readOne(int32_t handle, uint64_t* value, Operation operation) {
    // The null test sits inside the lambda because the lambda runs with a resolved Handle: a bad
    // handle is dealt with before the pointer, and a refused pointer leaves through run as a
    // result like one of the operation's own. Only the pointer is tested; how many words the
    // operation stores behind it is the operation's matter, so the caller's buffer has to fit the
    // operation.
    return table.run<Name>(
        handle, [&](Handle& h) { return anyNull(value) ? eNL_INVALID_PARAMETER : (h.*operation)(value); });
}

/// An operation with N output words that the caller passes one by one.
template <chip_library::ExportName Name, std::size_t N, class Operation>
int readSeparate(int32_t handle, const std::array<uint64_t*, N>& outputs, Operation operation) {
    // Every pointer is tested before the operation starts, so one null among them refuses the
    // whole call with no output written. With eight outputs and only the third null, the loop
    // returns at the third entry and the other seven keep their old contents.
    return table.run<Name>(handle, [&](Handle& h) {
        for (uint64_t* out : outputs) {
            if (out == nullptr) {
                return eNL_INVALID_PARAMETER;
            }
        }
        // The operation gets the array itself, so its parameter must be an array of the same N
        // pointers, in the order of the export's arguments.
        return (h.*operation)(outputs);
    });
}

}  // namespace

extern "C" {

// ---- Sensor read and slave detection -----------------------------------------------------------
// Both reach every chip of the line: the detection probes each position, and one frame carries
// the sensor data of all.

NL_API int NL_CALL NL_DetectBissConfiguration(int32_t handle, uint8_t* slaveMask) {
    // The mask pointer is tested before the detection starts, so a null pointer costs no traffic
    // on the line.
    return table.run<"NL_DetectBissConfiguration">(handle, [&](Handle& h) {
        if (anyNull(slaveMask)) {
            return eNL_INVALID_PARAMETER;
        }
        return h.DetectBissConfiguration(slaveMask);
    });
}

// The caller's array must hold as many 32-bit words as Handle::SensorData has elements; no length
// is passed in, so none can be checked.
NL_API int NL_CALL NL_ReadSens(int32_t handle, uint32_t* record) {
    return table.run<"NL_ReadSens">(handle, [&](Handle& h) {
        if (anyNull(record)) {
            return eNL_INVALID_PARAMETER;
        }
        // The read goes into a zeroed local record first and is copied out only on eNL_OK. After a
        // failed read the caller's array therefore still holds what it held before, not a partly
        // filled record.
        Handle::SensorData read{};
        const NL_ErrorEnum r = h.ReadSens(read);
        if (r == eNL_OK) {
            std::copy(read.begin(), read.end(), record);
        }
        return r;
    });
}

// ---- Status registers --------------------------------------------------------------------------

NL_API int NL_CALL NL_ReadStatusRegisters(int32_t handle) {
    // There is no output pointer to test, so the lambda captures nothing and the caller gets only
    // the status.
    return table.run<"NL_ReadStatusRegisters">(handle, [](Handle& h) { return h.ReadStatusRegisters(); });
}

NL_API int NL_CALL NL_ReadGPIORegister(int32_t handle, uint32_t* gpio) {
    // Written out rather than sent through readOne, because this output is a 32-bit word and
    // readOne takes a uint64_t pointer.
    return table.run<"NL_ReadGPIORegister">(
        handle, [&](Handle& h) { return anyNull(gpio) ? eNL_INVALID_PARAMETER : h.ReadGPIORegister(gpio); });
}

NL_API int NL_CALL NL_ReadTempRegister(int32_t handle, uint64_t* temperature) {
    // readOne deduces the operation's type from this member pointer, so the method named here must
    // not be overloaded; an overload would leave the deduction ambiguous.
    return readOne<"NL_ReadTempRegister">(handle, temperature, &Handle::ReadTempRegister);
}

NL_API int NL_CALL NL_ReadRevisionRegister(int32_t handle, uint64_t* revision) {
    return readOne<"NL_ReadRevisionRegister">(handle, revision, &Handle::ReadRevisionRegister);
}

NL_API int NL_CALL NL_ReadCrcStat(int32_t handle, uint64_t* status) {
    return readOne<"NL_ReadCrcStat">(handle, status, &Handle::ReadCrcStat);
}

NL_API int NL_CALL NL_ReadCmdStat(int32_t handle, uint64_t* status) {
    return readOne<"NL_ReadCmdStat">(handle, status, &Handle::ReadCmdStat);
}

// ---- Commands, protocol switch and multiturn configuration --------------------------------------

NL_API int NL_CALL NL_ExecuteCommand(int32_t handle, uint32_t command) {
    // The command is handed on with all its 32 bits and is not judged here; whatever
    // Handle::ExecuteCommand returns for it becomes the result.
    return table.run<"NL_ExecuteCommand">(handle, [&](Handle& h) { return h.ExecuteCommand(command); });
}

NL_API int NL_CALL NL_ReadEeprom(int32_t handle) {
    // Does the same as NL_ExecuteCommand with 0x40, except that run is given this export's own
    // name.
    return table.run<"NL_ReadEeprom">(handle, [](Handle& h) { return h.ExecuteCommand(kReadEeprom); });
}

NL_API int NL_CALL NL_WriteEeprom(int32_t handle) {
    return table.run<"NL_WriteEeprom">(handle, [](Handle& h) { return h.ExecuteCommand(kWriteEeprom); });
}

NL_API int NL_CALL NL_SwitchToBiss(int32_t handle, uint64_t* switched) {
    // Unlike the register reads, this operation is asked to change something, so the order
    // matters: a null pointer is refused before the switch is attempted.
    return readOne<"NL_SwitchToBiss">(handle, switched, &Handle::SwitchToBiss);
}

NL_API int NL_CALL NL_WriteMultiturnConfigurationToEeprom(int32_t handle, uint32_t count,
                                                          const uint32_t* values, const uint32_t* flags) {
    return table.run<"NL_WriteMultiturnConfigurationToEeprom">(handle, [&](Handle& h) {
        // The && binds tighter than the ?:, so null arrays are refused only when count is not 0. A
        // count of 3 with null flags gives eNL_INVALID_PARAMETER, while a count of 0 with both
        // arrays null still reaches the operation, which must then not touch them. The one count
        // is passed for both arrays.
        return count != 0 && anyNull(values, flags) ? eNL_INVALID_PARAMETER
                                                    : h.WriteMultiturnConfiguration(count, values, flags);
    });
}

NL_API int NL_CALL NL_ReadMultiturnConfigurationFromEeprom(int32_t handle, uint32_t start, uint32_t count,
                                                           uint32_t* values) {
    return table.run<"NL_ReadMultiturnConfigurationFromEeprom">(handle, [&](Handle& h) {
        // A null array is accepted for a count of 0, as in the write above. The range given by
        // start and count is not tested here but goes to the operation as it is.
        return count != 0 && anyNull(values) ? eNL_INVALID_PARAMETER
                                             : h.ReadMultiturnConfiguration(start, count, values);
    });
}

// ---- Value groups ------------------------------------------------------------------------------

NL_API int NL_CALL NL_ReadSyncBits(int32_t handle, uint64_t* value) {
    return readOne<"NL_ReadSyncBits">(handle, value, &Handle::ReadSyncBits);
}

NL_API int NL_CALL NL_ReadAbzOffset(int32_t handle, uint64_t* value) {
    return readOne<"NL_ReadAbzOffset">(handle, value, &Handle::ReadAbzOffset);
}

NL_API int NL_CALL NL_ReadUvwOffset(int32_t handle, uint64_t* value) {
    return readOne<"NL_ReadUvwOffset">(handle, value, &Handle::ReadUvwOffset);
}

NL_API int NL_CALL NL_ReadMultiturnOffset(int32_t handle, uint64_t* value) {
    return readOne<"NL_ReadMultiturnOffset">(handle, value, &Handle::ReadMultiturnOffset);
}

NL_API int NL_CALL NL_ReadSingleturnOffset(int32_t handle, uint64_t* value) {
    return readOne<"NL_ReadSingleturnOffset">(handle, value, &Handle::ReadSingleturnOffset);
}

NL_API int NL_CALL NL_ReadAnalogAdjustmentParameters(int32_t handle, uint64_t* value1, uint64_t* value2,
                                                     uint64_t* value3, uint64_t* value4, uint64_t* value5,
                                                     uint64_t* value6, uint64_t* value7, uint64_t* value8) {
    // N has to be written out, since it cannot be deduced from a braced list. It must match the
    // number of pointers: a larger N would fill the rest of the array with nulls, and each call
    // would be refused.
    return readSeparate<"NL_ReadAnalogAdjustmentParameters", 8>(
        handle, {value1, value2, value3, value4, value5, value6, value7, value8},
        &Handle::ReadAnalogAdjustmentParameters);
}

NL_API int NL_CALL NL_ReadDigitalAdjustmentParameters(int32_t handle, uint64_t* value1, uint64_t* value2,
                                                      uint64_t* value3, uint64_t* value4) {
    return readSeparate<"NL_ReadDigitalAdjustmentParameters", 4>(handle, {value1, value2, value3, value4},
                                                                 &Handle::ReadDigitalAdjustmentParameters);
}

NL_API int NL_CALL NL_ReadEccentricityAdjustmentParameters(int32_t handle, uint64_t* values) {
    // The values come back through one pointer to the caller's buffer, not through separate
    // pointers as in the two adjustment reads above, hence readOne.
    return readOne<"NL_ReadEccentricityAdjustmentParameters">(handle, values,
                                                              &Handle::ReadEccentricityAdjustmentParameters);
}

NL_API int NL_CALL NL_ReadChecksums(int32_t handle, uint64_t* checksums) {
    return readOne<"NL_ReadChecksums">(handle, checksums, &Handle::ReadChecksums);
}

NL_API int NL_CALL NL_ReadProfileInformation(int32_t handle, uint64_t* information) {
    return readOne<"NL_ReadProfileInformation">(handle, information, &Handle::ReadProfileInformation);
}

NL_API int NL_CALL NL_ReadBissIdentifier(int32_t handle, uint64_t* identifier) {
    return readOne<"NL_ReadBissIdentifier">(handle, identifier, &Handle::ReadBissIdentifier);
}

// ---- Identity values ---------------------------------------------------------------------------

NL_API int NL_CALL NL_GenerateBissIdentifier(int32_t handle, uint64_t* identifier) {
    return table.run<"NL_GenerateBissIdentifier">(handle, [&](Handle& h) {
        return anyNull(identifier) ? eNL_INVALID_PARAMETER : h.GenerateBissIdentifier(identifier);
    });
}

NL_API int NL_CALL NL_GenerateBissProfileId(int32_t handle, uint32_t selector, uint8_t* firstByte,
                                            uint8_t* secondByte) {
    return table.run<"NL_GenerateBissProfileId">(handle, [&](Handle& h) {
        // Either pointer being null refuses the call before anything is generated, so a valid
        // firstByte stays untouched when secondByte is null. The selector is passed on without a
        // test.
        return anyNull(firstByte, secondByte) ? eNL_INVALID_PARAMETER
                                              : h.GenerateBissProfileId(selector, firstByte, secondByte);
    });
}

}  // extern "C"
