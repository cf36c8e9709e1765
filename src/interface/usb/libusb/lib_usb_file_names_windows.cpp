// The libusb file names on Windows, in the order tried.
#include "interface/usb/libusb/lib_usb.h"

namespace comm::usb {

const std::vector<std::string>& LibUsb::defaultDynamicLibraryPaths() {
    static const std::vector<std::string> names{"libusb-1.0.21.dll", "libusb-1.0.dll"};
    return names;
}

}  // namespace comm::usb
