/*
 * The binary interface of the FTDI D2XX driver library, as this code base uses it.
 *
 * One declaration for both sides: the binding that loads the library at run time
 * (function-pointer types below) and the libraries that provide it (the simulated bridge
 * and the D2XX-compatible library over libftdi1, which define the entry points).
 *
 * Widths are those of the library on 32-bit Windows: DWORD and ULONG are 32 bits, handles
 * are pointers. The calling convention is the system's (stdcall on 32-bit Windows).
 * Compiles as C and as C++.
 */
#ifndef INTERFACE_USB_FTDI_D2XX_H
#define INTERFACE_USB_FTDI_D2XX_H

#include <stdint.h>

#include "common/platform/calling_convention.h"

#define D2XX_CALL PLATFORM_WINAPI

/* Entry points are exported with default visibility by the libraries that define them. */
#if defined(_WIN32)
#define D2XX_EXPORT __declspec(dllexport)
#else
#define D2XX_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* FT_HANDLE;
typedef uint32_t FT_STATUS;
typedef uint32_t FT_DWORD;
typedef uint32_t FT_ULONG;
typedef uint16_t FT_USHORT;
typedef uint8_t FT_UCHAR;

/* Status codes: 0 is success, every other value a failure. */
enum {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18
};

/* FT_OpenEx: how the first argument names the device. */
enum { FT_OPEN_BY_SERIAL_NUMBER = 1, FT_OPEN_BY_DESCRIPTION = 2, FT_OPEN_BY_LOCATION = 4 };

/* FT_Purge masks. */
enum { FT_PURGE_RX = 1, FT_PURGE_TX = 2 };

/* FT_SetBitMode modes. */
enum { FT_BITMODE_RESET = 0x00, FT_BITMODE_ASYNC_BITBANG = 0x01, FT_BITMODE_MPSSE = 0x02 };

/* Lengths of the text out-parameters of FT_GetDeviceInfo, terminator included. */
enum { FT_SERIAL_NUMBER_SIZE = 16, FT_DESCRIPTION_SIZE = 64 };

/* Function types, in the order the binding keeps its entry points. */
typedef FT_STATUS(D2XX_CALL* FT_OpenEx_t)(void* arg, FT_DWORD flags, FT_HANDLE* handle);
typedef FT_STATUS(D2XX_CALL* FT_Close_t)(FT_HANDLE handle);
typedef FT_STATUS(D2XX_CALL* FT_Read_t)(FT_HANDLE handle, void* buffer, FT_DWORD bytesToRead,
                                        FT_DWORD* bytesReturned);
typedef FT_STATUS(D2XX_CALL* FT_Write_t)(FT_HANDLE handle, void* buffer, FT_DWORD bytesToWrite,
                                         FT_DWORD* bytesWritten);
typedef FT_STATUS(D2XX_CALL* FT_Purge_t)(FT_HANDLE handle, FT_ULONG mask);
typedef FT_STATUS(D2XX_CALL* FT_SetTimeouts_t)(FT_HANDLE handle, FT_ULONG readTimeoutMs,
                                               FT_ULONG writeTimeoutMs);
typedef FT_STATUS(D2XX_CALL* FT_GetQueueStatus_t)(FT_HANDLE handle, FT_DWORD* rxBytes);
typedef FT_STATUS(D2XX_CALL* FT_SetLatencyTimer_t)(FT_HANDLE handle, FT_UCHAR latencyMs);
typedef FT_STATUS(D2XX_CALL* FT_SetBitMode_t)(FT_HANDLE handle, FT_UCHAR mask, FT_UCHAR mode);
typedef FT_STATUS(D2XX_CALL* FT_GetBitMode_t)(FT_HANDLE handle, FT_UCHAR* mode);
typedef FT_STATUS(D2XX_CALL* FT_GetDeviceInfo_t)(FT_HANDLE handle, FT_ULONG* type, FT_DWORD* id,
                                                 char* serialNumber, char* description, void* reserved);
typedef FT_STATUS(D2XX_CALL* FT_GetDriverVersion_t)(FT_HANDLE handle, FT_DWORD* version);
typedef FT_STATUS(D2XX_CALL* FT_ResetDevice_t)(FT_HANDLE handle);
typedef FT_STATUS(D2XX_CALL* FT_SetUSBParameters_t)(FT_HANDLE handle, FT_ULONG inTransferSize,
                                                    FT_ULONG outTransferSize);
typedef FT_STATUS(D2XX_CALL* FT_SetBaudRate_t)(FT_HANDLE handle, FT_ULONG baudRate);
typedef FT_STATUS(D2XX_CALL* FT_SetDataCharacteristics_t)(FT_HANDLE handle, FT_UCHAR wordLength,
                                                          FT_UCHAR stopBits, FT_UCHAR parity);
typedef FT_STATUS(D2XX_CALL* FT_SetFlowControl_t)(FT_HANDLE handle, FT_USHORT flowControl, FT_UCHAR xon,
                                                  FT_UCHAR xoff);
typedef FT_STATUS(D2XX_CALL* FT_SetChars_t)(FT_HANDLE handle, FT_UCHAR eventChar, FT_UCHAR eventCharEnabled,
                                            FT_UCHAR errorChar, FT_UCHAR errorCharEnabled);
typedef FT_STATUS(D2XX_CALL* FT_GetModemStatus_t)(FT_HANDLE handle, FT_ULONG* modemStatus);
typedef FT_STATUS(D2XX_CALL* FT_SetRts_t)(FT_HANDLE handle);
typedef FT_STATUS(D2XX_CALL* FT_ClrRts_t)(FT_HANDLE handle);
typedef FT_STATUS(D2XX_CALL* FT_GetStatus_t)(FT_HANDLE handle, FT_DWORD* rxBytes, FT_DWORD* txBytes,
                                             FT_DWORD* eventStatus);
typedef FT_STATUS(D2XX_CALL* FT_GetLibraryVersion_t)(FT_DWORD* version);

/*
 * Prototypes for the libraries that provide the entry points. The binding never calls
 * these names directly; it resolves them at run time.
 */
#ifdef D2XX_PROVIDER
D2XX_EXPORT FT_STATUS D2XX_CALL FT_OpenEx(void* arg, FT_DWORD flags, FT_HANDLE* handle);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_Close(FT_HANDLE handle);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_Read(FT_HANDLE handle, void* buffer, FT_DWORD bytesToRead,
                                        FT_DWORD* bytesReturned);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_Write(FT_HANDLE handle, void* buffer, FT_DWORD bytesToWrite,
                                         FT_DWORD* bytesWritten);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_Purge(FT_HANDLE handle, FT_ULONG mask);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetTimeouts(FT_HANDLE handle, FT_ULONG readTimeoutMs,
                                               FT_ULONG writeTimeoutMs);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_GetQueueStatus(FT_HANDLE handle, FT_DWORD* rxBytes);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetLatencyTimer(FT_HANDLE handle, FT_UCHAR latencyMs);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetBitMode(FT_HANDLE handle, FT_UCHAR mask, FT_UCHAR mode);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_GetBitMode(FT_HANDLE handle, FT_UCHAR* mode);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_GetDeviceInfo(FT_HANDLE handle, FT_ULONG* type, FT_DWORD* id,
                                                 char* serialNumber, char* description, void* reserved);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_GetDriverVersion(FT_HANDLE handle, FT_DWORD* version);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_ResetDevice(FT_HANDLE handle);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetUSBParameters(FT_HANDLE handle, FT_ULONG inTransferSize,
                                                    FT_ULONG outTransferSize);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetBaudRate(FT_HANDLE handle, FT_ULONG baudRate);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetDataCharacteristics(FT_HANDLE handle, FT_UCHAR wordLength,
                                                          FT_UCHAR stopBits, FT_UCHAR parity);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetFlowControl(FT_HANDLE handle, FT_USHORT flowControl, FT_UCHAR xon,
                                                  FT_UCHAR xoff);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetChars(FT_HANDLE handle, FT_UCHAR eventChar, FT_UCHAR eventCharEnabled,
                                            FT_UCHAR errorChar, FT_UCHAR errorCharEnabled);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_GetModemStatus(FT_HANDLE handle, FT_ULONG* modemStatus);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetRts(FT_HANDLE handle);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_ClrRts(FT_HANDLE handle);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_GetStatus(FT_HANDLE handle, FT_DWORD* rxBytes, FT_DWORD* txBytes,
                                             FT_DWORD* eventStatus);
D2XX_EXPORT FT_STATUS D2XX_CALL FT_GetLibraryVersion(FT_DWORD* version);
#endif

#ifdef __cplusplus
}
#endif

#endif /* INTERFACE_USB_FTDI_D2XX_H */
