// The GX family's USB HID adapter: one family of functions per adapter kind, each with its own
// table of handles 1..99. Kind A ("0007") serves one sensor; kind B ("000J") several, addressed
// by a slave index right after the handle. Outputs are caller-owned; a null output is skipped.
//
// Results: 0 success; 1 out of memory or no free handle; 2 Open without connecting; 3 bad
// handle; 4 mode above 3, or Start while the recorded mode is not 3; 5 no adapter of the kind
// (and serial part) attached; 6 the adapter could not be opened; 7 the report exchange failed;
// 8 and 9 the kind-B slave count (count word not a multiple of 64; no slave); 255 anything else.
// After a failed exchange every given output of a read is 0.
#pragma once

#include <cstdint>

enum HidAdapterResult : int {
    HidAdapter_Ok = 0,
    HidAdapter_NoMemory = 1,
    HidAdapter_NotConnecting = 2,
    HidAdapter_BadHandle = 3,
    HidAdapter_BadMode = 4,
    HidAdapter_NotFound = 5,
    HidAdapter_OpenFailed = 6,
    HidAdapter_ExchangeFailed = 7,
    HidAdapter_BadSlaveCount = 8,
    HidAdapter_NoSlave = 9,
    HidAdapter_Other = 255,
};

// ---- Kind A -------------------------------------------------------------------------------------
/// Opens the first adapter of kind A (with the given serial part, when not null). Callers pass
/// connect 1; anything else creates nothing and gives 2. Writes handle 0 on failure.
int HidAdapterA_Open(int* handle, int connect, const wchar_t* serialPart);
/// Releases the handle and its adapter; sends nothing.
int HidAdapterA_Close(int handle);
int HidAdapterA_SetMode(int handle, int mode);
int HidAdapterA_SetValue(int handle, std::uint32_t value);
int HidAdapterA_Start(int handle);
/// The adapter's version; 0 on every failure.
int HidAdapterA_GetVersion(int handle, int* version);
int HidAdapterA_WriteRegister(int handle, std::uint16_t address, std::uint16_t value);
int HidAdapterA_ReadRegister(int handle, std::uint16_t address, int* value, int* lowWord, int* field12,
                             int* field14, int* field6);
int HidAdapterA_ReadPosition(int handle, int* position, int* field12, int* field14, int* field6);
int HidAdapterA_ReadCapturedPosition(int handle, int* position, int* field12, int* field14, int* field6);
int HidAdapterA_ReadNormalizedAngle(int handle, int* angle, int* field26, int* field6);
int HidAdapterA_ReadSignedValues(int handle, int* value1, int* value2, int* value3, int* value4);
int HidAdapterA_GetLibraryVersion(int* version);

// ---- Kind B (a slave index above 1023 gives 255 and sends nothing) ------------------------------
int HidAdapterB_Open(int* handle, int connect, const wchar_t* serialPart);
int HidAdapterB_Close(int handle);
int HidAdapterB_SetMode(int handle, int mode);
int HidAdapterB_SetValue(int handle, std::uint32_t value);
int HidAdapterB_Start(int handle);
int HidAdapterB_GetVersion(int handle, int* version);
int HidAdapterB_ReadSlaveCount(int handle, int* count);
int HidAdapterB_WriteRegister(int handle, std::uint32_t slave, std::uint16_t address, std::uint16_t value);
int HidAdapterB_ReadRegister(int handle, std::uint32_t slave, std::uint16_t address, int* value, int* lowWord,
                             int* field12, int* field14, int* field6);
int HidAdapterB_ReadPosition(int handle, std::uint32_t slave, int* position, int* field12, int* field14,
                             int* field6);
int HidAdapterB_ReadCapturedPosition(int handle, std::uint32_t slave, int* position, int* field12,
                                     int* field14, int* field6);
int HidAdapterB_ReadNormalizedAngle(int handle, std::uint32_t slave, int* angle, int* field26, int* field6);
int HidAdapterB_ReadSignedValues(int handle, std::uint32_t slave, int* value1, int* value2, int* value3,
                                 int* value4);
int HidAdapterB_GetLibraryVersion(int* version);

/// The public result of a device-layer result.
int HidAdapter_TranslateResult(int deviceResult);
