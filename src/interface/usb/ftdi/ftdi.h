// Run-time binding of the FTDI D2XX driver library: the library is loaded when the object is
// built, each entry point is looked up by name on first use and kept for later calls.
// Every wrapper passes the device handle and its arguments to one D2XX function and returns
// that function's status unchanged (0 success); judging it is the caller's business.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform/platform.h"
#include "interface/usb/ftdi/d2xx.h"

class Ftdi {
public:
    using Status = std::uint32_t;

    /// Loads the first library of `_ftd2xxLibPath` that loads; throws
    /// `dynamic_library::LibraryFileNotFoundException` (with the first name) when none does.
    Ftdi();
    /// Closes the device if one is open, then unloads the library.
    ~Ftdi();
    Ftdi(const Ftdi&) = delete;
    Ftdi& operator=(const Ftdi&) = delete;

    /// The library file names tried in order (a bare name: the system's default search).
    static const std::vector<std::string> _ftd2xxLibPath;

    /// Opens by description; the handle is kept only when the open succeeds.
    Status open(const char* description);
    Status getDriverVersion(std::uint32_t* version);
    /// Returns 0 without a call when no device is open; otherwise forgets the handle first
    /// and closes it, so the handle is null afterwards even when the close fails.
    Status close();
    Status read(unsigned char* buffer, std::uint32_t length, std::uint32_t* bytesRead);
    Status write(const void* buffer, std::uint32_t length, std::uint32_t* bytesWritten);
    Status purge(std::uint32_t mask);
    Status setTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
    Status getQueueStatus(std::uint32_t* bytesWaiting);
    Status setLatencyTimer(unsigned char ms);
    Status setBitMode(unsigned char mask, unsigned char mode);
    Status getBitMode(unsigned char* mode);
    /// `serial` must hold 16 characters and `description` 64.
    Status getDeviceInfo(std::uint32_t* type, std::uint32_t* id, char* serial, char* description,
                         void* reserved);
    Status resetDevice();
    Status setUsbParameters(std::uint32_t inSize, std::uint32_t outSize);
    Status setBaudRate(std::uint32_t baud);
    Status setDataCharacteristics(unsigned char wordLength, unsigned char stopBits, unsigned char parity);
    Status setFlowControl(std::uint16_t flow, unsigned char xon, unsigned char xoff);
    Status setChars(unsigned char event, unsigned char eventEnable, unsigned char error,
                    unsigned char errorEnable);
    Status getModemStatus(std::uint32_t* status);
    Status setRts();
    Status clrRts();
    Status getStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus);
    /// Needs no open device.
    Status getLibraryVersion(std::uint32_t* version);

    bool isOpen() const { return handle_ != nullptr; }

private:
    /// The cached address of an entry point, looked up now if it is not yet known; throws
    /// `std::runtime_error` " dynamicLibSym error: <name>" when the library lacks it.
    template <typename F>
    F entry(F& slot, const char* name);

    platform::LibraryHandle module_ = nullptr;
    FT_HANDLE handle_ = nullptr;

    FT_OpenEx_t ftOpenEx_ = nullptr;
    FT_Close_t ftClose_ = nullptr;
    FT_Read_t ftRead_ = nullptr;
    FT_Write_t ftWrite_ = nullptr;
    FT_Purge_t ftPurge_ = nullptr;
    FT_SetTimeouts_t ftSetTimeouts_ = nullptr;
    FT_GetQueueStatus_t ftGetQueueStatus_ = nullptr;
    FT_SetLatencyTimer_t ftSetLatencyTimer_ = nullptr;
    FT_SetBitMode_t ftSetBitMode_ = nullptr;
    FT_GetBitMode_t ftGetBitMode_ = nullptr;
    FT_GetDeviceInfo_t ftGetDeviceInfo_ = nullptr;
    FT_GetDriverVersion_t ftGetDriverVersion_ = nullptr;
    FT_ResetDevice_t ftResetDevice_ = nullptr;
    FT_SetUSBParameters_t ftSetUSBParameters_ = nullptr;
    FT_SetBaudRate_t ftSetBaudRate_ = nullptr;
    FT_SetDataCharacteristics_t ftSetDataCharacteristics_ = nullptr;
    FT_SetFlowControl_t ftSetFlowControl_ = nullptr;
    FT_SetChars_t ftSetChars_ = nullptr;
    FT_GetModemStatus_t ftGetModemStatus_ = nullptr;
    FT_SetRts_t ftSetRts_ = nullptr;
    FT_ClrRts_t ftClrRts_ = nullptr;
    FT_GetStatus_t ftGetStatus_ = nullptr;
    FT_GetLibraryVersion_t ftGetLibraryVersion_ = nullptr;
};
