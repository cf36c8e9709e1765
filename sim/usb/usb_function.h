// A device behind a simulated adapter that answers at USB level on its own: its descriptors and
// strings, its vendor requests on endpoint 0 and its bulk endpoints. An adapter with a function
// leaves the package protocol of the RU4Z/VO5Z aside.
#pragma once

#include <libusb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::usb {

class UsbFunction {
public:
    virtual ~UsbFunction() = default;

    /// bcdDevice of the device descriptor (the bridge's type shows in it).
    virtual std::uint16_t releaseNumber() const = 0;
    /// String descriptor `index`: 1 manufacturer, 2 product, 3 serial number; nothing for others.
    virtual std::optional<std::string> text(std::uint8_t index) const = 0;
    /// The endpoints of each interface, which has one alternate setting.
    virtual std::vector<std::vector<libusb_endpoint_descriptor>> interfaces() const = 0;
    /// A host claimed (`on`) or released interface `number`.
    virtual void claimed(int number, bool on) = 0;
    /// A control transfer; libusb's result: the bytes moved, or an error code.
    virtual int control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                        std::uint16_t index, unsigned char* data, std::uint16_t length) = 0;
    /// A bulk transfer on a claimed interface; libusb's result codes.
    virtual int bulk(unsigned char endpoint, unsigned char* data, int length, int* transferred) = 0;
};

}  // namespace sim::usb
