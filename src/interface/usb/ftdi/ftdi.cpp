/*
 * Forwards calls to the D2XX library through function pointers that entry() fills one at a time,
 * so a function the library lacks matters only once it is called. The constructor loads the
 * module, open() stores the device handle, and later wrappers hand that handle to the library
 * until close() or the destructor gives it up. Failures reach the caller in two ways: a missing
 * entry point as an exception, a failed driver call as the returned status.
 */
#include "interface/usb/ftdi/ftdi.h"

#include <stdexcept>

#include "interface/dynamic_library/dynamic_library.h"

// The file name comes from the build (ftd2xx.dll on Windows, libftd2xx.so elsewhere).
#ifndef FTD2XX_LIBRARY_FILE
#error "FTD2XX_LIBRARY_FILE must name the D2XX library file"
#endif

const std::vector<std::string> Ftdi::_ftd2xxLibPath{FTD2XX_LIBRARY_FILE};

Ftdi::Ftdi() {
    for (const auto& name : _ftd2xxLibPath) {
        module_ = platform::loadLibrary(name);
        if (module_ != nullptr) {
            return;
        }
    }
    // front() needs at least one name in the list. The destructor does not run after this throw,
    // and there is no module to unload.
    throw dynamic_library::LibraryFileNotFoundException(_ftd2xxLibPath.front());
}

Ftdi::~Ftdi() {
    if (handle_ != nullptr) {
        try {
            close();
        } catch (...) {
            // A library without FT_Close cannot close anything; unload all the same.
        }
    }
    // Unloading comes last because close() still calls into the library.
    platform::unloadLibrary(module_);
}

template <typename F>
F Ftdi::entry(F& slot, const char* name) {
    // F is deduced from the slot, and the cast below checks nothing, so slot and name must belong
    // to the same function. A failed lookup leaves the slot null, and the next call tries again.
    if (slot == nullptr) {
        slot = reinterpret_cast<F>(platform::loadSymbol(module_, name));
        if (slot == nullptr) {
            throw std::runtime_error(std::string(" dynamicLibSym error: ") + name);
        }
    }
    return slot;
}

Ftdi::Status Ftdi::open(const char* description) {
    auto fn = entry(ftOpenEx_, "FT_OpenEx");
    FT_HANDLE opened = nullptr;
    // The driver's first parameter is an untyped pointer whose meaning depends on the flag, hence
    // the cast away from const.
    const Status status = fn(const_cast<char*>(description), FT_OPEN_BY_DESCRIPTION, &opened);
    if (status == FT_OK) {
        handle_ = opened;
    }
    return status;
}

Ftdi::Status Ftdi::getDriverVersion(std::uint32_t* version) {
    // The out-pointer goes to the library as it is, which works because FT_DWORD and std::uint32_t
    // are the same 32-bit type.
    return entry(ftGetDriverVersion_, "FT_GetDriverVersion")(handle_, version);
}

Ftdi::Status Ftdi::close() {
    // The lookup precedes the handle check, so a library without FT_Close throws here even when no
    // device is open, and handle_ keeps its value.
    auto fn = entry(ftClose_, "FT_Close");
    if (handle_ == nullptr) {
        return FT_OK;
    }
    FT_HANDLE former = handle_;
    // Cleared before the call so that a second close() or the destructor cannot pass the same
    // handle to the driver twice.
    handle_ = nullptr;
    return fn(former);
}

Ftdi::Status Ftdi::read(unsigned char* buffer, std::uint32_t length, std::uint32_t* bytesRead) {
    // No isOpen() check is made here or in the similar wrappers below: without an open device the
    // library receives a null handle.
    return entry(ftRead_, "FT_Read")(handle_, buffer, length, bytesRead);
}

Ftdi::Status Ftdi::write(const void* buffer, std::uint32_t length, std::uint32_t* bytesWritten) {
    // The library takes a non-const pointer but only reads the bytes.
    return entry(ftWrite_, "FT_Write")(handle_, const_cast<void*>(buffer), length, bytesWritten);
}

Ftdi::Status Ftdi::purge(std::uint32_t mask) {
    return entry(ftPurge_, "FT_Purge")(handle_, mask);
}

Ftdi::Status Ftdi::setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
    return entry(ftSetTimeouts_, "FT_SetTimeouts")(handle_, readMs, writeMs);
}

Ftdi::Status Ftdi::getQueueStatus(std::uint32_t* bytesWaiting) {
    return entry(ftGetQueueStatus_, "FT_GetQueueStatus")(handle_, bytesWaiting);
}

Ftdi::Status Ftdi::setLatencyTimer(unsigned char ms) {
    // The parameter type limits the value to 255; a caller's int of 300 would arrive as 44.
    return entry(ftSetLatencyTimer_, "FT_SetLatencyTimer")(handle_, ms);
}

Ftdi::Status Ftdi::setBitMode(unsigned char mask, unsigned char mode) {
    return entry(ftSetBitMode_, "FT_SetBitMode")(handle_, mask, mode);
}

Ftdi::Status Ftdi::getBitMode(unsigned char* mode) {
    return entry(ftGetBitMode_, "FT_GetBitMode")(handle_, mode);
}

Ftdi::Status Ftdi::getDeviceInfo(std::uint32_t* type, std::uint32_t* id, char* serial, char* description,
                                 void* reserved) {
    return entry(ftGetDeviceInfo_, "FT_GetDeviceInfo")(handle_, type, id, serial, description, reserved);
}

Ftdi::Status Ftdi::resetDevice() {
    // The handle and the cached entry points stay as they are after a reset.
    return entry(ftResetDevice_, "FT_ResetDevice")(handle_);
}

Ftdi::Status Ftdi::setUsbParameters(std::uint32_t inSize, std::uint32_t outSize) {
    return entry(ftSetUSBParameters_, "FT_SetUSBParameters")(handle_, inSize, outSize);
}

Ftdi::Status Ftdi::setBaudRate(std::uint32_t baud) {
    return entry(ftSetBaudRate_, "FT_SetBaudRate")(handle_, baud);
}

Ftdi::Status Ftdi::setDataCharacteristics(unsigned char wordLength, unsigned char stopBits,
                                          unsigned char parity) {
    return entry(ftSetDataCharacteristics_, "FT_SetDataCharacteristics")(handle_, wordLength, stopBits,
                                                                         parity);
}

Ftdi::Status Ftdi::setFlowControl(std::uint16_t flow, unsigned char xon, unsigned char xoff) {
    return entry(ftSetFlowControl_, "FT_SetFlowControl")(handle_, flow, xon, xoff);
}

Ftdi::Status Ftdi::setChars(unsigned char event, unsigned char eventEnable, unsigned char error,
                            unsigned char errorEnable) {
    return entry(ftSetChars_, "FT_SetChars")(handle_, event, eventEnable, error, errorEnable);
}

Ftdi::Status Ftdi::getModemStatus(std::uint32_t* status) {
    return entry(ftGetModemStatus_, "FT_GetModemStatus")(handle_, status);
}

Ftdi::Status Ftdi::setRts() {
    return entry(ftSetRts_, "FT_SetRts")(handle_);
}

Ftdi::Status Ftdi::clrRts() {
    return entry(ftClrRts_, "FT_ClrRts")(handle_);
}

Ftdi::Status Ftdi::getStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus) {
    return entry(ftGetStatus_, "FT_GetStatus")(handle_, rxBytes, txBytes, eventStatus);
}

Ftdi::Status Ftdi::getLibraryVersion(std::uint32_t* version) {
    // Only the out-pointer is passed, so the call does not depend on handle_.
    return entry(ftGetLibraryVersion_, "FT_GetLibraryVersion")(version);
}
