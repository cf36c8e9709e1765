// The D2XX entry points of the simulated bridge.
#define D2XX_PROVIDER 1
#include "interface/usb/ftdi/d2xx.h"

#include "bridge.h"

using sim::ftdi::Bridge;

extern "C" {

// Bridge::valid knows a single handle value, the bridge's own address, and takes it only while the
// bridge is open.
FT_STATUS D2XX_CALL FT_OpenEx(void* arg, FT_DWORD flags, FT_HANDLE* handle) {
    return Bridge::instance().openEx(arg, flags, handle);
}

FT_STATUS D2XX_CALL FT_Close(FT_HANDLE handle) {
    return Bridge::instance().close(handle);
}

FT_STATUS D2XX_CALL FT_Read(FT_HANDLE handle, void* buffer, FT_DWORD bytesToRead, FT_DWORD* bytesReturned) {
    return Bridge::instance().read(handle, buffer, bytesToRead, bytesReturned);
}

// The D2XX signature has a non-const buffer, but the bridge takes it as const and only reads from
// it.
FT_STATUS D2XX_CALL FT_Write(FT_HANDLE handle, void* buffer, FT_DWORD bytesToWrite, FT_DWORD* bytesWritten) {
    return Bridge::instance().write(handle, buffer, bytesToWrite, bytesWritten);
}

// The mask goes on undivided; the bridge, not this layer, tells the receive side from the transmit
// side.
FT_STATUS D2XX_CALL FT_Purge(FT_HANDLE handle, FT_ULONG mask) {
    return Bridge::instance().purge(handle, mask);
}

FT_STATUS D2XX_CALL FT_SetTimeouts(FT_HANDLE handle, FT_ULONG readTimeoutMs, FT_ULONG writeTimeoutMs) {
    return Bridge::instance().setTimeouts(handle, readTimeoutMs, writeTimeoutMs);
}

FT_STATUS D2XX_CALL FT_GetQueueStatus(FT_HANDLE handle, FT_DWORD* rxBytes) {
    return Bridge::instance().getQueueStatus(handle, rxBytes);
}

FT_STATUS D2XX_CALL FT_SetLatencyTimer(FT_HANDLE handle, FT_UCHAR latencyMs) {
    return Bridge::instance().setLatencyTimer(handle, latencyMs);
}

FT_STATUS D2XX_CALL FT_SetBitMode(FT_HANDLE handle, FT_UCHAR mask, FT_UCHAR mode) {
    return Bridge::instance().setBitMode(handle, mask, mode);
}

FT_STATUS D2XX_CALL FT_GetBitMode(FT_HANDLE handle, FT_UCHAR* mode) {
    return Bridge::instance().getBitMode(handle, mode);
}

// The last parameter has no counterpart in the bridge and is dropped.
FT_STATUS D2XX_CALL FT_GetDeviceInfo(FT_HANDLE handle, FT_ULONG* type, FT_DWORD* id, char* serialNumber,
                                     char* description, void* /*reserved*/) {
    return Bridge::instance().getDeviceInfo(handle, type, id, serialNumber, description);
}

FT_STATUS D2XX_CALL FT_GetDriverVersion(FT_HANDLE handle, FT_DWORD* version) {
    return Bridge::instance().getDriverVersion(handle, version);
}

FT_STATUS D2XX_CALL FT_ResetDevice(FT_HANDLE handle) {
    return Bridge::instance().resetDevice(handle);
}

// The transfer sizes are dropped; only the name and the handle go on. The name must be a string
// literal, because the call log keeps the pointer and not a copy. The same holds for the other
// plainCall users below.
FT_STATUS D2XX_CALL FT_SetUSBParameters(FT_HANDLE handle, FT_ULONG, FT_ULONG) {
    return Bridge::instance().plainCall("FT_SetUSBParameters", handle);
}

// The rate has no effect on bus time, which follows from the divisor set in the MPSSE stream.
FT_STATUS D2XX_CALL FT_SetBaudRate(FT_HANDLE handle, FT_ULONG) {
    return Bridge::instance().plainCall("FT_SetBaudRate", handle);
}

FT_STATUS D2XX_CALL FT_SetDataCharacteristics(FT_HANDLE handle, FT_UCHAR, FT_UCHAR, FT_UCHAR) {
    return Bridge::instance().plainCall("FT_SetDataCharacteristics", handle);
}

// Flow control is not simulated: its mode and both characters are discarded here, so a host cannot
// see a difference between settings.
FT_STATUS D2XX_CALL FT_SetFlowControl(FT_HANDLE handle, FT_USHORT, FT_UCHAR, FT_UCHAR) {
    return Bridge::instance().plainCall("FT_SetFlowControl", handle);
}

// Left out of one build of the simulator, to stand for a library that lacks an entry point.
#ifndef SIM_FTDI_WITHOUT_SETCHARS
FT_STATUS D2XX_CALL FT_SetChars(FT_HANDLE handle, FT_UCHAR, FT_UCHAR, FT_UCHAR, FT_UCHAR) {
    // The four character settings are dropped, so no event or error character acts on the data.
    return Bridge::instance().plainCall("FT_SetChars", handle);
}
#endif

// Reports every modem line as inactive. The caller's variable is written only on FT_OK, so after a
// bad handle or an injected fault it keeps its old value; a null pointer is allowed.
FT_STATUS D2XX_CALL FT_GetModemStatus(FT_HANDLE handle, FT_ULONG* modemStatus) {
    const FT_STATUS status = Bridge::instance().plainCall("FT_GetModemStatus", handle);
    if (status == FT_OK && modemStatus != nullptr) {
        *modemStatus = 0;
    }
    return status;
}

// No RTS level is kept: this call and FT_ClrRts differ only in the name that they pass on.
FT_STATUS D2XX_CALL FT_SetRts(FT_HANDLE handle) {
    return Bridge::instance().plainCall("FT_SetRts", handle);
}

FT_STATUS D2XX_CALL FT_ClrRts(FT_HANDLE handle) {
    return Bridge::instance().plainCall("FT_ClrRts", handle);
}

FT_STATUS D2XX_CALL FT_GetStatus(FT_HANDLE handle, FT_DWORD* rxBytes, FT_DWORD* txBytes,
                                 FT_DWORD* eventStatus) {
    return Bridge::instance().getStatus(handle, rxBytes, txBytes, eventStatus);
}

// There is no handle to check, so this call does not depend on an open device.
FT_STATUS D2XX_CALL FT_GetLibraryVersion(FT_DWORD* version) {
    return Bridge::instance().getLibraryVersion(version);
}

}  // extern "C"
