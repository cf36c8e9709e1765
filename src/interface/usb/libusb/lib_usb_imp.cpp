/*
 * Binds to libusb at run time, so the program needs no link to it. A list of candidate paths is
 * tried in order and the first library that opens is kept until the object is destroyed. Each
 * libusb operation then looks up its entry point by name on first use, keeps it in a pointer
 * member and calls it with the arguments unchanged. A failed library search throws, while the
 * error codes of libusb itself are returned to the caller.
 */
#include "interface/usb/libusb/lib_usb_imp.h"

#include <string>

namespace comm::usb {

namespace {

// u8string returns std::string in C++17 but std::u8string in C++20; copying by iterators compiles
// with both and keeps the UTF-8 bytes as they are.
std::string pathText(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// With `deferred` set, no path is tried here, so a missing library shows up only when one is
// needed. Otherwise the constructor itself throws if no candidate opens.
LibUsbImp::LibUsbImp(const std::vector<std::filesystem::path>& paths, bool deferred,
                     NotFoundText notFoundText)
    : paths_(paths), notFoundText_(notFoundText) {
    if (!deferred) {
        loadLib();
    }
}

// Closing the library invalidates every resolved entry point, so no call or transfer may still be
// running. The handle is null when nothing was ever loaded.
LibUsbImp::~LibUsbImp() {
    if (library_ != nullptr) {
        dynamic_library::closeLibrary(library_);
    }
}

// The order of the paths is their priority: candidates after the first that opens are not tried.
// It does not check for a library that is already open, so call it only while `library_` is null.
void LibUsbImp::loadLib() {
    for (const auto& path : paths_) {
        if (auto library = dynamic_library::openLibrary(path)) {
            library_ = library;
            return;
        }
    }
    // This form of the exception carries just the first path, or an empty text when there were no
    // candidates.
    if (notFoundText_ == NotFoundText::FirstCandidate) {
        throw dynamic_library::LibraryFileNotFoundException(paths_.empty() ? std::string()
                                                                           : pathText(paths_.front()));
    }
    // Candidates /a/x.so and /b/x.so give: USB library not found (search paths:
    // "/a/x.so:/b/x.so").
    std::string list;
    for (const auto& path : paths_) {
        if (!list.empty()) {
            // Windows paths contain colons too, so the joined text is meant for reading, not for
            // splitting again.
            list += ':';
        }
        list += pathText(path);
    }
    throw dynamic_library::LibraryFileNotFoundException("USB library not found (search paths: \"" + list +
                                                        "\")");
}

// Each member resolves its entry point on first use, then calls it.
#define LIBUSB_CALL_ENTRY(member, ...) return initDynLibFunction(member##_, "libusb_" #member)(__VA_ARGS__)

// The macro builds both names from its first argument: `init` gives the pointer member `init_` and
// the symbol "libusb_init". A new operation therefore needs a pointer member named after the
// libusb function without its prefix.
int LibUsbImp::init(libusb_context** context) {
    LIBUSB_CALL_ENTRY(init, context);
}
// Returning the result of a void call is valid C++, so the same macro serves functions with and
// without a result. LibUsb's destructor catches what this throws when the entry point cannot be
// resolved.
void LibUsbImp::exit(libusb_context* context) {
    LIBUSB_CALL_ENTRY(exit, context);
}
const LibUsbImp::libusb_version* LibUsbImp::get_version() {
    // Without further macro arguments the entry point is called with empty parentheses.
    LIBUSB_CALL_ENTRY(get_version);
}
// The text belongs to libusb and must not be freed.
const char* LibUsbImp::strerror(libusb_error code) {
    LIBUSB_CALL_ENTRY(strerror, code);
}
std::ptrdiff_t LibUsbImp::get_device_list(libusb_context* context, libusb_device*** list) {
    LIBUSB_CALL_ENTRY(get_device_list, context, list);
}
void LibUsbImp::free_device_list(libusb_device** list, int unrefDevices) {
    LIBUSB_CALL_ENTRY(free_device_list, list, unrefDevices);
}
int LibUsbImp::get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
    LIBUSB_CALL_ENTRY(get_device_descriptor, device, descriptor);
}
int LibUsbImp::get_config_descriptor(libusb_device* device, std::uint8_t index,
                                     libusb_config_descriptor** config) {
    LIBUSB_CALL_ENTRY(get_config_descriptor, device, index, config);
}
void LibUsbImp::free_config_descriptor(libusb_config_descriptor* config) {
    LIBUSB_CALL_ENTRY(free_config_descriptor, config);
}
std::uint8_t LibUsbImp::get_bus_number(libusb_device* device) {
    LIBUSB_CALL_ENTRY(get_bus_number, device);
}
int LibUsbImp::get_port_numbers(libusb_device* device, std::uint8_t* ports, int length) {
    LIBUSB_CALL_ENTRY(get_port_numbers, device, ports, length);
}
std::uint8_t LibUsbImp::get_device_address(libusb_device* device) {
    LIBUSB_CALL_ENTRY(get_device_address, device);
}
int LibUsbImp::get_device_speed(libusb_device* device) {
    LIBUSB_CALL_ENTRY(get_device_speed, device);
}
int LibUsbImp::open(libusb_device* device, libusb_device_handle** handle) {
    LIBUSB_CALL_ENTRY(open, device, handle);
}
void LibUsbImp::close(libusb_device_handle* handle) {
    LIBUSB_CALL_ENTRY(close, handle);
}
LibUsbImp::libusb_device* LibUsbImp::get_device(libusb_device_handle* handle) {
    LIBUSB_CALL_ENTRY(get_device, handle);
}
int LibUsbImp::claim_interface(libusb_device_handle* handle, int interfaceNumber) {
    LIBUSB_CALL_ENTRY(claim_interface, handle, interfaceNumber);
}
int LibUsbImp::release_interface(libusb_device_handle* handle, int interfaceNumber) {
    LIBUSB_CALL_ENTRY(release_interface, handle, interfaceNumber);
}
LibUsbImp::libusb_device_handle* LibUsbImp::open_device_with_vid_pid(libusb_context* context,
                                                                     std::uint16_t vendorId,
                                                                     std::uint16_t productId) {
    LIBUSB_CALL_ENTRY(open_device_with_vid_pid, context, vendorId, productId);
}
int LibUsbImp::set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber,
                                         int alternateSetting) {
    LIBUSB_CALL_ENTRY(set_interface_alt_setting, handle, interfaceNumber, alternateSetting);
}
// The device may come back as a new one after a reset; libusb then reports it as not found, and
// the handle has to be closed and the device opened again.
int LibUsbImp::reset_device(libusb_device_handle* handle) {
    LIBUSB_CALL_ENTRY(reset_device, handle);
}
int LibUsbImp::set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) {
    LIBUSB_CALL_ENTRY(set_auto_detach_kernel_driver, handle, enable);
}
int LibUsbImp::control_transfer(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                                std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                                std::uint16_t length, std::uint32_t timeoutMs) {
    LIBUSB_CALL_ENTRY(control_transfer, handle, requestType, request, value, index, data, length, timeoutMs);
}
int LibUsbImp::bulk_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                             int length, int* transferred, std::uint32_t timeoutMs) {
    LIBUSB_CALL_ENTRY(bulk_transfer, handle, endpoint, data, length, transferred, timeoutMs);
}
int LibUsbImp::interrupt_transfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                                  int length, int* transferred, std::uint32_t timeoutMs) {
    LIBUSB_CALL_ENTRY(interrupt_transfer, handle, endpoint, data, length, transferred, timeoutMs);
}
int LibUsbImp::get_string_descriptor_ascii(libusb_device_handle* handle, std::uint8_t index,
                                           std::uint8_t* data, int length) {
    LIBUSB_CALL_ENTRY(get_string_descriptor_ascii, handle, index, data, length);
}
// The interrupt transfers pass 0, as packet descriptors are needed only for isochronous transfers.
// Null means that the allocation failed.
LibUsbImp::libusb_transfer* LibUsbImp::alloc_transfer(int isoPackets) {
    LIBUSB_CALL_ENTRY(alloc_transfer, isoPackets);
}
// The transfer must not be in flight any more when it is freed.
void LibUsbImp::free_transfer(libusb_transfer* transfer) {
    LIBUSB_CALL_ENTRY(free_transfer, transfer);
}
// Also called from the completion callbacks, on a thread that is handling events. The asynchronous
// operations resolve it beforehand, so the lookup never happens there.
int LibUsbImp::submit_transfer(libusb_transfer* transfer) {
    LIBUSB_CALL_ENTRY(submit_transfer, transfer);
}
// Returns 0 when the lock was obtained and 1 when another thread holds it, so a non-zero result
// means failure.
int LibUsbImp::try_lock_events(libusb_context* context) {
    LIBUSB_CALL_ENTRY(try_lock_events, context);
}
void LibUsbImp::lock_events(libusb_context* context) {
    LIBUSB_CALL_ENTRY(lock_events, context);
}
void LibUsbImp::unlock_events(libusb_context* context) {
    LIBUSB_CALL_ENTRY(unlock_events, context);
}
int LibUsbImp::event_handling_ok(libusb_context* context) {
    LIBUSB_CALL_ENTRY(event_handling_ok, context);
}
int LibUsbImp::event_handler_active(libusb_context* context) {
    LIBUSB_CALL_ENTRY(event_handler_active, context);
}
// Makes a thread that is blocked in event handling return early; the asynchronous operations call
// it just before joining their helpers.
void LibUsbImp::interrupt_event_handler(libusb_context* context) {
    LIBUSB_CALL_ENTRY(interrupt_event_handler, context);
}
void LibUsbImp::lock_event_waiters(libusb_context* context) {
    LIBUSB_CALL_ENTRY(lock_event_waiters, context);
}
void LibUsbImp::unlock_event_waiters(libusb_context* context) {
    LIBUSB_CALL_ENTRY(unlock_event_waiters, context);
}
// The caller must hold the event waiters lock, taken with lock_event_waiters; libusb gives it up
// during the wait and takes it again before returning.
int LibUsbImp::wait_for_event(libusb_context* context, timeval* tv) {
    LIBUSB_CALL_ENTRY(wait_for_event, context, tv);
}
int LibUsbImp::handle_events_timeout(libusb_context* context, timeval* tv) {
    LIBUSB_CALL_ENTRY(handle_events_timeout, context, tv);
}
// `completed` may be null. Otherwise libusb checks it after taking the event lock, so a completion
// handled by another thread in the meantime does not lead to a needless wait.
int LibUsbImp::handle_events_timeout_completed(libusb_context* context, timeval* tv, int* completed) {
    LIBUSB_CALL_ENTRY(handle_events_timeout_completed, context, tv, completed);
}
int LibUsbImp::handle_events(libusb_context* context) {
    LIBUSB_CALL_ENTRY(handle_events, context);
}
int LibUsbImp::handle_events_completed(libusb_context* context, int* completed) {
    LIBUSB_CALL_ENTRY(handle_events_completed, context, completed);
}
// Only for a thread that already holds the event lock; the other handle_events calls take it
// themselves.
int LibUsbImp::handle_events_locked(libusb_context* context, timeval* tv) {
    LIBUSB_CALL_ENTRY(handle_events_locked, context, tv);
}
int LibUsbImp::pollfds_handle_timeouts(libusb_context* context) {
    LIBUSB_CALL_ENTRY(pollfds_handle_timeouts, context);
}
// Returns 1 when `tv` was filled with the next timeout and 0 when none is pending.
int LibUsbImp::get_next_timeout(libusb_context* context, timeval* tv) {
    LIBUSB_CALL_ENTRY(get_next_timeout, context, tv);
}
// Null is an ordinary result where the platform or kernel lacks this kind of memory, so callers
// need an ordinary buffer to fall back on.
std::uint8_t* LibUsbImp::dev_mem_alloc(libusb_device_handle* handle, std::size_t length) {
    LIBUSB_CALL_ENTRY(dev_mem_alloc, handle, length);
}
// `length` must be the size given to dev_mem_alloc, and the device handle must still be open.
int LibUsbImp::dev_mem_free(libusb_device_handle* handle, std::uint8_t* buffer, std::size_t length) {
    LIBUSB_CALL_ENTRY(dev_mem_free, handle, buffer, length);
}

#undef LIBUSB_CALL_ENTRY

}  // namespace comm::usb
