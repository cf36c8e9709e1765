// The RV-family builds reach libusb through the binding shared by the whole deliverable.
#include "adapter/biss/master/qz4/libusb_access.h"

#include "interface/usb/libusb/lib_usb_rv_family.h"

namespace biss::master::controller {

std::unique_ptr<LibUsbAccess> openLibUsb() {
    return std::make_unique<LibUsbAccessOver<usb::LibUsb>>();
}

}  // namespace biss::master::controller
