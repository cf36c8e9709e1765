// What the RU4Z/VO5Z controller needs of libusb, independent of the binding that serves it:
// each build passes its own libusb facade through `openLibUsb`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "interface/usb/libusb/libusb_abi.h"

namespace biss::master::controller {

/// One libusb context and the calls the controller makes on it, with libusb's arguments and
/// results (negative codes are libusb errors); only loading failures throw.
class LibUsbAccess {
public:
    using libusb_device = libusb_abi::libusb_device;
    using libusb_device_handle = libusb_abi::libusb_device_handle;
    using libusb_device_descriptor = libusb_abi::libusb_device_descriptor;
    using libusb_config_descriptor = libusb_abi::libusb_config_descriptor;
    using libusb_version = libusb_abi::libusb_version;
    using libusb_error = libusb_abi::libusb_error;

    // `openLibUsb` hands out a pointer to this base, so deletion must dispatch from here to reach
    // the destructor of the facade held by the derived class.
    virtual ~LibUsbAccess() = default;

    virtual const libusb_version* get_version() = 0;
    // The text is constant data owned by libusb; callers must not free it.
    virtual const char* strerror(libusb_error code) = 0;
    // Returns the number of devices or a negative error, hence the signed type. After success,
    // even with a count of 0, the list must go back through `free_device_list`.
    virtual std::ptrdiff_t get_device_list(libusb_device*** list) = 0;
    // A non-zero `unrefDevices` also drops the reference the list holds on each device. A device
    // that is still needed must be opened or referenced before that.
    virtual void free_device_list(libusb_device** list, int unrefDevices) = 0;
    virtual int get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) = 0;
    // `index` counts configurations from 0 and is not the configuration's own value. On success
    // the caller owns `*config` and returns it with `free_config_descriptor`.
    virtual int get_config_descriptor(libusb_device* device, std::uint8_t index,
                                      libusb_config_descriptor** config) = 0;
    virtual void free_config_descriptor(libusb_config_descriptor* config) = 0;
    // The handle is usable only when the result is 0, and then needs one matching `close`. An open
    // handle keeps its own reference to the device, so the device list may be freed afterwards.
    virtual int open(libusb_device* device, libusb_device_handle** handle) = 0;
    // Claimed interfaces should be released before this call; the handle is invalid after it.
    virtual void close(libusb_device_handle* handle) = 0;
    // Adds no reference: the device pointer must not be relied on once the handle is closed.
    virtual libusb_device* get_device(libusb_device_handle* handle) = 0;
    // Must succeed before transfers on the interface's endpoints or a change of its alternate
    // setting.
    virtual int claim_interface(libusb_device_handle* handle, int interfaceNumber) = 0;
    virtual int release_interface(libusb_device_handle* handle, int interfaceNumber) = 0;
    virtual int set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber,
                                          int alternateSetting) = 0;
    // Acts on later claims and releases, so it belongs between `open` and `claim_interface`.
    // Platforms without kernel driver detaching answer with a not-supported error.
    virtual int set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) = 0;
    // Bit 0x80 of `endpoint` selects the direction: set reads into `data`, clear sends from it. A
    // `timeoutMs` of 0 waits without limit. `*transferred` can be above 0 even when the result is
    // a time-out, so part of the data may already have moved.
    virtual int bulk_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                              int length, int* transferred, std::uint32_t timeoutMs) = 0;
    virtual int interrupt_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                                   int length, int* transferred, std::uint32_t timeoutMs) = 0;
    // A result of 0 or more is the number of bytes put into `data`; `length` is the buffer size,
    // which bounds the copy.
    virtual int get_string_descriptor_ascii(libusb_device_handle* handle, std::uint8_t index,
                                            std::uint8_t* data, int length) = 0;
};

/// A libusb facade (its own context and binding) seen as `LibUsbAccess`.
template <typename Facade>
class LibUsbAccessOver final : public LibUsbAccess {
public:
    // Each override passes its arguments and result through unchanged. `Facade` needs no common
    // base, only methods with these names and compatible types; a mismatch fails when the template
    // is instantiated.
    const libusb_version* get_version() override { return facade_.get_version(); }
    const char* strerror(libusb_error code) override { return facade_.strerror(code); }
    std::ptrdiff_t get_device_list(libusb_device*** list) override { return facade_.get_device_list(list); }
    void free_device_list(libusb_device** list, int unrefDevices) override {
        facade_.free_device_list(list, unrefDevices);
    }
    int get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) override {
        return facade_.get_device_descriptor(device, descriptor);
    }
    int get_config_descriptor(libusb_device* device, std::uint8_t index,
                              libusb_config_descriptor** config) override {
        return facade_.get_config_descriptor(device, index, config);
    }
    void free_config_descriptor(libusb_config_descriptor* config) override {
        facade_.free_config_descriptor(config);
    }
    int open(libusb_device* device, libusb_device_handle** handle) override {
        return facade_.open(device, handle);
    }
    void close(libusb_device_handle* handle) override { facade_.close(handle); }
    libusb_device* get_device(libusb_device_handle* handle) override { return facade_.get_device(handle); }
    int claim_interface(libusb_device_handle* handle, int interfaceNumber) override {
        return facade_.claim_interface(handle, interfaceNumber);
    }
    int release_interface(libusb_device_handle* handle, int interfaceNumber) override {
        return facade_.release_interface(handle, interfaceNumber);
    }
    int set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber,
                                  int alternateSetting) override {
        return facade_.set_interface_alt_setting(handle, interfaceNumber, alternateSetting);
    }
    int set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) override {
        return facade_.set_auto_detach_kernel_driver(handle, enable);
    }
    int bulk_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                      int* transferred, std::uint32_t timeoutMs) override {
        return facade_.bulk_transfer(handle, endpoint, data, length, transferred, timeoutMs);
    }
    int interrupt_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                           int length, int* transferred, std::uint32_t timeoutMs) override {
        return facade_.interrupt_transfer(handle, endpoint, data, length, transferred, timeoutMs);
    }
    int get_string_descriptor_ascii(libusb_device_handle* handle, std::uint8_t index, std::uint8_t* data,
                                    int length) override {
        return facade_.get_string_descriptor_ascii(handle, index, data, length);
    }

private:
    // Built and destroyed with this object, so an exception from its constructor leaves through
    // `openLibUsb`. Handles, lists and descriptors obtained here must be released before the
    // object goes.
    Facade facade_;
};

/// A new libusb context through this build's binding; loading failures and a failing
/// libusb_init propagate.
std::unique_ptr<LibUsbAccess> openLibUsb();

}  // namespace biss::master::controller
