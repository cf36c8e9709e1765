// The C control interface of the simulated hidapi library, and the sensor seam.
#include <algorithm>
#include <cstring>

#include "common/numbered.h"
#include "hid/registry.h"
#include "hid/word_store.h"
#include "sim/control_hid.h"

using sim::hid::Adapter;
using sim::hid::findAdapter;
using sim::hid::registry;
using sim::hid::WordStore;

namespace {

using Lock = std::lock_guard<std::mutex>;

/// Runs `change` on the adapter under the lock; unknown adapters are ignored.
template <typename F>
void withAdapter(int id, F&& change) {
    // The mutex is not recursive, so a caller must not already hold it.
    sim::withNumbered(registry().mutex, registry().adapters, id, std::forward<F>(change));
}

/// The sensor behind a channel, or null. Call with the lock held.
sim::hid::Sensor* sensorOf(int adapter, int channel) {
    Adapter* found = findAdapter(adapter);
    // Null stands for an unknown adapter or an out-of-range channel here, and below also for a
    // slot that sim_hid_remove_sensor emptied.
    if (found == nullptr || channel < 0 || static_cast<std::size_t>(channel) >= found->channels.size()) {
        return nullptr;
    }
    return found->channels[static_cast<std::size_t>(channel)].get();
}

/// Runs `change` on the channel's word store; -1 when the channel holds none.
template <typename F>
int withStore(int adapter, int channel, F change) {
    Lock lock(registry().mutex);
    // The cast of a null pointer gives null, so a missing adapter, an empty channel and an
    // attached sensor of another type all end in -1.
    auto* store = dynamic_cast<WordStore*>(sensorOf(adapter, channel));
    if (store == nullptr) {
        return -1;
    }
    change(*store);
    return 0;
}

// Null means the device has no such string, which is kept apart from an empty one.
std::optional<std::string> optionalText(const char* text) {
    return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

// Zeroes the counters except the two open counts. Those are balances: with one device open,
// zeroing devices_open would let the later hid_close take it to -1.
void clearExchangeCounters(sim_hid_counters& counters) {
    const auto open = counters;
    counters = sim_hid_counters{};
    counters.enumerations_open = open.enumerations_open;
    counters.devices_open = open.devices_open;
}

}  // namespace

namespace sim::hid {

bool attachSensor(int adapter, int channel, std::shared_ptr<Sensor> sensor) {
    if (!sensor) {
        return false;
    }
    Lock lock(registry().mutex);
    Adapter* found = findAdapter(adapter);
    if (found == nullptr || channel < 0 || static_cast<std::size_t>(channel) >= found->channels.size()) {
        return false;
    }
    // The replaced sensor may be destroyed here with the lock held, so its destructor must not
    // call back into this interface.
    found->channels[static_cast<std::size_t>(channel)] = std::move(sensor);
    return true;
}

// The returned pointer keeps the sensor alive even if the channel is emptied later, but the lock
// is released on return, so direct calls by the holder run without it.
std::shared_ptr<Sensor> sensorAt(int adapter, int channel) {
    Lock lock(registry().mutex);
    Adapter* found = findAdapter(adapter);
    if (found == nullptr || channel < 0 || static_cast<std::size_t>(channel) >= found->channels.size()) {
        return nullptr;
    }
    return found->channels[static_cast<std::size_t>(channel)];
}

}  // namespace sim::hid

extern "C" {

// Empties the registry, so adapter numbers start again at 0. Open counts survive because the host
// still has to close its devices and free its lists.
void sim_hid_reset(void) {
    Lock lock(registry().mutex);
    auto& state = registry();
    // Devices the host still holds stay valid but dead.
    for (const auto& adapter : state.adapters) {
        // Both marks go on before the list is cleared, as an open device shares ownership of its
        // adapter and checks them on its next call.
        adapter->plugged = false;
        ++adapter->generation;
    }
    state.adapters.clear();
    clearExchangeCounters(state.counters);
}

// The number is the index in the list, and adapters leave it only all together in sim_hid_reset,
// so a number stays valid until then. A kind other than B becomes kind A.
int sim_hid_add_adapter(int kind, const char* serial) {
    Lock lock(registry().mutex);
    auto& state = registry();
    const int id = static_cast<int>(state.adapters.size());
    state.adapters.push_back(std::make_shared<Adapter>(
        id, kind == SIM_HID_KIND_B ? SIM_HID_KIND_B : SIM_HID_KIND_A, optionalText(serial)));
    return id;
}

void sim_hid_set_ids(int adapter, uint16_t vendor_id, uint16_t product_id) {
    withAdapter(adapter, [=](Adapter& a) {
        a.vendorId = vendor_id;
        a.productId = product_id;
    });
}

void sim_hid_set_serial(int adapter, const char* serial) {
    withAdapter(adapter, [&](Adapter& a) { a.serial = optionalText(serial); });
}

void sim_hid_set_strings(int adapter, const char* manufacturer, const char* product) {
    withAdapter(adapter, [&](Adapter& a) {
        a.manufacturer = optionalText(manufacturer);
        a.product = optionalText(product);
    });
}

void sim_hid_set_release(int adapter, uint16_t release_number) {
    withAdapter(adapter, [=](Adapter& a) { a.release = release_number; });
}

// If two plugged adapters share a path, hid_open_path considers the one added first.
void sim_hid_set_path(int adapter, const char* path) {
    withAdapter(adapter, [&](Adapter& a) { a.path = path == nullptr ? "" : path; });
}

// Version command replies carry the number low byte first: 0x0102 goes out as 0x02, 0x01.
void sim_hid_set_version(int adapter, uint16_t version) {
    withAdapter(adapter, [=](Adapter& a) { a.version = version; });
}

// Raising the generation kills the open handles for good: one opened at generation 0 still fails
// after a replug, since the adapter is now at 1. Mode, set value, sensors and armed faults are
// left as they are.
void sim_hid_unplug(int adapter) {
    withAdapter(adapter, [](Adapter& a) {
        a.plugged = false;
        ++a.generation;
    });
}

void sim_hid_plug(int adapter) {
    withAdapter(adapter, [](Adapter& a) { a.plugged = true; });
}

// Kind A keeps the single channel it was built with. Growing adds fresh word stores and shrinking
// drops the last channels; those in between keep their sensors. The limit of 1024 matches the
// channel word, whose upper 10 bits select the sensor.
void sim_hid_set_channels(int adapter, int count) {
    withAdapter(adapter, [=](Adapter& a) {
        if (a.kind == SIM_HID_KIND_B) {
            a.setChannels(static_cast<std::size_t>(std::clamp(count, 1, 1024)));
        }
    });
}

// The slot stays, so the other channels keep their numbers; the empty one answers zero words and
// no longer adds to the slave count.
void sim_hid_remove_sensor(int adapter, int channel) {
    withAdapter(adapter, [=](Adapter& a) {
        if (channel >= 0 && static_cast<std::size_t>(channel) < a.channels.size()) {
            a.channels[static_cast<std::size_t>(channel)].reset();
        }
    });
}

// Goes through the Sensor interface, so unlike the setters built on withStore it also reaches
// sensors put in by attachSensor.
void sim_hid_set_word(int adapter, int channel, uint16_t address, uint16_t value) {
    Lock lock(registry().mutex);
    if (auto* sensor = sensorOf(adapter, channel)) {
        sensor->writeWord(address, value);
    }
}

uint16_t sim_hid_get_word(int adapter, int channel, uint16_t address) {
    Lock lock(registry().mutex);
    auto* sensor = sensorOf(adapter, channel);
    // A register read carries its word in data bits 16..31: data 0x12340000 gives 0x1234. A
    // missing sensor gives 0, the same as a stored zero.
    return sensor == nullptr ? 0 : static_cast<uint16_t>(sensor->readWord(address).data >> 16);
}

int sim_hid_set_position(int adapter, int channel, uint32_t status, uint32_t data) {
    return withStore(adapter, channel, [=](WordStore& s) { s.setPosition({status, data}); });
}

int sim_hid_set_captured_position(int adapter, int channel, uint32_t status, uint32_t data) {
    return withStore(adapter, channel, [=](WordStore& s) { s.setCapturedPosition({status, data}); });
}

int sim_hid_set_angle(int adapter, int channel, uint32_t status, uint32_t data) {
    return withStore(adapter, channel, [=](WordStore& s) { s.setAngle({status, data}); });
}

int sim_hid_set_register_status(int adapter, int channel, uint32_t status) {
    return withStore(adapter, channel, [=](WordStore& s) { s.setRegisterStatus(status); });
}

// Values are cut to their field width only when a reply is packed: a value1 of -1 goes out as
// 0x3FFF, a value3 of -1 as 0xFF.
int sim_hid_set_signed_values(int adapter, int channel, int32_t value1, int32_t value2, int32_t value3,
                              uint32_t value4) {
    return withStore(adapter, channel, [=](WordStore& s) {
        s.setSignedValues({value1, value2, value3, value4});
    });
}

// An unknown adapter reads as 0, which is also the idle mode.
int sim_hid_mode(int adapter) {
    int mode = 0;
    withAdapter(adapter, [&](Adapter& a) { mode = a.mode; });
    return mode;
}

uint32_t sim_hid_value(int adapter) {
    uint32_t value = 0;
    withAdapter(adapter, [&](Adapter& a) { value = a.value; });
    return value;
}

int sim_hid_started(int adapter) {
    int started = 0;
    withAdapter(adapter, [&](Adapter& a) { started = a.started ? 1 : 0; });
    return started;
}

void sim_hid_fault(int adapter, int fault, int count) {
    sim_hid_fault_after(adapter, fault, 0, count);
}

// Replaces whatever was armed for this fault. With skip 2 and count 1 the first two occurrences
// pass and the third fails; a negative count never runs out and 0 disarms the fault.
void sim_hid_fault_after(int adapter, int fault, int skip, int count) {
    if (fault < 0 || fault >= SIM_HID_FAULT_COUNT) {
        return;
    }
    withAdapter(adapter, [=](Adapter& a) {
        a.faults[static_cast<std::size_t>(fault)] = {count, std::max(skip, 0)};
    });
}

// A positive count limits the change to that many replies, a negative one keeps it on and 0 turns
// it off. A length of 70 gives the 64 reply bytes and 6 zeros; a length of 10 cuts the reply
// short.
void sim_hid_reply_length(int adapter, int length, int count) {
    withAdapter(adapter, [=](Adapter& a) {
        a.replyLength = static_cast<std::size_t>(std::clamp(length, 1, 128));
        a.replyLengthCount = count;
    });
}

void sim_hid_inject_input(int adapter, const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length == 0) {
        return;
    }
    // Copied up front and cut to 128 bytes. The report waits on the adapter, not on a device, so
    // the first handle whose read gets that far takes it.
    const sim::hid::Report report(bytes, bytes + std::min<size_t>(length, 128));
    withAdapter(adapter, [&](Adapter& a) { a.unasked.push_back(report); });
}

// Both words are sent as given, so the count must already include the factor 64: two sensors are
// 128. Kind A has no slave count command and is not affected.
void sim_hid_slave_count_reply(int adapter, uint16_t flag, uint16_t count) {
    withAdapter(adapter, [=](Adapter& a) { a.slaveCountReply = std::make_pair(flag, count); });
}

void sim_hid_clear_slave_count_reply(int adapter) {
    withAdapter(adapter, [](Adapter& a) { a.slaveCountReply.reset(); });
}

// Returns -2 before the first read and for an unknown adapter, which stays distinct from the -1
// hidapi takes as a blocking wait.
int sim_hid_last_read_timeout(int adapter) {
    int timeout = -2;
    withAdapter(adapter, [&](Adapter& a) { timeout = a.lastTimeout; });
    return timeout;
}

// At most kLogCapacity entries are held. Once full, each new one drops the oldest, so indexes
// shift and index 0 is the oldest still there.
size_t sim_hid_log_count(int adapter) {
    size_t count = 0;
    withAdapter(adapter, [&](Adapter& a) { count = a.entries.size(); });
    return count;
}

// An unknown adapter or an index past the end returns 0 and leaves buffer and direction untouched.
size_t sim_hid_log_entry(int adapter, size_t index, int* direction, uint8_t* buffer, size_t capacity) {
    size_t length = 0;
    withAdapter(adapter, [&](Adapter& a) {
        if (index < a.entries.size()) {
            const auto& entry = a.entries[index];
            length = sim::copyMessage(entry.bytes, buffer, capacity);
            if (direction != nullptr) {
                *direction = entry.direction;
            }
        }
    });
    return length;
}

void sim_hid_clear_log(int adapter) {
    withAdapter(adapter, [](Adapter& a) { a.entries.clear(); });
}

void sim_hid_get_counters(sim_hid_counters* counters) {
    if (counters == nullptr) {
        return;
    }
    Lock lock(registry().mutex);
    *counters = registry().counters;
}

void sim_hid_clear_counters(void) {
    Lock lock(registry().mutex);
    clearExchangeCounters(registry().counters);
}

}  // extern "C"
