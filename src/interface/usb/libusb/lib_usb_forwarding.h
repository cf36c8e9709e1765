// The forwarding operations of a libusb facade, written once for both facades of the core:
// `Facade` supplies its binding (`binding()`) and its context (`context()`). Every operation
// passes its arguments to the binding unchanged, adding the context where libusb takes one, and
// returns libusb's result unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "interface/usb/libusb/lib_usb_imp.h"
#include "interface/usb/libusb/libusb_abi.h"

namespace comm::usb {

// A base without data or virtual functions: a facade derives from it with itself as the argument,
// as LibUsb does, and calls are bound at compile time. A facade that keeps `binding()` and
// `context()` private must declare this base a friend.
template <typename Facade>
class LibUsbForwarding {
public:
    using libusb_context = libusb_abi::libusb_context;
    using libusb_device = libusb_abi::libusb_device;
    using libusb_device_handle = libusb_abi::libusb_device_handle;
    using libusb_device_descriptor = libusb_abi::libusb_device_descriptor;
    using libusb_config_descriptor = libusb_abi::libusb_config_descriptor;
    using libusb_version = libusb_abi::libusb_version;
    using libusb_error = libusb_abi::libusb_error;

    const libusb_version* get_version() { return imp().get_version(); }
    const char* strerror(libusb_error code) { return imp().strerror(code); }
    // Returns the number of devices or a negative error code. The list belongs to the caller, who
    // gives it back through free_device_list.
    std::ptrdiff_t get_device_list(libusb_device*** list) { return imp().get_device_list(ctx(), list); }
    // A non-zero `unrefDevices` also drops the list's reference to each device, so open the
    // devices still needed before calling this.
    void free_device_list(libusb_device** list, int unrefDevices) {
        imp().free_device_list(list, unrefDevices);
    }
    int get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
        return imp().get_device_descriptor(device, descriptor);
    }
    // On success the descriptor is allocated by libusb and must be released with
    // free_config_descriptor, not with delete or free.
    int get_config_descriptor(libusb_device* device, std::uint8_t index, libusb_config_descriptor** config) {
        return imp().get_config_descriptor(device, index, config);
    }
    void free_config_descriptor(libusb_config_descriptor* config) { imp().free_config_descriptor(config); }
    std::uint8_t get_bus_number(libusb_device* device) { return imp().get_bus_number(device); }
    // `length` is the capacity of `ports`; the result is the number of entries filled or a
    // negative error code.
    int get_port_numbers(libusb_device* device, std::uint8_t* ports, int length) {
        return imp().get_port_numbers(device, ports, length);
    }
    std::uint8_t get_device_address(libusb_device* device) { return imp().get_device_address(device); }
    int get_device_speed(libusb_device* device) { return imp().get_device_speed(device); }
    // Each handle opened here needs one matching close, made before the facade ends its context.
    int open(libusb_device* device, libusb_device_handle** handle) { return imp().open(device, handle); }
    void close(libusb_device_handle* handle) { imp().close(handle); }
    libusb_device* get_device(libusb_device_handle* handle) { return imp().get_device(handle); }
    // An interface must be claimed before transfers on its endpoints, and released before its
    // handle is closed.
    int claim_interface(libusb_device_handle* handle, int interfaceNumber) {
        return imp().claim_interface(handle, interfaceNumber);
    }
    int release_interface(libusb_device_handle* handle, int interfaceNumber) {
        return imp().release_interface(handle, interfaceNumber);
    }
    // Needs the context because libusb searches the device list itself. It opens the first match,
    // so it cannot tell two identical devices apart; null means none was opened.
    libusb_device_handle* open_device_with_vid_pid(std::uint16_t vendorId, std::uint16_t productId) {
        return imp().open_device_with_vid_pid(ctx(), vendorId, productId);
    }
    int set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber, int alternateSetting) {
        return imp().set_interface_alt_setting(handle, interfaceNumber, alternateSetting);
    }
    int reset_device(libusb_device_handle* handle) { return imp().reset_device(handle); }
    int set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) {
        return imp().set_auto_detach_kernel_driver(handle, enable);
    }
    // The top bit of `requestType` sets the direction: with it, `data` is filled by the device;
    // without it, `data` is sent. `length` must not exceed the buffer in either case.
    int control_transfer(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                         std::uint16_t value, std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                         std::uint32_t timeoutMs) {
        return imp().control_transfer(handle, requestType, request, value, index, data, length, timeoutMs);
    }
    // Look at `transferred` even after a timeout, since part of the data may already have moved.
    int bulk_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                      int* transferred, std::uint32_t timeoutMs) {
        return imp().bulk_transfer(handle, endpoint, data, length, transferred, timeoutMs);
    }
    int interrupt_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                           int length, int* transferred, std::uint32_t timeoutMs) {
        return imp().interrupt_transfer(handle, endpoint, data, length, transferred, timeoutMs);
    }
    int get_string_descriptor_ascii(libusb_device_handle* handle, std::uint8_t index, std::uint8_t* data,
                                    int length) {
        return imp().get_string_descriptor_ascii(handle, index, data, length);
    }

    /// Receives `numberOfPackets` interrupt packets into `out` (which must hold them all).
    int async_multi_interrupt_transfer(libusb_device_handle* handle, std::uint8_t endpoint,
                                       std::vector<std::uint8_t>& out, std::uint32_t packetLength,
                                       std::uint32_t numberOfPackets, std::uint32_t timeoutMs) {
        // The binding takes the context after the handle here, but before it in
        // startAsyncInterruptTransfer.
        return imp().async_multi_interrupt_transfer(handle, ctx(), endpoint, out, packetLength,
                                                    numberOfPackets, timeoutMs);
    }
    /// Receives up to `totalLength` bytes; returns the number received.
    std::uint32_t startAsyncInterruptTransfer(libusb_device_handle* handle, std::uint8_t endpoint,
                                              std::uint8_t* buffer, std::uint32_t totalLength,
                                              std::uint32_t packetLength, double timeoutSeconds,
                                              std::function<void()>& callback) {
        // The state is destroyed on return and only its count survives. A short count therefore
        // does not tell an error from a timeout. An empty `callback` is simply not called.
        const auto state = imp().startAsyncInterruptTransfer(ctx(), handle, endpoint, buffer, totalLength,
                                                             packetLength, timeoutSeconds, callback);
        return state->received.load();
    }

private:
    // The cast is valid only because the object really is a `Facade`; deriving from this template
    // with some other class as the argument would break it.
    LibUsbImp& imp() { return static_cast<Facade*>(this)->binding(); }
    // Fetched from the facade at each call instead of being stored here, so a facade may open its
    // context in its own constructor, after this base has been built.
    libusb_context* ctx() { return static_cast<Facade*>(this)->context(); }
};

}  // namespace comm::usb
