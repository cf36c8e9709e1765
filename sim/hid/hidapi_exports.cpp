// The hidapi entry points of the simulated library: the GX HID adapters are its devices. Every
// call works on the registry under its lock, and no call ever waits: a read with no reply to
// deliver returns 0 at once, as a time-out would.
#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "hid/registry.h"

using sim::hid::Adapter;
using sim::hid::registry;
using sim::hid::Report;

namespace {

using Lock = std::lock_guard<std::mutex>;

// Allocated with malloc because hid_free_enumeration releases it with free; the extra byte carries
// the terminator.
char* copyText(const std::string& text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), text.size() + 1);
    }
    return copy;
}

/// A wide copy of a string (each byte one character), or null for an absent one.
wchar_t* copyWide(const std::optional<std::string>& text) {
    if (!text) {
        return nullptr;
    }
    auto* copy = static_cast<wchar_t*>(std::malloc((text->size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) {
        std::size_t i = 0;
        for (const char c : *text) {
            // Going through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes character
            // 0x00E9 instead of a sign-extended value.
            copy[i++] = static_cast<wchar_t>(static_cast<unsigned char>(c));
        }
        copy[i] = L'\0';
    }
    return copy;
}

hid_device_info* describe(const Adapter& adapter) {
    // Zeroed memory leaves the next pointer null, so the newest entry always ends the list.
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    if (info == nullptr) {
        return nullptr;
    }
    info->path = copyText(adapter.path);
    info->vendor_id = adapter.vendorId;
    info->product_id = adapter.productId;
    info->serial_number = copyWide(adapter.serial);
    info->release_number = adapter.release;
    info->manufacturer_string = copyWide(adapter.manufacturer);
    info->product_string = copyWide(adapter.product);
    // A vendor-defined HID interface, as such adapters announce themselves (our choice).
    info->usage_page = 0xFF00;
    info->usage = 0x0001;
    info->interface_number = 0;
    info->bus_type = HID_API_BUS_USB;
    return info;
}

/// The device's adapter when it can still exchange reports, else null.
Adapter* live(hid_device* device) {
    // The plugged flag alone is not enough: after an unplug and replug it is true again, and only
    // the generation tells that this handle is from before. Call with the lock held.
    if (device == nullptr || !device->adapter->plugged || device->adapter->generation != device->generation) {
        return nullptr;
    }
    return device->adapter.get();
}

}  // namespace

extern "C" {

// Lists the plugged adapters in the order they were added; an id of 0 matches any. The caller owns
// the list and returns it through hid_free_enumeration.
struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
    Lock lock(registry().mutex);
    auto& state = registry();
    ++state.counters.enumerations;
    hid_device_info* first = nullptr;
    // Points at the link to fill next, first the head and then each entry's next field, so the
    // first entry needs no special case.
    hid_device_info** next = &first;
    for (const auto& adapter : state.adapters) {
        if (!adapter->plugged || (vendor_id != 0 && adapter->vendorId != vendor_id) ||
            (product_id != 0 && adapter->productId != product_id)) {
            continue;
        }
        *next = describe(*adapter);
        // Out of memory ends the list early; the entries already linked are still returned.
        if (*next == nullptr) {
            break;
        }
        next = &(*next)->next;
    }
    // An empty result is null, and freeing null counts nothing, so only real lists may raise the
    // open count.
    if (first != nullptr) {
        ++state.counters.enumerations_open;
    }
    return first;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devices) {
    if (devices == nullptr) {
        return;
    }
    {
        Lock lock(registry().mutex);
        --registry().counters.enumerations_open;
    }
    // The next pointer is read before its entry is freed. The list belongs to the caller alone, so
    // this runs without the lock.
    while (devices != nullptr) {
        hid_device_info* next = devices->next;
        std::free(devices->path);
        std::free(devices->serial_number);
        std::free(devices->manufacturer_string);
        std::free(devices->product_string);
        std::free(devices);
        devices = next;
    }
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    Lock lock(registry().mutex);
    auto& state = registry();
    for (const auto& adapter : state.adapters) {
        if (adapter->plugged && adapter->path == path) {
            // The fault is tried only once a plugged adapter matches, so opening a wrong path does
            // not use it up.
            if (adapter->faults[SIM_HID_FAULT_OPEN].take()) {
                return nullptr;
            }
            ++state.counters.devices_open;
            // The handle shares ownership of the adapter, which keeps it valid after
            // sim_hid_reset, and records the current generation for live to compare.
            return new hid_device{adapter, adapter->generation, {}};
        }
    }
    return nullptr;
}

// Works on dead devices too, and they must still be closed to balance the open count. Replies not
// yet read are dropped with the handle.
void HID_API_EXPORT HID_API_CALL hid_close(hid_device* device) {
    if (device == nullptr) {
        return;
    }
    Lock lock(registry().mutex);
    --registry().counters.devices_open;
    delete device;
}

// The whole exchange happens here: the adapter answers at once and the reply waits in this
// device's queue for hid_read_timeout. The length includes the report id byte, so a full report is
// 65 bytes.
int HID_API_EXPORT HID_API_CALL hid_write(hid_device* device, const unsigned char* data, size_t length) {
    Lock lock(registry().mutex);
    auto& state = registry();
    Adapter* adapter = live(device);
    // The adapter has only report 0, of 64 bytes: another report id or a longer report fails.
    if (adapter == nullptr || data == nullptr || length == 0 || length > sim::hid::kOutputReportSize ||
        data[0] != 0) {
        return -1;
    }
    // Tested before logging, so a failed write leaves no log entry and no count and never reaches
    // the adapter.
    if (adapter->faults[SIM_HID_FAULT_FAILING_WRITE].take()) {
        return -1;
    }
    // Logs the bytes as the host passed them, before padding.
    adapter->log(0, data, length);
    ++state.counters.output_reports;
    state.counters.output_bytes += length;
    // A short write is logged and counted in full but not handed to the adapter, so no reply
    // follows; a 65-byte write reports 64.
    if (adapter->faults[SIM_HID_FAULT_SHORT_WRITE].take()) {
        return static_cast<int>(length) - 1;
    }
    // A shorter report is padded with zeros to the report size, as hidapi's Windows back end does.
    Report report(data, data + length);
    report.resize(sim::hid::kOutputReportSize, 0);
    if (auto reply = adapter->take(report, state.counters)) {
        // Tried only when there is a reply, so unanswered requests do not use the fault up. The
        // delayed reply is queued as not due: the first read to find it in front returns 0 and the
        // next one delivers it.
        const bool late = adapter->faults[SIM_HID_FAULT_DELAYED_REPLY].take();
        device->inputs.push_back({std::move(*reply), !late});
    }
    // The host's own length is returned, not the padded one.
    return static_cast<int>(length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* device, unsigned char* data, size_t length,
                                                 int milliseconds) {
    Lock lock(registry().mutex);
    auto& state = registry();
    if (device == nullptr || data == nullptr) {
        return -1;
    }
    // Recorded before the liveness check, so a read on an unplugged device is seen as well.
    device->adapter->lastTimeout = milliseconds;
    Adapter* adapter = live(device);
    if (adapter == nullptr) {
        return -1;
    }
    if (adapter->faults[SIM_HID_FAULT_FAILING_READ].take()) {
        // The report the read was taking is lost with it.
        if (!device->inputs.empty()) {
            device->inputs.pop_front();
        }
        return -1;
    }
    // One unasked report per read moves to the front, already due, so it overtakes even a delayed
    // reply. Several keep their order, because each is delivered in the read that moves it.
    if (!adapter->unasked.empty()) {
        device->inputs.push_front({std::move(adapter->unasked.front()), true});
        adapter->unasked.pop_front();
    }
    if (device->inputs.empty() || !device->inputs.front().due) {
        if (!device->inputs.empty()) {
            // This read stands for the wait that ran out; marking the report due lets the next
            // read have it.
            device->inputs.front().due = true;
        }
        ++state.counters.timeouts;
        return 0;
    }
    const Report reply = std::move(device->inputs.front().bytes);
    device->inputs.pop_front();
    // A buffer shorter than the report loses the rest: reading 10 of 64 bytes returns 10 and the
    // other 54 are gone. The log keeps the full report, while input_bytes counts only what was
    // copied.
    const std::size_t copied = std::min(length, reply.size());
    std::memcpy(data, reply.data(), copied);
    adapter->log(1, reply.data(), reply.size());
    ++state.counters.input_reports;
    ++state.counters.round_trips;
    state.counters.input_bytes += copied;
    return static_cast<int>(copied);
}

}  // extern "C"
