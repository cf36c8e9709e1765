// The C control interface of the simulated libusb library, and the chip seam.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/numbered.h"
#include "sim/control_usb.h"
#include "usb/registry.h"

using sim::usb::Adapter;
using sim::usb::findAdapter;
using sim::usb::registry;

namespace {

using Lock = std::lock_guard<std::mutex>;

/// Runs `change` on the adapter under the lock; unknown adapters are ignored.
template <typename F>
void withAdapter(int id, F&& change) {
    // `change` runs with the registry's mutex held, and that is a plain std::mutex, so a lambda
    // passed here must not call anything that takes the same lock again.
    sim::withNumbered(registry().mutex, registry().adapters, id, std::forward<F>(change));
}

}  // namespace

namespace sim::usb {

// The factory serves sim_usb_add_adapter, which calls it with the registry locked, so a factory
// must not call back into functions that lock the registry. Adapters that exist already keep their
// chips.
void setQz4Factory(Qz4Factory factory) {
    Lock lock(registry().mutex);
    registry().factory = std::move(factory);
}

// Replaces the adapter's chip. A null chip is refused before the lock is taken, so a failed call
// leaves the old chip in place.
bool attachQz4(int adapter, std::shared_ptr<Qz4Chip> chip) {
    if (!chip) {
        return false;
    }
    Lock lock(registry().mutex);
    Adapter* found = findAdapter(adapter);
    if (found == nullptr) {
        return false;
    }
    found->chip = std::move(chip);
    return true;
}

// Hands out shared ownership, so the chip stays alive for the caller even if attachQz4 replaces it
// after the lock is released.
std::shared_ptr<Qz4Chip> qz4(int adapter) {
    Lock lock(registry().mutex);
    Adapter* found = findAdapter(adapter);
    return found == nullptr ? nullptr : found->chip;
}

}  // namespace sim::usb

extern "C" {

// Starts a new simulation without pulling objects from under a host that still holds them. The
// chip factory is not touched, so adapters added afterwards still get their chips from it.
void sim_usb_reset(void) {
    Lock lock(registry().mutex);
    auto& state = registry();
    // Retired adapters are kept, not destroyed, because device lists hold bare pointers into them.
    // Appending also preserves those retired by earlier resets.
    state.retired.insert(state.retired.end(), state.adapters.begin(), state.adapters.end());
    state.adapters.clear();
    // Objects the host still holds keep working on unplugged adapters.
    for (const auto& adapter : state.retired) {
        adapter->plugged = false;
    }
    // The counts of open objects survive the reset: the host may still close what it opened
    // before, and each close decrements its count. Zeroing them would drive them below zero.
    const auto open = state.counters;
    state.counters = sim_usb_counters{};
    state.counters.contexts_open = open.contexts_open;
    state.counters.device_lists_open = open.device_lists_open;
    state.counters.config_descriptors_open = open.config_descriptors_open;
    state.counters.handles_open = open.handles_open;
    state.counters.interfaces_claimed = open.interfaces_claimed;
    // Without this, a first IN transfer after the reset could count as a round trip with an OUT
    // from before it.
    state.lastTransferWasOut = false;
    state.major = 1;
    state.minor = 0;
    state.micro = 26;
    state.initFault = {};
}

int sim_usb_add_adapter(uint16_t vendor_id, uint16_t product_id, const char* manufacturer,
                        const char* product, const char* serial) {
    Lock lock(registry().mutex);
    auto& state = registry();
    // The id is the position in the list, so numbering starts at 0 again after sim_usb_reset.
    const int id = static_cast<int>(state.adapters.size());
    std::shared_ptr<sim::usb::Qz4Chip> chip = state.factory ? state.factory(id) : nullptr;
    // No factory, or a factory that returns null, gives the adapter a plain register file.
    if (!chip) {
        chip = std::make_shared<sim::usb::Qz4RegisterFile>();
    }
    // A null serial means the device has no serial string at all, which the device descriptor
    // shows as string index 0. An empty serial is still a serial.
    std::optional<std::string> serialText;
    if (serial != nullptr) {
        serialText = serial;
    }
    state.adapters.push_back(std::make_shared<Adapter>(id, vendor_id, product_id,
                                                       manufacturer ? manufacturer : "",
                                                       product ? product : "", serialText, std::move(chip)));
    return id;
}

void sim_usb_unplug(int adapter) {
    withAdapter(adapter, [](Adapter& a) {
        a.plugged = false;
        // Raising the generation makes handles opened so far stale for good. A handle opened at
        // generation 0 stays dead after unplug and plug, since the adapter is then at 1.
        ++a.generation;
    });
}

// Lets `out_transfers` OUT transfers pass and unplugs on the next one. With 2, the first two go
// ahead and the third finds the device gone. A negative number disarms it.
void sim_usb_unplug_after(int adapter, long out_transfers) {
    withAdapter(adapter, [=](Adapter& a) { a.unplugAfter = out_transfers; });
}

// Leaves the generation alone, so the host has to open the device anew after an unplug.
void sim_usb_plug(int adapter) {
    withAdapter(adapter, [](Adapter& a) { a.plugged = true; });
}

void sim_usb_set_version(uint16_t major, uint16_t minor, uint16_t micro) {
    Lock lock(registry().mutex);
    registry().major = major;
    registry().minor = minor;
    registry().micro = micro;
}

void sim_usb_fail_call(int adapter, int call, int code, int count) {
    if (call < 0 || call >= SIM_USB_CALL_COUNT) {
        return;
    }
    // Initialising the library concerns no adapter, so this fault lives in the registry and
    // `adapter` is ignored. A negative count fails libusb_init until it is replaced, and 0 clears
    // the fault.
    if (call == SIM_USB_CALL_INIT) {
        Lock lock(registry().mutex);
        registry().initFault = {code, count, 0};
        return;
    }
    withAdapter(adapter, [=](Adapter& a) {
        a.callFaults[static_cast<std::size_t>(call)] = {code, count, 0};
    });
}

void sim_usb_fail_call_after(int adapter, int call, int code, int skip, int count) {
    // SIM_USB_CALL_INIT is refused here because libusb_init looks only at the code and count of
    // its fault, not at a number of calls to skip.
    if (call <= SIM_USB_CALL_INIT || call >= SIM_USB_CALL_COUNT) {
        return;
    }
    withAdapter(adapter, [=](Adapter& a) {
        a.callFaults[static_cast<std::size_t>(call)] = {code, count, std::max(skip, 0)};
    });
}

void sim_usb_set_shape(int adapter, int interfaces, int alternate_settings, int endpoints) {
    withAdapter(adapter, [=](Adapter& a) {
        // Out-of-range shapes are pulled to the nearest limit instead of refused: 12 becomes 8,
        // and -1 becomes 0.
        a.interfaces = std::clamp(interfaces, 0, 8);
        a.alternateSettings = std::clamp(alternate_settings, 0, 8);
        a.endpoints = std::clamp(endpoints, 0, 8);
    });
}

// The types go both into the endpoint descriptors and into the check each transfer makes, so
// descriptor and behaviour change together.
void sim_usb_set_endpoint_types(int adapter, uint8_t in_type, uint8_t out_type) {
    withAdapter(adapter, [=](Adapter& a) {
        a.inType = in_type;
        a.outType = out_type;
    });
}

void sim_usb_fail_out(int adapter, int code, int count) {
    withAdapter(adapter, [=](Adapter& a) { a.outFault = {code, count, 0}; });
}

void sim_usb_out_sequence(int adapter, const int* codes, size_t length) {
    // Null is accepted only with length 0, which empties the sequence. The codes are copied, so
    // the caller's array may go after the call.
    if (codes == nullptr && length > 0) {
        return;
    }
    withAdapter(adapter, [=](Adapter& a) { a.outSequence.assign(codes, codes + length); });
}

void sim_usb_in_sequence(int adapter, const int* codes, size_t length) {
    if (codes == nullptr && length > 0) {
        return;
    }
    withAdapter(adapter, [=](Adapter& a) { a.inSequence.assign(codes, codes + length); });
}

void sim_usb_fail_in(int adapter, int code, int count) {
    withAdapter(adapter, [=](Adapter& a) { a.inFault = {code, count, 0}; });
}

void sim_usb_short_out(int adapter, int count) {
    withAdapter(adapter, [=](Adapter& a) { a.shortOuts = count; });
}

void sim_usb_drop_answers(int adapter, int count) {
    withAdapter(adapter, [=](Adapter& a) { a.dropAnswers = count; });
}

void sim_usb_delay_answer(int adapter, int in_transfers) {
    withAdapter(adapter, [=](Adapter& a) { a.delayNextAnswer = in_transfers; });
}

void sim_usb_fragment_in(int adapter, int max_bytes) {
    withAdapter(adapter, [=](Adapter& a) { a.fragment = std::max(max_bytes, 0); });
}

void sim_usb_flood(int adapter, int on) {
    withAdapter(adapter, [=](Adapter& a) { a.flood = on != 0; });
}

int sim_usb_inject_in(int adapter, const uint8_t* bytes, size_t length) {
    Lock lock(registry().mutex);
    Adapter* found = findAdapter(adapter);
    // Unlike the setters, this reports an unknown adapter, so it looks the adapter up itself.
    if (found == nullptr || (bytes == nullptr && length > 0)) {
        return -1;
    }
    found->inject(bytes, length);
    return 0;
}

void sim_usb_set_multi_cycle_limit(int adapter, uint32_t cycles) {
    withAdapter(adapter, [=](Adapter& a) { a.multiCycleLimit = cycles; });
}

void sim_usb_set_register(int adapter, uint8_t address, uint8_t value) {
    withAdapter(adapter, [=](Adapter& a) { a.chip->writeRegister(address, value); });
}

uint8_t sim_usb_get_register(int adapter, uint8_t address) {
    uint8_t value = 0;
    withAdapter(adapter, [&](Adapter& a) { value = a.chip->readRegister(address); });
    return value;
}

uint32_t sim_usb_timestamp(int adapter) {
    uint32_t value = 0;
    withAdapter(adapter, [&](Adapter& a) { value = a.timestamp; });
    return value;
}

size_t sim_usb_request_count(int adapter) {
    size_t count = 0;
    withAdapter(adapter, [&](Adapter& a) { count = a.requests.size(); });
    return count;
}

size_t sim_usb_request(int adapter, size_t index, uint8_t* buffer, size_t capacity) {
    size_t length = 0;
    withAdapter(adapter, [&](Adapter& a) {
        if (index < a.requests.size()) {
            const auto& request = a.requests[index];
            length = sim::copyMessage(request, buffer, capacity);
        }
    });
    return length;
}

size_t sim_usb_request_registers(int adapter, size_t index, uint8_t* addresses, size_t capacity) {
    size_t count = 0;
    withAdapter(adapter, [&](Adapter& a) {
        if (index < a.requests.size()) {
            const std::vector<std::uint8_t> named = Adapter::registersNamed(a.requests[index]);
            // The full number is returned even if fewer fit: with 5 registers and a capacity of 3,
            // three are copied and 5 comes back. A null buffer just asks for the number.
            count = named.size();
            if (addresses != nullptr) {
                std::copy_n(named.begin(), std::min(capacity, count), addresses);
            }
        }
    });
    return count;
}

void sim_usb_clear_requests(int adapter) {
    withAdapter(adapter, [](Adapter& a) { a.requests.clear(); });
}

void sim_usb_get_counters(sim_usb_counters* counters) {
    if (counters == nullptr) {
        return;
    }
    Lock lock(registry().mutex);
    *counters = registry().counters;
}

void sim_usb_clear_counters(void) {
    Lock lock(registry().mutex);
    auto& c = registry().counters;
    // As in sim_usb_reset, the open counts stay. The direction of the last transfer stays too, so
    // an IN right after this call can still complete a round trip begun before it.
    const auto open = c;
    c = sim_usb_counters{};
    c.contexts_open = open.contexts_open;
    c.device_lists_open = open.device_lists_open;
    c.config_descriptors_open = open.config_descriptors_open;
    c.handles_open = open.handles_open;
    c.interfaces_claimed = open.interfaces_claimed;
}

}  // extern "C"
