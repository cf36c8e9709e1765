// The libusb facade: one libusb context per object over its own run-time binding. Every
// operation passes its arguments to libusb unchanged (adding the context where libusb takes
// one) and returns libusb's result unchanged; only loading failures throw.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "interface/usb/libusb/lib_usb_forwarding.h"
#include "interface/usb/libusb/lib_usb_imp.h"
#include "interface/usb/libusb/libusb_abi.h"

namespace comm::usb {

class LibUsb : public LibUsbForwarding<LibUsb> {
public:
    /// Loads libusb on first need and opens a context. Loading failures propagate;
    /// a failing `libusb_init` throws `std::runtime_error` "libusb_init error".
    LibUsb();
    /// Ends the context; the binding goes with its last holder.
    ~LibUsb();
    LibUsb(const LibUsb&) = delete;
    LibUsb& operator=(const LibUsb&) = delete;

    /// A new, unloaded binding over the candidate paths.
    static std::shared_ptr<LibUsbImp> getLibUsbImp();
    /// Every default folder, and in each every default file name.
    static std::vector<std::filesystem::path> getSharedLibraryPaths();
    /// The libusb file names of this platform, in the order tried.
    static const std::vector<std::string>& defaultDynamicLibraryPaths();

private:
    friend class LibUsbForwarding<LibUsb>;
    LibUsbImp& binding() { return *imp_; }
    libusb_context* context() { return context_; }

    std::shared_ptr<LibUsbImp> imp_;
    libusb_context* context_ = nullptr;
};

}  // namespace comm::usb
