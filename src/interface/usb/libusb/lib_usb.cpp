#include "interface/usb/libusb/lib_usb.h"

#include <stdexcept>

namespace comm::usb {

LibUsb::LibUsb() : imp_(getLibUsbImp()) {
    context_ = nullptr;
    if (imp_->init(&context_) < 0) {
        throw std::runtime_error("libusb_init error");
    }
}

LibUsb::~LibUsb() {
    try {
        imp_->exit(context_);
    } catch (...) {
        // A library without libusb_exit cannot end the context; nothing else to do here.
    }
}

std::shared_ptr<LibUsbImp> LibUsb::getLibUsbImp() {
    return std::make_shared<LibUsbImp>(getSharedLibraryPaths(), true);
}

std::vector<std::filesystem::path> LibUsb::getSharedLibraryPaths() {
    return dynamic_library::candidatePaths(dynamic_library::defaultLibraryDirectoryPaths(),
                                           defaultDynamicLibraryPaths());
}

}  // namespace comm::usb
