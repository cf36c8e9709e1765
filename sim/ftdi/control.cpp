// The C control functions of the simulated bridge.
#include <algorithm>
#include <cstring>
#include <string>

#include "bridge.h"
#include "sim/control_ftdi.h"

using sim::ftdi::Bridge;

extern "C" {

void sim_ftdi_reset(void) {
    Bridge::instance().reset();
}

void sim_ftdi_set_present(int present) {
    Bridge::instance().setPresent(present != 0);
}

void sim_ftdi_unplug(void) {
    Bridge::instance().unplug();
}

void sim_ftdi_plug(void) {
    Bridge::instance().plug();
}

// The count is of writes still let through: 0 makes the device leave right before the next
// FT_Write, and -1 cancels the countdown.
void sim_ftdi_unplug_after(long writes) {
    Bridge::instance().unplugAfter(writes);
}

// A std::string must not be built from a null pointer, so null stands for an empty text here and
// in the serial setter.
void sim_ftdi_set_description(const char* description) {
    Bridge::instance().setDescription(description != nullptr ? description : "");
}

void sim_ftdi_set_serial(const char* serial) {
    Bridge::instance().setSerial(serial != nullptr ? serial : "");
}

void sim_ftdi_set_versions(uint32_t library_version, uint32_t driver_version) {
    Bridge::instance().setVersions(library_version, driver_version);
}

void sim_ftdi_set_strict_send_immediate(int strict) {
    Bridge::instance().setStrictSendImmediate(strict != 0);
}

void sim_ftdi_set_input_pins(uint8_t low, uint8_t high) {
    Bridge::instance().setInputs(low, high);
}

// The bytes are copied into a vector, so the caller may reuse its buffer after the call. Null
// gives an empty list whatever `count` says.
void sim_ftdi_set_stale_bytes(const uint8_t* bytes, size_t count) {
    Bridge::instance().setStaleBytes(bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + count)
                                                      : std::vector<std::uint8_t>());
}

void sim_ftdi_fail_open(unsigned times) {
    Bridge::instance().failOpen(times);
}

// A null name is ignored, since it cannot become the std::string that failCall takes.
void sim_ftdi_fail_call(const char* function, unsigned skip, unsigned times, uint32_t status) {
    if (function != nullptr) {
        Bridge::instance().failCall(function, skip, times, status);
    }
}

void sim_ftdi_short_write(unsigned skip, unsigned times, uint32_t accepted) {
    Bridge::instance().shortWrite(skip, times, accepted);
}

void sim_ftdi_short_read(unsigned skip, unsigned times, uint32_t handed) {
    Bridge::instance().shortRead(skip, times, handed);
}

void sim_ftdi_drop_answers(int drop) {
    Bridge::instance().dropAnswers(drop != 0);
}

void sim_ftdi_follow_host_clock(int follow) {
    Bridge::instance().followHostClock(follow != 0);
}

void sim_ftdi_host_time_passed(double seconds) {
    Bridge::instance().hostTimePassed(seconds);
}

// Pins 0-7 lie in the low pin byte and 8-15 in the high one; a number outside them does nothing,
// with no error told. Each accepted call makes a new device.
void sim_ftdi_attach_loopback(int select_pin, int active_low) {
    if (select_pin >= 0 && select_pin < 16) {
        Bridge::instance().attach(std::make_shared<sim::ftdi::LoopbackDevice>(), select_pin, active_low != 0);
    }
}

void sim_ftdi_detach_devices(void) {
    Bridge::instance().detachAll();
}

void sim_ftdi_get_counters(sim_ftdi_counters* out) {
    if (out != nullptr) {
        *out = Bridge::instance().counters();
    }
}

void sim_ftdi_clear_counters(void) {
    Bridge::instance().clearCounters();
}

// Joins the logged names with commas and returns the full length without the terminator, so a call
// with a null buffer tells the size to allocate, less one. FT_OpenEx and FT_Read give 17; a buffer
// of 8 then gets "FT_Open" and the terminator.
size_t sim_ftdi_call_log(char* buffer, size_t size) {
    std::string text;
    for (const auto& call : Bridge::instance().callLog()) {
        if (!text.empty()) {
            text.push_back(',');
        }
        text += call;
    }
    // A size of 0 has to be kept out, as `size - 1` would wrap to a huge number.
    if (buffer != nullptr && size > 0) {
        const size_t n = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

size_t sim_ftdi_write_log_count(void) {
    return Bridge::instance().writeLogCount();
}

// Copies at most `size` raw bytes, with no terminator, but returns the entry's full length: a
// result above `size` means that the copy was cut.
size_t sim_ftdi_write_log_entry(size_t index, uint8_t* buffer, size_t size) {
    const auto entry = Bridge::instance().writeLogEntry(index);
    if (buffer != nullptr) {
        std::copy_n(entry.begin(), std::min(size, entry.size()), buffer);
    }
    return entry.size();
}

void sim_ftdi_get_state(sim_ftdi_state* out) {
    if (out != nullptr) {
        *out = Bridge::instance().state();
    }
}

uint64_t sim_ftdi_bus_clocks(void) {
    return Bridge::instance().busClocks();
}

double sim_ftdi_bus_seconds(void) {
    return Bridge::instance().busSeconds();
}

}  // extern "C"
