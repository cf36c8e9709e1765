// The libusb file names on Linux: the run-time name first, then the development link.
#include "interface/usb/libusb/lib_usb.h"

namespace comm::usb {

const std::vector<std::string>& LibUsb::defaultDynamicLibraryPaths() {
    static const std::vector<std::string> names{"libusb-1.0.so.0", "libusb-1.0.so"};
    return names;
}

}  // namespace comm::usb
