// Reading the simulated bridge's logs and state from the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/control.h"

namespace ftdi_test {

using Bytes = std::vector<std::uint8_t>;

// The log is read in two passes. With a null buffer and size 0 the call only returns the text's
// length; the extra byte leaves room for the terminating null of the second pass, and the last
// resize takes it off again.
inline std::string callLog() {
    std::string text(sim_ftdi_call_log(nullptr, 0) + 1, '\0');
    sim_ftdi_call_log(text.data(), text.size());
    text.resize(text.size() - 1);
    return text;
}

inline std::vector<Bytes> writes() {
    std::vector<Bytes> out(sim_ftdi_write_log_count());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].resize(sim_ftdi_write_log_entry(i, nullptr, 0));
        sim_ftdi_write_log_entry(i, out[i].data(), out[i].size());
    }
    return out;
}

inline std::vector<std::size_t> writeSizes() {
    std::vector<std::size_t> sizes;
    for (const auto& w : writes()) {
        sizes.push_back(w.size());
    }
    return sizes;
}

inline sim_ftdi_state state() {
    sim_ftdi_state s{};
    sim_ftdi_get_state(&s);
    return s;
}

inline sim_ftdi_counters counters() {
    sim_ftdi_counters c{};
    sim_ftdi_get_counters(&c);
    return c;
}

/// A write-only data command of `total` bytes in all (opcode, length, data).
inline Bytes writeOnlyCommand(std::size_t total) {
    // The length field holds the data count minus one, low byte first, after a three-byte header.
    // So total must be at least 4: 4 gives 00 00, and 260 (257 data bytes) gives 00 01.
    Bytes command(total, 0xA5);
    command[0] = 0x11;
    command[1] = static_cast<std::uint8_t>((total - 4) & 0xFF);
    command[2] = static_cast<std::uint8_t>((total - 4) >> 8);
    return command;
}

}  // namespace ftdi_test
