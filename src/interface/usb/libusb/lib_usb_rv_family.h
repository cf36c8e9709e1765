// The libusb facade of the RV-family builds: one libusb context per object, all objects of
// the deliverable over one binding that is created (unloaded) when the deliverable loads and
// lives until the process ends.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "interface/usb/libusb/lib_usb_forwarding.h"
#include "interface/usb/libusb/lib_usb_imp.h"

namespace usb {

class LibUsb : public comm::usb::LibUsbForwarding<LibUsb> {
public:
    /// Opens a context through the shared binding (which loads libusb on its first call).
    /// Loading failures propagate; a failing `libusb_init` throws `std::runtime_error`
    /// "libusb_init error".
    LibUsb();
    /// Ends the context; libusb stays loaded.
    ~LibUsb();
    LibUsb(const LibUsb&) = delete;
    LibUsb& operator=(const LibUsb&) = delete;

    /// The libusb file names in the order tried (the platform's table, shared with the other
    /// binding of the core).
    static const std::vector<std::string>& DEFAULT_DYN_LIB_PATH;
    /// The binding every facade of the deliverable uses. Created at load and never destroyed,
    /// so a facade that ends during static destruction still finds it. Tests may point it at a
    /// binding of their own.
    static comm::usb::LibUsbImp* libUSBImp;

    /// Every default folder (the system's search first, then this library's own folder), and in
    /// each every file name of `DEFAULT_DYN_LIB_PATH`.
    static std::vector<std::filesystem::path> getSharedLibraryPaths();

private:
    friend class comm::usb::LibUsbForwarding<LibUsb>;
    comm::usb::LibUsbImp& binding() { return *libUSBImp; }
    libusb_context* context() { return context_; }

    libusb_context* context_ = nullptr;
};

}  // namespace usb
