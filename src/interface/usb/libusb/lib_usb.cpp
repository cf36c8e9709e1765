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

const LibUsb::libusb_version* LibUsb::get_version() {
    return imp_->get_version();
}
const char* LibUsb::strerror(libusb_error code) {
    return imp_->strerror(code);
}
std::ptrdiff_t LibUsb::get_device_list(libusb_device*** list) {
    return imp_->get_device_list(context_, list);
}
void LibUsb::free_device_list(libusb_device** list, int unrefDevices) {
    imp_->free_device_list(list, unrefDevices);
}
int LibUsb::get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
    return imp_->get_device_descriptor(device, descriptor);
}
int LibUsb::get_config_descriptor(libusb_device* device, std::uint8_t index,
                                  libusb_config_descriptor** config) {
    return imp_->get_config_descriptor(device, index, config);
}
void LibUsb::free_config_descriptor(libusb_config_descriptor* config) {
    imp_->free_config_descriptor(config);
}
std::uint8_t LibUsb::get_bus_number(libusb_device* device) {
    return imp_->get_bus_number(device);
}
int LibUsb::get_port_numbers(libusb_device* device, std::uint8_t* ports, int length) {
    return imp_->get_port_numbers(device, ports, length);
}
std::uint8_t LibUsb::get_device_address(libusb_device* device) {
    return imp_->get_device_address(device);
}
int LibUsb::get_device_speed(libusb_device* device) {
    return imp_->get_device_speed(device);
}
int LibUsb::open(libusb_device* device, libusb_device_handle** handle) {
    return imp_->open(device, handle);
}
void LibUsb::close(libusb_device_handle* handle) {
    imp_->close(handle);
}
LibUsb::libusb_device* LibUsb::get_device(libusb_device_handle* handle) {
    return imp_->get_device(handle);
}
int LibUsb::claim_interface(libusb_device_handle* handle, int interfaceNumber) {
    return imp_->claim_interface(handle, interfaceNumber);
}
int LibUsb::release_interface(libusb_device_handle* handle, int interfaceNumber) {
    return imp_->release_interface(handle, interfaceNumber);
}
LibUsb::libusb_device_handle* LibUsb::open_device_with_vid_pid(std::uint16_t vendorId,
                                                               std::uint16_t productId) {
    return imp_->open_device_with_vid_pid(context_, vendorId, productId);
}
int LibUsb::set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber,
                                      int alternateSetting) {
    return imp_->set_interface_alt_setting(handle, interfaceNumber, alternateSetting);
}
int LibUsb::reset_device(libusb_device_handle* handle) {
    return imp_->reset_device(handle);
}
int LibUsb::set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) {
    return imp_->set_auto_detach_kernel_driver(handle, enable);
}
int LibUsb::control_transfer(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                             std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                             std::uint16_t length, std::uint32_t timeoutMs) {
    return imp_->control_transfer(handle, requestType, request, value, index, data, length, timeoutMs);
}
int LibUsb::bulk_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                          int* transferred, std::uint32_t timeoutMs) {
    return imp_->bulk_transfer(handle, endpoint, data, length, transferred, timeoutMs);
}
int LibUsb::interrupt_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                               int length, int* transferred, std::uint32_t timeoutMs) {
    return imp_->interrupt_transfer(handle, endpoint, data, length, transferred, timeoutMs);
}
int LibUsb::get_string_descriptor_ascii(libusb_device_handle* handle, std::uint8_t index, std::uint8_t* data,
                                        int length) {
    return imp_->get_string_descriptor_ascii(handle, index, data, length);
}

int LibUsb::async_multi_interrupt_transfer(libusb_device_handle* handle, std::uint8_t endpoint,
                                           std::vector<std::uint8_t>& out, std::uint32_t packetLength,
                                           std::uint32_t numberOfPackets, std::uint32_t timeoutMs) {
    return imp_->async_multi_interrupt_transfer(handle, context_, endpoint, out, packetLength,
                                                numberOfPackets, timeoutMs);
}

std::uint32_t LibUsb::startAsyncInterruptTransfer(libusb_device_handle* handle, std::uint8_t endpoint,
                                                  std::uint8_t* buffer, std::uint32_t totalLength,
                                                  std::uint32_t packetLength, double timeoutSeconds,
                                                  std::function<void()>& callback) {
    const auto state = imp_->startAsyncInterruptTransfer(context_, handle, endpoint, buffer, totalLength,
                                                         packetLength, timeoutSeconds, callback);
    return state->received.load();
}

}  // namespace comm::usb
