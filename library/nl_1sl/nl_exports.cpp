// The NL_ exports: each checks the handle and its arguments, runs one operation of the handle
// object, records a nonzero result in the handle's error ring and returns it. No exception
// leaves an export.
#include <algorithm>
#include <memory>

#include "NL_1SL_interface.h"
#include "library/common/enum_arg.h"
#include "library/nl_1sl/nl_error_log.h"
#include "library/nl_1sl/nl_handles.h"
#include "library/nl_1sl/nl_register_files.h"
#include "library/nl_1sl/nl_version.h"

namespace {

using chip_library::above;
using chip_library::raw;

// Bound during static initialisation, which builds the table if nothing has asked for it before.
chip_library::HandleTable<NlTraits>& table = nlHandles();

// An interface added behind this one in the enum is refused by NL_SetInterface until this bound
// moves.
constexpr std::uint32_t kLastInterface = eNL_INTERFACE_VO5Z;

using nl_1sl::anyNull;

}  // namespace

// A function-local static exists from the first call on, whichever source file's initialisers run
// first. The NL_Mt_ exports look handles up in this same table, so a number from NL_Open works
// there too.
chip_library::HandleTable<NlTraits>& nlHandles() {
    static chip_library::HandleTable<NlTraits> handles;
    return handles;
}

extern "C" {

// ---- Handles and library -----------------------------------------------------------------------

NL_API int NL_CALL NL_Open(int32_t* handle) {
    // A null pointer and a full table give the same code. Asking for room first refuses a full
    // table before any connection is opened.
    if (handle == nullptr || table.full()) {
        if (handle != nullptr) {
            *handle = 0;
        }
        return eNL_INVALID_HANDLE;
    }
    *handle = 0;
    // A handle is handed out only with a BiSS connection.
    std::unique_ptr<Handle> made;
    // Whatever is thrown while the object is built or connects is reported as out of memory.
    try {
        made = std::make_unique<Handle>(chip_library::makeBissCallInterface());
        // Returning here destroys the object in `made`. No handle number exists yet, so there is
        // no ring to log to: the caller gets the converted code alone, and *handle stays 0.
        if (const int status = made->iOpenConnection(); status != 0) {
            return nl_1sl::convertBissError(static_cast<std::uint32_t>(status));
        }
    } catch (...) {
        return NlTraits::convertStatus(chip_library::kStatusOutOfMemory);
    }
    int opened = 0;
    // The object is already connected and the factory merely moves it out, so it can deliver only
    // once. `opened` starts at 0 so that the caller reads 0 if no number is assigned.
    const int r = table.open(&opened, [&made] { return std::move(made); });
    *handle = opened;
    return r;
}

NL_API int NL_CALL NL_Close(int32_t handle) {
    return table.close<"NL_Close">(handle);
}

NL_API int NL_CALL NL_GetLibraryVersion(uint32_t* version) {
    // Without a handle there is no ring, so this failure is returned but not logged. The caller's
    // array must have room for every element of kLibraryVersion.
    if (version == nullptr) {
        return eNL_INVALID_PARAMETER;
    }
    std::copy(std::begin(nl_1sl::kLibraryVersion), std::end(nl_1sl::kLibraryVersion), version);
    return eNL_OK;
}

NL_API int NL_CALL NL_GetLastError(int32_t handle, int32_t* code, int32_t* type, char* text) {
    return table.lastError(handle, code, type, text, NL_ERROR_TEXT_SIZE);
}

// ---- Interface and configuration ---------------------------------------------------------------

// Another selection leaves the line whose chips the held settings belong to: they go back first.
NL_API int NL_CALL NL_SetInterface(int32_t handle, NL_InterfaceEnum interfaceId) {
    // Tested ahead of the handle: an id out of range gives this code even with a bad handle, and
    // it is not entered in a ring.
    if (above(interfaceId, kLastInterface)) {
        return eNL_INVALID_INTERFACE;
    }
    return chip_library::runSelection<"NL_SetInterface">(
        table, handle, raw(interfaceId), nullptr, [&](Handle& h, chip_library::AdapterSerial opening) {
            return h.eSetInterface(raw(interfaceId), opening);
        });
}

NL_API int NL_CALL NL_GetInterface(int32_t handle, uint32_t* interfaceId) {
    // Cleared before the handle is looked up, so a call with a bad handle leaves "none" and not an
    // old value.
    if (interfaceId != nullptr) {
        *interfaceId = eNL_INTERFACE_NONE;
    }
    return table.run<"NL_GetInterface">(handle, [&](Handle& h) {
        // Testing inside the run lets a bad handle take precedence over a null pointer, and puts
        // the null pointer's code 5 in the handle's ring. The exports below follow the same
        // pattern.
        if (interfaceId == nullptr) {
            return eNL_INVALID_PARAMETER;
        }
        *interfaceId = h.ulCurrentInterface();
        return eNL_OK;
    });
}

NL_API int NL_CALL NL_Initialize(int32_t handle) {
    return table.run<"NL_Initialize">(handle, [](Handle& h) { return h.eInitialize(); });
}

NL_API int NL_CALL NL_SetConfig(int32_t handle, NL_ConfigDataEnum id, uint32_t value) {
    // The command unlock alone reaches the chip.
    return table.runByMode<"NL_SetConfig">(handle, raw(id) == eNL_COMMAND_UNLOCK, [&](Handle& h) {
        if (raw(id) == eNL_COMMAND_UNLOCK) {
            return h.UnlockCommand();
        }
        // `value` matters only on the way to eSetConfig. The extended parameter set ignores it, so
        // passing 0 does not switch the set off.
        return raw(id) == eNL_EXTENDED_PARAMETERS ? h.eExtendedParametersOn() : h.eSetConfig(raw(id), value);
    });
}

NL_API int NL_CALL NL_GetConfig(int32_t handle, NL_ConfigDataEnum id, uint32_t* value) {
    if (value != nullptr) {
        *value = 0;
    }
    return table.run<"NL_GetConfig">(handle, [&](Handle& h) {
        return value == nullptr ? eNL_INVALID_PARAMETER : h.eGetConfig(raw(id), value);
    });
}

NL_API int NL_CALL NL_GetInterfaceInfo(int32_t handle, uint32_t infoId, char* text) {
    return table.run<"NL_GetInterfaceInfo">(handle, [&](Handle& h) {
        return text == nullptr ? eNL_INVALID_PARAMETER : h.eGetInterfaceInfo(infoId, text);
    });
}

// ---- Register image of the current slave position ----------------------------------------------

NL_API int NL_CALL NL_GetParam(int32_t handle, uint32_t parameter, uint64_t* value) {
    // For a number that is not valid *value keeps what the caller had there, since nothing is
    // cleared first as in NL_GetConfig.
    return table.run<"NL_GetParam">(handle, [&](Handle& h) {
        return value == nullptr ? eNL_INVALID_PARAMETER : h.data().eGetParam(parameter, value);
    });
}

NL_API int NL_CALL NL_GetRegister(int32_t handle, uint32_t index, uint32_t* value) {
    // The limit is index 1087 whether or not the extended mode is on. Bank 2 address 5, for
    // example, is index (2 + 1) * 64 + 5 = 197.
    return table.run<"NL_GetRegister">(handle, [&](Handle& h) {
        return value == nullptr ? eNL_INVALID_PARAMETER : h.data().eGetRegister(index, value);
    });
}

NL_API int NL_CALL NL_GetCorrectedRegisters(int32_t handle, uint32_t* marks) {
    // There is no length argument: `marks` must have room for 1088 values, in either mode.
    return table.run<"NL_GetCorrectedRegisters">(handle, [&](Handle& h) {
        return marks == nullptr ? eNL_INVALID_PARAMETER : h.data().eGetCorrectedRegisters(marks);
    });
}

// ---- Files ---------------------------------------------------------------------------------------

NL_API int NL_CALL NL_SaveParams(int32_t handle, const char* fileName) {
    // The mode decides the file's length: 1024 registers, or 1088 once the extended set is on.
    return table.run<"NL_SaveParams">(handle, [&](Handle& h) {
        return fileName == nullptr ? eNL_INVALID_PARAMETER : h.data().eSaveParams(fileName);
    });
}

NL_API int NL_CALL NL_LoadParams(int32_t handle, const char* fileName) {
    // Changes the image, not the chip. The file is read into a copy first, so one refused halfway
    // leaves the former image whole.
    return table.run<"NL_LoadParams">(handle, [&](Handle& h) {
        return fileName == nullptr ? eNL_INVALID_PARAMETER : h.data().eLoadParams(fileName);
    });
}

NL_API int NL_CALL NL_SaveRegister(int32_t handle, const char* fileName, int32_t start, uint32_t count,
                                   const int32_t* values) {
    // The handle serves for the check and the error ring; the values come from the caller's array,
    // not from the register image.
    return table.run<"NL_SaveRegister">(handle, [&](Handle&) {
        return anyNull(fileName, values) ? eNL_INVALID_PARAMETER
                                         : nl_1sl::saveRegisterFile(fileName, start, count, values, false);
    });
}

NL_API int NL_CALL NL_LoadRegister(int32_t handle, const char* fileName, uint32_t start, uint32_t* count,
                                   uint32_t* values) {
    // `count` is a pointer here and has to be tested with the others, whereas NL_LoadRegisterEx
    // takes it by value.
    return table.run<"NL_LoadRegister">(handle, [&](Handle&) {
        return anyNull(fileName, count, values) ? eNL_INVALID_PARAMETER
                                                : nl_1sl::loadRegisterFile(fileName, start, count, values);
    });
}

NL_API int NL_CALL NL_SaveRegisterEx(int32_t handle, const char* fileName, int32_t start, uint32_t count,
                                     const int32_t* values) {
    // Differs from NL_SaveRegister only in the last argument, true here and false there.
    return table.run<"NL_SaveRegisterEx">(handle, [&](Handle&) {
        return anyNull(fileName, values) ? eNL_INVALID_PARAMETER
                                         : nl_1sl::saveRegisterFile(fileName, start, count, values, true);
    });
}

NL_API int NL_CALL NL_LoadRegisterEx(int32_t handle, const char* fileName, uint32_t count, uint32_t* values,
                                     uint32_t* present) {
    return table.run<"NL_LoadRegisterEx">(handle, [&](Handle&) {
        return anyNull(fileName, values, present)
                   ? eNL_INVALID_PARAMETER
                   : nl_1sl::loadRegisterFileEx(fileName, count, values, present);
    });
}

}  // extern "C"
