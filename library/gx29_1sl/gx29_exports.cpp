// The GX29_ exports: each checks the handle and its arguments, runs one operation of the chip
// object, records a nonzero result in the handle's error ring and returns it. No exception
// leaves an export.
#include <memory>

#include "GX29_1SL_interface.h"
#include "library/gx29_1sl/gx29_handles.h"
#include "library/gx_family/gx_files.h"
#include "library/gx_family/gx_result.h"

namespace {

// Binding the reference calls gx29Handles(), so the table is built at the latest when this
// source's statics are initialized.
chip_library::HandleTable<Gx29HandleTraits>& table = gx29Handles();

/// The library's version, 1.7.3.0 (also the version of the Linux library's file, which the build
/// reads from here). GX29_GetDLLVersion gives parts 2, 3 and 4 in bits 0..7, 8..15 and 16..23
/// (0x307), then part 1.
constexpr int kDllVersion[4] = {1, 7, 3, 0};
// Each part has one byte, so a part above 255 would spill into the next one.
constexpr int kDllVersionMinorBuild = kDllVersion[1] | kDllVersion[2] << 8 | kDllVersion[3] << 16;
constexpr int kDllVersionMajor = kDllVersion[0];

}  // namespace

// The local static is built on the first call, whichever source makes it, so the export sources
// share one table without depending on their initialization order.
chip_library::HandleTable<Gx29HandleTraits>& gx29Handles() {
    static chip_library::HandleTable<Gx29HandleTraits> handles;
    return handles;
}

extern "C" {

GX29_API int GX29_CALL GX29_Open(int* handle) {
    // The handle stays open when the BiSS connection cannot be opened: the HID adapter works
    // without one.
    int opened = eGX29_OK;
    // The factory hands the chip over whatever eOpen() returns and keeps that result in opened. A
    // caller that gets an error from eOpen() therefore still owns a handle to close.
    const int r = table.open(handle, [&opened] {
        auto chip = std::make_unique<GX29Class>(chip_library::makeBissCallInterface());
        opened = chip->eOpen();
        return chip;
    });
    // A refusal by the table goes first: with no free handle number no chip is created, and opened
    // would still say eGX29_OK.
    return r != eGX29_OK ? r : opened;
}

GX29_API int GX29_CALL GX29_Close(int handle) {
    return table.close<"GX29_Close">(handle);
}

// Needs no handle, so a null pointer is only returned as an error and recorded in no ring. The
// caller provides room for two ints, which become 0x307 and 1.
GX29_API int GX29_CALL GX29_GetDLLVersion(int* version) {
    if (version == nullptr) {
        return eGX29_PARAMETER_NOT_SPECIFIED;
    }
    version[0] = kDllVersionMinorBuild;
    version[1] = kDllVersionMajor;
    return eGX29_OK;
}

// The caller gives no buffer size; GX29_ERROR_TEXT_SIZE is passed on as the size of text, so the
// buffer must be that large.
GX29_API int GX29_CALL GX29_GetLastError(int handle, int* code, int* type, char* text) {
    return gx::lastError(table, handle, code, type, text, GX29_ERROR_TEXT_SIZE);
}

// ---- Interface and configuration ----------------------------------------------------------------

GX29_API int GX29_CALL GX29_UseRevision(int handle, unsigned int revision) {
    // The pattern of most exports below: the table looks up the chip, the lambda works on it, and
    // the lambda's return value is the operation's result.
    return table.run<"GX29_UseRevision">(handle,
                                         [&](GX29Class& chip) { return chip.eUseRevision(revision); });
}

GX29_API int GX29_CALL GX29_ValueOfUsedRevision(int handle, unsigned int* revision) {
    // With an unknown handle there is no chip to run the lambda on, so *revision keeps its old
    // value; GX29_GetInterface and GX29_GetConfig clear theirs beforehand.
    return table.run<"GX29_ValueOfUsedRevision">(handle, [&](GX29Class& chip) {
        std::uint32_t r = 0;
        // The local gives the chip call a valid target even when the caller passes null. It is
        // copied out whatever the result, as 0 if nothing was written.
        const int result = chip.eValueOfUsedRevision(&r);
        if (revision != nullptr) {
            *revision = r;
        }
        return result;
    });
}

// Another selection leaves the line whose chips the held settings belong to: they go back first.
GX29_API int GX29_CALL GX29_SetInterface(int handle, int interfaceNumber, const char* serial) {
    // A negative number turns into a large unsigned one, -1 into 0xFFFFFFFF, so the single upper
    // bound below refuses it too.
    const auto n = static_cast<std::uint32_t>(interfaceNumber);
    return chip_library::runSelection<"GX29_SetInterface">(
        table, handle, n, serial, [&](GX29Class& chip, chip_library::AdapterSerial opening) {
            // The range is tested before the chip object sees the number, so a refused one leaves
            // its selection alone.
            return n > kGx29HidMode3 ? eGX29_INTERFACE_NOT_SPECIFIED : chip.eSetInterface(n, opening);
        });
}

GX29_API int GX29_CALL GX29_GetInterface(int handle, int* interfaceNumber) {
    // Cleared before the handle is looked up, so the caller reads 0 even when the handle is
    // unknown. A null pointer goes on to eGetInterface() as it is.
    if (interfaceNumber != nullptr) {
        *interfaceNumber = 0;
    }
    return table.run<"GX29_GetInterface">(
        handle, [&](GX29Class& chip) { return chip.eGetInterface(interfaceNumber); });
}

GX29_API int GX29_CALL GX29_SetConfig(int handle, int index, int value) {
    // Only the index is made unsigned: -1 becomes 4294967295, far beyond the ten settings. The
    // value keeps its sign.
    return table.run<"GX29_SetConfig">(
        handle, [&](GX29Class& chip) { return chip.eSetConfig(static_cast<std::uint32_t>(index), value); });
}

GX29_API int GX29_CALL GX29_GetConfig(int handle, int index, unsigned int* value) {
    if (value != nullptr) {
        *value = 0;
    }
    // The value is copied out also when eGetConfig() fails, and a null pointer still yields the
    // call's result.
    return table.run<"GX29_GetConfig">(handle, [&](GX29Class& chip) {
        std::uint32_t v = 0;
        const int r = chip.eGetConfig(static_cast<std::uint32_t>(index), &v);
        if (value != nullptr) {
            *value = v;
        }
        return r;
    });
}

GX29_API int GX29_CALL GX29_GetInterfaceInfo(int handle, int kind, char* text) {
    return table.run<"GX29_GetInterfaceInfo">(handle, [&](GX29Class& chip) {
        // Tested inside the lambda, not before run(), so that the error is recorded for the handle
        // like any other result.
        return text == nullptr ? eGX29_PARAMETER_NOT_SPECIFIED : chip.eGetInterfaceInfo(kind, text);
    });
}

// ---- Parameters and registers of the image --------------------------------------------------------

GX29_API int GX29_CALL GX29_GetParam(int handle, unsigned int parameter, unsigned int* high,
                                     unsigned int* low) {
    return table.run<"GX29_GetParam">(handle, [&](GX29Class& chip) {
        if (parameter >= GX29_PARAMETER_COUNT) {
            // The casts here and in GX29_GetCorrectedRegisters give all returns of the lambda the
            // type int; an enumerator beside an int would not compile. This early return leaves
            // high and low untouched.
            return static_cast<int>(eGX29_PARAMETER_NOT_SPECIFIED);
        }
        std::uint32_t h = 0;
        std::uint32_t l = 0;
        // A null high is passed on, so the chip object knows that only the low part is wanted; low
        // always has a local target. High matters for parameters over 32 bits, such as 58 with its
        // 50 bits.
        const int r = chip.eGetParam(parameter, high != nullptr ? &h : nullptr, &l);
        if (high != nullptr) {
            *high = h;
        }
        if (low != nullptr) {
            *low = l;
        }
        return r;
    });
}

GX29_API int GX29_CALL GX29_GetCorrectedRegisters(int handle, int* flags) {
    return table.run<"GX29_GetCorrectedRegisters">(handle, [&](GX29Class& chip) {
        if (flags == nullptr) {
            return static_cast<int>(eGX29_PARAMETER_NOT_SPECIFIED);
        }
        // Reads the flags held in the data object and returns no status of its own, hence the
        // fixed eGX29_OK.
        chip.data().GetCorrectedFlags(flags);
        return static_cast<int>(eGX29_OK);
    });
}

GX29_API int GX29_CALL GX29_GetRegister(int handle, unsigned int address, int* value) {
    // Neither the address nor the pointer is tested here; both reach eGetRegister() as given.
    return table.run<"GX29_GetRegister">(handle,
                                         [&](GX29Class& chip) { return chip.eGetRegister(address, value); });
}

// ---- Files ----------------------------------------------------------------------------------------

GX29_API int GX29_CALL GX29_SaveParams(int handle, const char* file, const char* text) {
    return table.run<"GX29_SaveParams">(handle,
                                        [&](GX29Class& chip) { return chip.eSaveParams(file, text); });
}

GX29_API int GX29_CALL GX29_LoadParams(int handle, const char* file, char* text) {
    // Here text is written to, unlike the text of GX29_SaveParams, which is only read.
    return table.run<"GX29_LoadParams">(handle,
                                        [&](GX29Class& chip) { return chip.eLoadParams(file, text); });
}

GX29_API int GX29_CALL GX29_SaveRegister(int handle, const char* file, unsigned int first,
                                         const unsigned int* count, const int* values) {
    // The chip is unused: values pass between the caller's array and the file, and the register
    // image stays as it is. The handle serves for the checks and the error ring. The other three
    // register file exports work the same way.
    return table.run<"GX29_SaveRegister">(
        handle, [&](GX29Class&) { return gx::SaveRegister(file, first, count, values); });
}

GX29_API int GX29_CALL GX29_LoadRegister(int handle, const char* file, unsigned int first,
                                         unsigned int* count, int* values) {
    return table.run<"GX29_LoadRegister">(
        handle, [&](GX29Class&) { return gx::LoadRegister(file, first, count, values); });
}

GX29_API int GX29_CALL GX29_LoadRegisterEx(int handle, const char* file, unsigned int count, int* values,
                                           int* flags) {
    // The handle is tested first so that an unknown one falls through to run() and gets the handle
    // error, even with a count of 0.
    if (table.find(handle) != nullptr && count == 0) {
        return eGX29_VALUE_OUT_OF_RANGE;  // not logged
    }
    return table.run<"GX29_LoadRegisterEx">(
        handle, [&](GX29Class&) { return gx::LoadRegisterEx(file, count, values, flags); });
}

GX29_API int GX29_CALL GX29_SaveRegisterEx(int handle, const char* file, unsigned int first,
                                           unsigned int count, const int* values) {
    // Unlike in GX29_LoadRegisterEx, a count of 0 is passed on, so whatever gx::SaveRegisterEx()
    // returns for it goes through run().
    return table.run<"GX29_SaveRegisterEx">(
        handle, [&](GX29Class&) { return gx::SaveRegisterEx(file, first, count, values); });
}

}  // extern "C"
