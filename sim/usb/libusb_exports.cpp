// The libusb-1.0 entry points of the simulated library. Devices are the attached adapters;
// every call works on the registry under its lock, and no call ever blocks.
#include <libusb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "usb/registry.h"

using sim::usb::Adapter;
using sim::usb::registry;

namespace {

/// Whether the handle's device is still on the bus: plugged in, and not unplugged since the handle
/// was opened.
bool live(const libusb_device_handle& handle) {
    // Both tests are needed: after a replug `plugged` is true again, but a handle of generation 0
    // no longer matches an adapter at generation 1.
    return handle.adapter->plugged && handle.generation == handle.adapter->generation;
}

using Lock = std::lock_guard<std::mutex>;

/// One allocation holding a configuration descriptor and everything it points to.
struct ConfigHolder {
    libusb_config_descriptor config{};  // first, so the descriptor's address is the holder's
    // The descriptors point into these vectors, so none of them may grow once a pointer to its
    // elements has been taken.
    std::vector<libusb_interface> interfaces;
    std::vector<std::vector<libusb_interface_descriptor>> settings;
    // The outer index differs by builder: buildConfig uses the alternate setting,
    // buildFunctionConfig the interface.
    std::vector<std::vector<libusb_endpoint_descriptor>> endpoints;
};

libusb_endpoint_descriptor endpointDescriptor(std::uint8_t address, std::uint8_t type) {
    libusb_endpoint_descriptor endpoint{};
    endpoint.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    endpoint.bDescriptorType = LIBUSB_DT_ENDPOINT;
    endpoint.bEndpointAddress = address;
    endpoint.bmAttributes = type;
    endpoint.wMaxPacketSize = 64;
    endpoint.bInterval = 1;
    return endpoint;
}

// Stores a pointer into `endpoints` without copying, so the caller's vector must live as long as
// the setting and must not grow afterwards. With no endpoints the pointer is null.
libusb_interface_descriptor interfaceSetting(std::size_t number, std::size_t alternate,
                                             std::vector<libusb_endpoint_descriptor>& endpoints) {
    libusb_interface_descriptor setting{};
    setting.bLength = LIBUSB_DT_INTERFACE_SIZE;
    setting.bDescriptorType = LIBUSB_DT_INTERFACE;
    setting.bInterfaceNumber = static_cast<std::uint8_t>(number);
    setting.bAlternateSetting = static_cast<std::uint8_t>(alternate);
    setting.bNumEndpoints = static_cast<std::uint8_t>(endpoints.size());
    setting.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
    setting.endpoint = endpoints.empty() ? nullptr : endpoints.data();
    return setting;
}

/// Fills the configuration descriptor's own fields once its interfaces are in place.
ConfigHolder* finishConfig(ConfigHolder* holder) {
    holder->config.bLength = LIBUSB_DT_CONFIG_SIZE;
    holder->config.bDescriptorType = LIBUSB_DT_CONFIG;
    holder->config.bNumInterfaces = static_cast<std::uint8_t>(holder->interfaces.size());
    // The same value that libusb_get_configuration reports and libusb_set_configuration accepts.
    holder->config.bConfigurationValue = 1;
    holder->config.MaxPower = 50;
    holder->config.interface = holder->interfaces.empty() ? nullptr : holder->interfaces.data();
    return holder;
}

// Builds the descriptor tree from the adapter's shape, from the endpoints up, so that each pointer
// is taken to a vector that has its final size. The caller owns the holder, and
// libusb_free_config_descriptor deletes it.
ConfigHolder* buildConfig(const Adapter& adapter) {
    auto* holder = new ConfigHolder;
    const auto interfaces = static_cast<std::size_t>(std::max(adapter.interfaces, 0));
    const auto settings = static_cast<std::size_t>(std::max(adapter.alternateSettings, 0));
    const auto endpoints = static_cast<std::size_t>(std::max(adapter.endpoints, 0));
    holder->interfaces.resize(interfaces);
    holder->settings.resize(interfaces);
    // Alternate setting 0 has no endpoints; every other one has 0x81, 0x02, then spare bulk ones.
    holder->endpoints.resize(settings);
    // Starting at 1 leaves setting 0 with an empty list, and does nothing when there are no
    // settings.
    for (std::size_t s = 1; s < settings; ++s) {
        for (std::size_t e = 0; e < endpoints; ++e) {
            if (e == 0) {
                holder->endpoints[s].push_back(endpointDescriptor(sim::usb::kInEndpoint, adapter.inType));
            } else if (e == 1) {
                holder->endpoints[s].push_back(endpointDescriptor(sim::usb::kOutEndpoint, adapter.outType));
            } else {
                // The spare addresses follow the index: the third endpoint (e = 2) gets 0x83 and
                // the fourth 0x84. They are announced only, as checkEndpoint refuses transfers on
                // them.
                holder->endpoints[s].push_back(
                    endpointDescriptor(static_cast<std::uint8_t>(0x81 + e), LIBUSB_TRANSFER_TYPE_BULK));
            }
        }
    }
    for (std::size_t i = 0; i < interfaces; ++i) {
        for (std::size_t s = 0; s < settings; ++s) {
            // The interfaces share one endpoint list per alternate setting, so setting 1 of
            // interface 0 and setting 1 of interface 1 point to the same descriptors.
            holder->settings[i].push_back(interfaceSetting(i, s, holder->endpoints[s]));
        }
        // Taken after the inner loop because push_back may move the elements, which would leave an
        // earlier pointer dangling.
        holder->interfaces[i].altsetting = holder->settings[i].empty() ? nullptr : holder->settings[i].data();
        holder->interfaces[i].num_altsetting = static_cast<int>(settings);
    }
    return finishConfig(holder);
}

/// The configuration of a device with its own USB function: one alternate setting per interface.
ConfigHolder* buildFunctionConfig(const sim::usb::UsbFunction& function) {
    auto* holder = new ConfigHolder;
    // The function returns its endpoints by value. Keeping them in the holder gives the pointers
    // below something that lives as long as the descriptor.
    holder->endpoints = function.interfaces();
    const std::size_t interfaces = holder->endpoints.size();
    holder->interfaces.resize(interfaces);
    holder->settings.resize(interfaces);
    for (std::size_t i = 0; i < interfaces; ++i) {
        holder->settings[i].push_back(interfaceSetting(i, 0, holder->endpoints[i]));
        holder->interfaces[i].altsetting = holder->settings[i].data();
        holder->interfaces[i].num_altsetting = 1;
    }
    return finishConfig(holder);
}

/// A bulk transfer to a device with its own USB function.
int functionTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
                     int* moved, std::uint8_t kind, sim_usb_counters& counters) {
    Adapter& adapter = *handle->adapter;
    const bool out = (endpoint & LIBUSB_ENDPOINT_IN) == 0;
    // Counted before the checks, so attempts that fail are included.
    ++(out ? counters.out_transfers : counters.in_transfers);
    if (!live(*handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // A claim is enough here. Unlike checkEndpoint, this asks for no alternate setting, since
    // these devices announce just setting 0 with its endpoints.
    if (!handle->claimed) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    if (kind != LIBUSB_TRANSFER_TYPE_BULK) {
        return LIBUSB_ERROR_IO;
    }
    Adapter::CallFault& fault = out ? adapter.outFault : adapter.inFault;
    // A positive count fails that many transfers, so 2 fails the next two and the third goes
    // through. A negative count is not decremented and fails them until it is replaced. The device
    // does not see a failed transfer, and `*moved` keeps the 0 set by transfer().
    if (fault.count != 0) {
        if (fault.count > 0) {
            --fault.count;
        }
        return fault.code;
    }
    const int rc = adapter.function->bulk(endpoint, data, length, moved);
    (out ? counters.out_bytes : counters.in_bytes) += static_cast<std::uint64_t>(*moved);
    return rc;
}

/// Which of an adapter's endpoints a transfer may use in the handle's state, or an error.
int checkEndpoint(const libusb_device_handle* handle, unsigned char endpoint, std::uint8_t kind) {
    // The checks run from the device inwards: a stale handle gives NO_DEVICE before anything is
    // said about claims or endpoints.
    const Adapter& adapter = *handle->adapter;
    if (!live(*handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // The index is the endpoint's place in the order buildConfig lists them. With a shape of one
    // endpoint, IN (0) is usable and OUT (1) is not found.
    const int index = endpoint == sim::usb::kInEndpoint ? 0 : endpoint == sim::usb::kOutEndpoint ? 1 : -1;
    // Alternate setting 0 has no endpoints, so a host must claim the interface and select another
    // setting before it can transfer.
    if (!handle->claimed || handle->alternateSetting == 0 || index < 0 || index >= adapter.endpoints) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    // The simulated adapter insists on the transfer kind its endpoint descriptor announces,
    // so a driver that ignores the descriptor shows at once.
    const std::uint8_t type = index == 0 ? adapter.inType : adapter.outType;
    if (type != kind) {
        return LIBUSB_ERROR_IO;
    }
    return LIBUSB_SUCCESS;
}

// The common path of synchronous and asynchronous transfers. Call it with the registry locked: it
// changes the counters and the adapter and takes no lock itself.
int transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
             int* transferred, std::uint8_t kind) {
    // Stands in when the caller passes no `transferred`, so the code below can write through
    // `moved` without asking.
    int ignored = 0;
    int* moved = transferred != nullptr ? transferred : &ignored;
    *moved = 0;
    if (handle == nullptr || (data == nullptr && length > 0)) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    auto& state = registry();
    // Counted by the call used, ahead of the state checks, so transfers refused later are
    // included.
    if (kind == LIBUSB_TRANSFER_TYPE_BULK) {
        ++state.counters.bulk_transfers;
    } else {
        ++state.counters.interrupt_transfers;
    }
    // The order of the conditions matters: the countdown moves only on OUT transfers and only
    // while armed. Set to 1, the first OUT lowers it to 0; the second finds 0, leaves -1, which
    // disarms it, and unplugs the device.
    if ((endpoint & LIBUSB_ENDPOINT_IN) == 0 && handle->adapter->unplugAfter >= 0 &&
        handle->adapter->unplugAfter-- == 0) {
        handle->adapter->plugged = false;
        // As in sim_usb_unplug, the handle goes stale, so this very transfer ends with NO_DEVICE
        // in the checks below.
        ++handle->adapter->generation;
    }
    if (handle->adapter->function) {
        const bool out = (endpoint & LIBUSB_ENDPOINT_IN) == 0;
        // A round trip is an IN that follows an OUT. The sequence OUT, OUT, IN, IN counts as one,
        // because the second IN finds the flag cleared.
        if (!out && state.lastTransferWasOut) {
            ++state.counters.round_trips;
        }
        state.lastTransferWasOut = out;
        return functionTransfer(handle, endpoint, data, length, moved, kind, state.counters);
    }
    // For adapters without a function, round trips are tracked only past this check, so a refused
    // transfer does not disturb the flag.
    if (const int rc = checkEndpoint(handle, endpoint, kind); rc != LIBUSB_SUCCESS) {
        return rc;
    }
    if (endpoint == sim::usb::kOutEndpoint) {
        state.lastTransferWasOut = true;
        return handle->adapter->out(data, length, moved, state.counters);
    }
    // Only the IN endpoint is left here, since checkEndpoint lets no other address but the two
    // through.
    if (state.lastTransferWasOut) {
        ++state.counters.round_trips;
        state.lastTransferWasOut = false;
    }
    return handle->adapter->in(data, length, moved, state.counters);
}

// Callers take a nonzero result as the error to return at once and 0 as leave to go on.
int faulted(Adapter& adapter, int call) {
    return adapter.takeCallFault(call);
}

// The const members of libusb_version would forbid the assignment with which libusb_get_version
// refreshes its record.
struct VersionRecord {  // libusb_version's layout, without its const members
    std::uint16_t major, minor, micro, nano;
    const char* rc;
    const char* describe;
};
// This compares sizes only. The order of the members has to be kept equal to libusb_version by
// hand.
static_assert(sizeof(VersionRecord) == sizeof(libusb_version));

/// Runs the asynchronous transfers pending at the call, then their callbacks outside the lock.
int handlePending() {
    // Collects the transfers whose callbacks are due. A callback may well call
    // libusb_submit_transfer, which takes the registry lock, so calling it while the lock is held
    // would deadlock.
    std::vector<libusb_transfer*> finished;
    {
        Lock lock(registry().mutex);
        auto& pending = registry().pendingTransfers;
        // Empties the queue before any callback runs. A transfer resubmitted from its callback
        // therefore waits for the next event call, and a callback that resubmits each time cannot
        // keep this loop going.
        while (!pending.empty()) {
            libusb_transfer* item = pending.front();
            pending.pop_front();
            int moved = 0;
            const int rc =
                transfer(item->dev_handle, item->endpoint, item->buffer, item->length, &moved, item->type);
            // Set for failures too, so the host can see how much arrived before the error.
            item->actual_length = moved;
            switch (rc) {
                case LIBUSB_SUCCESS:
                    item->status = LIBUSB_TRANSFER_COMPLETED;
                    break;
                case LIBUSB_ERROR_TIMEOUT:
                    item->status = LIBUSB_TRANSFER_TIMED_OUT;
                    break;
                case LIBUSB_ERROR_OVERFLOW:
                    // A full packet with more queued behind it: this packet arrived whole.
                    item->status =
                        moved == item->length ? LIBUSB_TRANSFER_COMPLETED : LIBUSB_TRANSFER_OVERFLOW;
                    break;
                case LIBUSB_ERROR_NO_DEVICE:
                    item->status = LIBUSB_TRANSFER_NO_DEVICE;
                    break;
                // Covers among others a missing claim (NOT_FOUND) and the wrong transfer kind
                // (IO); the asynchronous interface has no closer status for them.
                default:
                    item->status = LIBUSB_TRANSFER_ERROR;
                    break;
            }
            finished.push_back(item);
        }
    }
    for (libusb_transfer* item : finished) {
        // A transfer without a callback is allowed; its outcome is then found in `status` alone.
        if (item->callback != nullptr) {
            item->callback(item);
        }
    }
    // Failed transfers do not make event handling fail. Their outcome is in each transfer's
    // status.
    return LIBUSB_SUCCESS;
}

}  // namespace

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** context) {
    Lock lock(registry().mutex);
    auto& state = registry();
    // An injected failure returns before anything is counted or created, so the host has no
    // context to close after it.
    if (state.initFault.count != 0) {
        if (state.initFault.count > 0) {
            --state.initFault.count;
        }
        return state.initFault.code;
    }
    // A null `context` asks for libusb's default context. It is counted as well, and libusb_exit
    // with null takes it off again.
    ++state.counters.contexts_open;
    if (context != nullptr) {
        *context = new libusb_context{static_cast<int>(state.counters.contexts_open)};
    }
    return LIBUSB_SUCCESS;
}

// Deleting null does nothing, so leaving the default context changes just the count.
void LIBUSB_CALL libusb_exit(libusb_context* context) {
    Lock lock(registry().mutex);
    --registry().counters.contexts_open;
    delete context;
}

const struct libusb_version* LIBUSB_CALL libusb_get_version(void) {
    Lock lock(registry().mutex);
    // The record is static because the host keeps the pointer and never frees it. It is refilled
    // on each call, so a pointer from an earlier call shows the new version too.
    static VersionRecord record{};
    record = VersionRecord{registry().major, registry().minor, registry().micro, 0, "", "sim"};
    return reinterpret_cast<const libusb_version*>(&record);
}

// The texts are literals, which the caller must not free. Codes without a case of their own share
// the last text.
const char* LIBUSB_CALL libusb_strerror(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return "Success";
        case LIBUSB_ERROR_IO:
            return "Input/Output Error";
        case LIBUSB_ERROR_INVALID_PARAM:
            return "Invalid parameter";
        case LIBUSB_ERROR_ACCESS:
            return "Access denied (insufficient permissions)";
        case LIBUSB_ERROR_NO_DEVICE:
            return "No such device (it may have been disconnected)";
        case LIBUSB_ERROR_NOT_FOUND:
            return "Entity not found";
        case LIBUSB_ERROR_BUSY:
            return "Resource busy";
        case LIBUSB_ERROR_TIMEOUT:
            return "Operation timed out";
        case LIBUSB_ERROR_OVERFLOW:
            return "Overflow";
        case LIBUSB_ERROR_PIPE:
            return "Pipe error";
        case LIBUSB_ERROR_INTERRUPTED:
            return "System call interrupted (perhaps due to signal)";
        case LIBUSB_ERROR_NO_MEM:
            return "Insufficient memory";
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return "Operation not supported or unimplemented on this platform";
        default:
            return "Other error";
    }
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
    Lock lock(registry().mutex);
    if (list == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // Unplugged adapters are left out, so a position in this list need not equal the adapter's id.
    std::vector<libusb_device*> devices;
    for (const auto& adapter : registry().adapters) {
        if (adapter->plugged) {
            devices.push_back(&adapter->device);
        }
    }
    // One slot more than there are devices, for the terminating null: two devices take three
    // slots, and the result is 2. The array belongs to the caller, but the devices belong to their
    // adapters.
    auto* array = new libusb_device*[devices.size() + 1];
    std::copy(devices.begin(), devices.end(), array);
    array[devices.size()] = nullptr;
    *list = array;
    ++registry().counters.device_lists_open;
    return static_cast<ssize_t>(devices.size());
}

// Frees the array only. The flag for dropping references is ignored, because devices are not
// reference-counted here.
void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int) {
    Lock lock(registry().mutex);
    if (list != nullptr) {
        --registry().counters.device_lists_open;
        delete[] list;
    }
}

// Does not ask whether the device is plugged in, so a device from an older list can still be
// described after an unplug.
int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device,
                                             struct libusb_device_descriptor* descriptor) {
    Lock lock(registry().mutex);
    if (device == nullptr || descriptor == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    Adapter& adapter = *device->adapter;
    if (const int rc = faulted(adapter, SIM_USB_CALL_DEVICE_DESCRIPTOR)) {
        return rc;
    }
    *descriptor = libusb_device_descriptor{};
    descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
    descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
    descriptor->bcdUSB = 0x0200;
    descriptor->bMaxPacketSize0 = 64;
    descriptor->idVendor = adapter.vendorId;
    descriptor->idProduct = adapter.productId;
    descriptor->bcdDevice = adapter.function ? adapter.function->releaseNumber() : 0x0100;
    // These indices are the ones libusb_get_string_descriptor_ascii answers: 1 for the
    // manufacturer, 2 for the product, 3 for the serial.
    descriptor->iManufacturer = 1;
    descriptor->iProduct = 2;
    // Reads as (serial or function) ? 3 : 0. A device with its own function announces index 3 even
    // if the adapter holds no serial, because the function supplies the text.
    descriptor->iSerialNumber = adapter.serial || adapter.function ? 3 : 0;
    descriptor->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

// Builds a new descriptor on each call, so later changes of the adapter's shape do not alter one
// the host already holds. Each must be given back through libusb_free_config_descriptor.
int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* device, uint8_t index,
                                             struct libusb_config_descriptor** config) {
    Lock lock(registry().mutex);
    if (device == nullptr || config == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (const int rc = faulted(*device->adapter, SIM_USB_CALL_CONFIG_DESCRIPTOR)) {
        return rc;
    }
    // There is a single configuration, at index 0. Its value, as opposed to its index, is 1.
    if (index != 0) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    const Adapter& adapter = *device->adapter;
    *config =
        adapter.function ? &buildFunctionConfig(*adapter.function)->config : &buildConfig(adapter)->config;
    ++registry().counters.config_descriptors_open;
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
    Lock lock(registry().mutex);
    if (config != nullptr) {
        --registry().counters.config_descriptors_open;
        // The cast undoes the hand-out of the holder's first member, so `config` must come from
        // libusb_get_config_descriptor. Deleting the holder frees the interfaces, settings and
        // endpoints with it.
        delete reinterpret_cast<ConfigHolder*>(config);
    }
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) {
    return 1;
}

// Each adapter appears to sit directly on a port of its own: adapter 0 on port 1, adapter 1 on
// port 2. The path is thus one entry long, which is the value returned.
int LIBUSB_CALL libusb_get_port_numbers(libusb_device* device, uint8_t* ports, int length) {
    if (device == nullptr || ports == nullptr || length < 1) {
        return LIBUSB_ERROR_OVERFLOW;
    }
    ports[0] = static_cast<uint8_t>(device->adapter->id + 1);
    return 1;
}

// Uses the same id + 1 as the port, which keeps 0 free as the answer for a null device.
uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) {
    return device == nullptr ? 0 : static_cast<uint8_t>(device->adapter->id + 1);
}

int LIBUSB_CALL libusb_get_device_speed(libusb_device*) {
    return LIBUSB_SPEED_FULL;
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
    Lock lock(registry().mutex);
    if (device == nullptr || handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    Adapter& adapter = *device->adapter;
    // Asked before the plug state, so an injected code wins over NO_DEVICE.
    if (const int rc = faulted(adapter, SIM_USB_CALL_OPEN)) {
        return rc;
    }
    if (!adapter.plugged) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // The handle shares the adapter so that it outlives a reset of the simulation.
    for (const auto& owner : registry().adapters) {
        // The device leads only to the bare adapter, so the list is searched for the shared
        // pointer that owns it. The handle also records the present generation, by which live()
        // later tells whether an unplug came between.
        if (owner.get() == &adapter) {
            *handle = new libusb_device_handle{owner, adapter.generation};
        }
    }
    for (const auto& owner : registry().retired) {
        if (owner.get() == &adapter) {
            *handle = new libusb_device_handle{owner, adapter.generation};
        }
    }
    ++registry().counters.handles_open;
    return LIBUSB_SUCCESS;
}

// Closing also gives up a claim the host did not release, and it works on an unplugged device too.
void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    Lock lock(registry().mutex);
    if (handle == nullptr) {
        return;
    }
    if (handle->claimed) {
        // A stale handle must not clear a newer claim. Say a handle claims at generation 0, the
        // device is replugged, and a second handle claims at 1: closing the first leaves the
        // second one's claim alone.
        if (handle->generation == handle->adapter->claimGeneration) {
            handle->adapter->claimed = false;
        }
        // Outside the generation test, because the stale claim was counted when it was made.
        --registry().counters.interfaces_claimed;
        if (handle->adapter->function) {
            handle->adapter->function->claimed(handle->claimedInterface, false);
        }
    }
    --registry().counters.handles_open;
    delete handle;
}

// Devices live as long as their adapters, so references need no counting.
libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device) {
    return device;
}
void LIBUSB_CALL libusb_unref_device(libusb_device*) {}

// Every simulated device has the one configuration 1, which is always set.
int LIBUSB_CALL libusb_get_configuration(libusb_device_handle* handle, int* configuration) {
    if (handle == nullptr || configuration == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    *configuration = 1;
    return LIBUSB_SUCCESS;
}
int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* handle, int configuration) {
    if (handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    return configuration == 1 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

// No kernel driver is ever bound to a simulated device.
int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* handle, int) {
    return handle == nullptr ? LIBUSB_ERROR_INVALID_PARAM : LIBUSB_ERROR_NOT_FOUND;
}

// The device belongs to the adapter, which the handle shares, so the pointer stays valid at least
// as long as the handle is open.
libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle) {
    return handle == nullptr ? nullptr : &handle->adapter->device;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int number) {
    Lock lock(registry().mutex);
    if (handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    Adapter& adapter = *handle->adapter;
    if (const int rc = faulted(adapter, SIM_USB_CALL_CLAIM)) {
        return rc;
    }
    // Past this point the handle's generation equals the adapter's, so the claim below is recorded
    // for the present connection.
    if (!live(*handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (number < 0 || number >= adapter.interfaces) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    if (handle->claimed) {
        return LIBUSB_SUCCESS;
    }
    // A claim made through a handle of before an unplug went with the device.
    if (adapter.claimed && adapter.claimGeneration == adapter.generation) {
        return LIBUSB_ERROR_BUSY;
    }
    // The adapter has one claim flag for all its interfaces, so while one handle holds a claim,
    // another handle gets BUSY whichever interface it asks for.
    adapter.claimed = true;
    adapter.claimGeneration = handle->generation;
    handle->claimed = true;
    handle->claimedInterface = number;
    ++registry().counters.interfaces_claimed;
    if (adapter.function) {
        adapter.function->claimed(number, true);
    }
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int number) {
    Lock lock(registry().mutex);
    if (handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // Only the interface this handle claimed can be released; a second release finds `claimed`
    // false and gets NOT_FOUND.
    if (!handle->claimed || number != handle->claimedInterface) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    if (handle->adapter->function) {
        handle->adapter->function->claimed(number, false);
    }
    handle->claimed = false;
    // The next claim starts at setting 0 again, where an adapter without a function offers no
    // endpoints until a setting is chosen.
    handle->alternateSetting = 0;
    // The same rule as in libusb_close: a handle from before an unplug leaves a newer claim
    // standing.
    if (handle->generation == handle->adapter->claimGeneration) {
        handle->adapter->claimed = false;
    }
    --registry().counters.interfaces_claimed;
    // The bookkeeping is done even when the device is gone; the result only tells the host about
    // it.
    return live(*handle) ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE;
}

// Takes the first plugged adapter with these ids, in the order they were added. Null stands for no
// match as well as for a failed open.
libusb_device_handle* LIBUSB_CALL libusb_open_device_with_vid_pid(libusb_context*, uint16_t vendorId,
                                                                  uint16_t productId) {
    // Found in a scope of its own, so that the lock is released before libusb_open takes it.
    // Holding it across that call would deadlock.
    libusb_device* found = nullptr;
    {
        Lock lock(registry().mutex);
        for (const auto& adapter : registry().adapters) {
            if (adapter->plugged && adapter->vendorId == vendorId && adapter->productId == productId) {
                found = &adapter->device;
                break;
            }
        }
    }
    libusb_device_handle* handle = nullptr;
    if (found == nullptr || libusb_open(found, &handle) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    return handle;
}

int LIBUSB_CALL libusb_set_interface_alt_setting(libusb_device_handle* handle, int number, int setting) {
    Lock lock(registry().mutex);
    if (handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    Adapter& adapter = *handle->adapter;
    if (const int rc = faulted(adapter, SIM_USB_CALL_ALT_SETTING)) {
        return rc;
    }
    if (!live(*handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (!handle->claimed || number != 0 || setting < 0 || setting >= adapter.alternateSettings) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    // The setting is kept in the handle, where checkEndpoint reads it. With two alternate
    // settings, 0 and 1 are accepted.
    handle->alternateSetting = setting;
    return LIBUSB_SUCCESS;
}

// Only reports whether the device is still there. Claim, alternate setting and generation stay as
// they are, so the handle remains usable.
int LIBUSB_CALL libusb_reset_device(libusb_device_handle* handle) {
    Lock lock(registry().mutex);
    return handle == nullptr ? LIBUSB_ERROR_INVALID_PARAM
           : live(*handle)   ? LIBUSB_SUCCESS
                             : LIBUSB_ERROR_NO_DEVICE;
}

// Accepted without effect, as there is no kernel driver to detach.
int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle* handle, int) {
    return handle == nullptr ? LIBUSB_ERROR_INVALID_PARAM : LIBUSB_SUCCESS;
}

// Needs an open, live handle but no claimed interface. The timeout is ignored, and the result
// comes straight from the function: a byte count or an error.
int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                                        uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                                        unsigned int) {
    Lock lock(registry().mutex);
    if (handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    Adapter& adapter = *handle->adapter;
    if (!live(*handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // The RU4Z/VO5Z answer no vendor requests on endpoint 0.
    return adapter.function ? adapter.function->control(requestType, request, value, index, data, length)
                            : LIBUSB_ERROR_PIPE;
}

// Differs from the interrupt call only in the kind it passes on, which has to match the type the
// endpoint announces. The timeout is not used.
int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* transferred, unsigned int) {
    Lock lock(registry().mutex);
    return transfer(handle, endpoint, data, length, transferred, LIBUSB_TRANSFER_TYPE_BULK);
}

int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                          unsigned char* data, int length, int* transferred, unsigned int) {
    Lock lock(registry().mutex);
    return transfer(handle, endpoint, data, length, transferred, LIBUSB_TRANSFER_TYPE_INTERRUPT);
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index,
                                                   unsigned char* data, int length) {
    Lock lock(registry().mutex);
    // Index 0 names no text, as USB reserves it for the table of language ids.
    if (handle == nullptr || data == nullptr || length <= 0 || index == 0) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    Adapter& adapter = *handle->adapter;
    if (!live(*handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    std::optional<std::string> text;
    if (adapter.function) {
        text = adapter.function->text(index);
    } else if (index == 1) {
        text = adapter.manufacturer;
    } else if (index == 2) {
        text = adapter.product;
    } else if (index == 3) {
        text = adapter.serial;
    }
    // Tested before the injected fault, so asking for a string that does not exist does not use
    // one up.
    if (!text) {
        return LIBUSB_ERROR_PIPE;
    }
    if (const int rc =
            faulted(adapter, index == 3 ? SIM_USB_CALL_SERIAL_STRING : SIM_USB_CALL_LABEL_STRINGS)) {
        return rc;
    }
    // As libusb: at most length - 1 characters and a terminating zero.
    const auto count = std::min(text->size(), static_cast<std::size_t>(length - 1));
    std::memcpy(data, text->data(), count);
    data[count] = 0;
    return static_cast<int>(count);
}

struct libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets) {
    if (isoPackets < 0) {
        return nullptr;
    }
    // The packet descriptors lie directly behind the transfer in the same block, so one free
    // releases both.
    const std::size_t size =
        sizeof(libusb_transfer) + sizeof(libusb_iso_packet_descriptor) * static_cast<std::size_t>(isoPackets);
    // The zeroed memory leaves the callback and handle null until the host fills them in. calloc
    // pairs with std::free in libusb_free_transfer.
    auto* item = static_cast<libusb_transfer*>(std::calloc(1, size));
    if (item != nullptr) {
        item->num_iso_packets = isoPackets;
    }
    return item;
}

void LIBUSB_CALL libusb_free_transfer(struct libusb_transfer* item) {
    {
        Lock lock(registry().mutex);
        auto& pending = registry().pendingTransfers;
        // Takes the transfer out of the queue before its memory goes; otherwise the next event
        // call would read freed memory. Null matches nothing in the queue and is harmless to free.
        pending.erase(std::remove(pending.begin(), pending.end(), item), pending.end());
    }
    std::free(item);
}

int LIBUSB_CALL libusb_cancel_transfer(struct libusb_transfer* item) {
    Lock lock(registry().mutex);
    auto& pending = registry().pendingTransfers;
    const auto found = std::find(pending.begin(), pending.end(), item);
    // A transfer that was never submitted, or that handlePending has already taken from the queue,
    // can no longer be cancelled.
    if (item == nullptr || found == pending.end()) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    pending.erase(found);
    item->status = LIBUSB_TRANSFER_CANCELLED;
    return LIBUSB_SUCCESS;
}

// Only queues the transfer; the data moves in the next event call. The queue holds the bare
// pointer, so the transfer and its buffer must stay in place until then.
int LIBUSB_CALL libusb_submit_transfer(struct libusb_transfer* item) {
    Lock lock(registry().mutex);
    if (item == nullptr || item->dev_handle == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // Checked again when the transfer runs: if the device is unplugged in between, the submission
    // has succeeded and the transfer ends with the status NO_DEVICE.
    if (!live(*item->dev_handle)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    registry().pendingTransfers.push_back(item);
    return LIBUSB_SUCCESS;
}

// Event handling: the simulation completes pending transfers at once, so there is no event
// lock to take and nothing to wait for.
int LIBUSB_CALL libusb_try_lock_events(libusb_context*) {
    // In libusb 0 means that the lock was obtained, so a host goes on to handle events itself.
    return 0;
}
void LIBUSB_CALL libusb_lock_events(libusb_context*) {}
void LIBUSB_CALL libusb_unlock_events(libusb_context*) {}
int LIBUSB_CALL libusb_event_handling_ok(libusb_context*) {
    // A nonzero answer tells the host's event loop that it may carry on.
    return 1;
}
int LIBUSB_CALL libusb_event_handler_active(libusb_context*) {
    // No other thread is ever reported as handling events, so a host does not wait for one.
    return 0;
}
void LIBUSB_CALL libusb_interrupt_event_handler(libusb_context*) {}
void LIBUSB_CALL libusb_lock_event_waiters(libusb_context*) {}
void LIBUSB_CALL libusb_unlock_event_waiters(libusb_context*) {}
int LIBUSB_CALL libusb_wait_for_event(libusb_context*, struct timeval*) {
    return 0;
}
// The timeout is ignored: with nothing pending the call returns at once, so a host that loops on
// it gets no pause.
int LIBUSB_CALL libusb_handle_events_timeout(libusb_context*, struct timeval*) {
    return handlePending();
}
// The completion flag is not looked at either; the pending transfers run whatever it holds.
int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context*, struct timeval*, int*) {
    return handlePending();
}
int LIBUSB_CALL libusb_handle_events(libusb_context*) {
    return handlePending();
}
int LIBUSB_CALL libusb_handle_events_completed(libusb_context*, int*) {
    return handlePending();
}
int LIBUSB_CALL libusb_handle_events_locked(libusb_context*, struct timeval*) {
    return handlePending();
}
int LIBUSB_CALL libusb_pollfds_handle_timeouts(libusb_context*) {
    // In libusb 1 means that the library deals with timeouts itself, so the host need not arrange
    // wake-ups for them.
    return 1;
}
int LIBUSB_CALL libusb_get_next_timeout(libusb_context*, struct timeval*) {
    // 0 means that no timeout is pending, and the time value is left unwritten.
    return 0;
}
unsigned char* LIBUSB_CALL libusb_dev_mem_alloc(libusb_device_handle*, size_t) {
    // Null tells the host that device memory is not available, so it has to use ordinary buffers.
    return nullptr;
}
int LIBUSB_CALL libusb_dev_mem_free(libusb_device_handle*, unsigned char*, size_t) {
    return LIBUSB_SUCCESS;
}

}  // extern "C"
