/*
 * Binds the controller's libusb access to `comm::usb::LibUsb`, with a separate facade for each
 * call.
 */
#include "adapter/biss/master/qz4/libusb_access.h"

#include "interface/usb/libusb/lib_usb.h"

namespace biss::master::controller {

std::unique_ptr<LibUsbAccess> openLibUsb() {
    return std::make_unique<LibUsbAccessOver<comm::usb::LibUsb>>();
}

}  // namespace biss::master::controller
