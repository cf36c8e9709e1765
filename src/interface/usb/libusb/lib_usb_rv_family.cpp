#include "interface/usb/libusb/lib_usb_rv_family.h"

#include <stdexcept>

#include "interface/usb/libusb/lib_usb.h"

namespace usb {

// Built at load in this order: the names, then the binding over the candidate paths, deferred
// so that nothing is loaded before the first call. The binding is deliberately never freed.
const std::vector<std::string>& LibUsb::DEFAULT_DYN_LIB_PATH =
    comm::usb::LibUsb::defaultDynamicLibraryPaths();
comm::usb::LibUsbImp* LibUsb::libUSBImp = new comm::usb::LibUsbImp(
    getSharedLibraryPaths(), true, comm::usb::LibUsbImp::NotFoundText::FirstCandidate);

std::vector<std::filesystem::path> LibUsb::getSharedLibraryPaths() {
    return dynamic_library::candidatePaths(dynamic_library::defaultLibraryDirectoryPaths(),
                                           DEFAULT_DYN_LIB_PATH);
}

LibUsb::LibUsb() {
    if (libUSBImp->init(&context_) < 0) {
        throw std::runtime_error("libusb_init error");
    }
}

LibUsb::~LibUsb() {
    try {
        libUSBImp->exit(context_);
    } catch (...) {
        // A library without libusb_exit cannot end the context; nothing else to do here.
    }
}

}  // namespace usb
