// The libusb facade: one libusb context per object over its own run-time binding. Every
// operation passes its arguments to libusb unchanged (adding the context where libusb takes
// one) and returns libusb's result unchanged; only loading failures throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/usb/libusb/lib_usb_imp.h"
#include "interface/usb/libusb/libusb_abi.h"

namespace comm::usb {

class LibUsb {
public:
    using libusb_context = libusb_abi::libusb_context;
    using libusb_device = libusb_abi::libusb_device;
    using libusb_device_handle = libusb_abi::libusb_device_handle;
    using libusb_device_descriptor = libusb_abi::libusb_device_descriptor;
    using libusb_config_descriptor = libusb_abi::libusb_config_descriptor;
    using libusb_version = libusb_abi::libusb_version;
    using libusb_error = libusb_abi::libusb_error;

    /// Loads libusb on first need and opens a context. Loading failures propagate;
    /// a failing `libusb_init` throws `std::runtime_error` "libusb_init error".
    LibUsb();
    /// Ends the context; the binding goes with its last holder.
    ~LibUsb();
    LibUsb(const LibUsb&) = delete;
    LibUsb& operator=(const LibUsb&) = delete;

    /// A new, unloaded binding over the candidate paths.
    static std::shared_ptr<LibUsbImp> getLibUsbImp();
    /// Every default folder, and in each every default file name.
    static std::vector<std::filesystem::path> getSharedLibraryPaths();
    /// The libusb file names of this platform, in the order tried.
    static const std::vector<std::string>& defaultDynamicLibraryPaths();

    const libusb_version* get_version();
    const char* strerror(libusb_error code);
    std::ptrdiff_t get_device_list(libusb_device*** list);
    void free_device_list(libusb_device** list, int unrefDevices);
    int get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor);
    int get_config_descriptor(libusb_device* device, std::uint8_t index, libusb_config_descriptor** config);
    void free_config_descriptor(libusb_config_descriptor* config);
    std::uint8_t get_bus_number(libusb_device* device);
    int get_port_numbers(libusb_device* device, std::uint8_t* ports, int length);
    std::uint8_t get_device_address(libusb_device* device);
    int get_device_speed(libusb_device* device);
    int open(libusb_device* device, libusb_device_handle** handle);
    void close(libusb_device_handle* handle);
    libusb_device* get_device(libusb_device_handle* handle);
    int claim_interface(libusb_device_handle* handle, int interfaceNumber);
    int release_interface(libusb_device_handle* handle, int interfaceNumber);
    libusb_device_handle* open_device_with_vid_pid(std::uint16_t vendorId, std::uint16_t productId);
    int set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber, int alternateSetting);
    int reset_device(libusb_device_handle* handle);
    int set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable);
    int control_transfer(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                         std::uint16_t value, std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                         std::uint32_t timeoutMs);
    int bulk_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                      int* transferred, std::uint32_t timeoutMs);
    int interrupt_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                           int length, int* transferred, std::uint32_t timeoutMs);
    int get_string_descriptor_ascii(libusb_device_handle* handle, std::uint8_t index, std::uint8_t* data,
                                    int length);

    /// Receives `numberOfPackets` interrupt packets into `out` (which must hold them all).
    int async_multi_interrupt_transfer(libusb_device_handle* handle, std::uint8_t endpoint,
                                       std::vector<std::uint8_t>& out, std::uint32_t packetLength,
                                       std::uint32_t numberOfPackets, std::uint32_t timeoutMs);
    /// Receives up to `totalLength` bytes; returns the number received.
    std::uint32_t startAsyncInterruptTransfer(libusb_device_handle* handle, std::uint8_t endpoint,
                                              std::uint8_t* buffer, std::uint32_t totalLength,
                                              std::uint32_t packetLength, double timeoutSeconds,
                                              std::function<void()>& callback);

private:
    std::shared_ptr<LibUsbImp> imp_;
    libusb_context* context_ = nullptr;
};

}  // namespace comm::usb
