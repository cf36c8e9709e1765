// One simulated GX HID adapter: its USB identity, the report protocol and the sensors behind
// its channels.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hid/sensor.h"
#include "sim/control_hid.h"

namespace sim::hid {

/// Output reports are the report id 0 and 64 bytes; input reports are 64 bytes.
inline constexpr std::size_t kOutputReportSize = 65;
inline constexpr std::size_t kInputReportSize = 64;
inline constexpr std::size_t kBlockSize = 60;
inline constexpr std::size_t kLogCapacity = 1024;

using Report = std::vector<std::uint8_t>;

class Adapter {
public:
    Adapter(int id, int kind, std::optional<std::string> serial);

    struct Fault {
        int count = 0;  // -1: for good
        int skip = 0;   // occurrences that pass untouched first
        /// True when the fault applies now (consuming one use).
        bool take();
    };

    struct LogEntry {
        int direction;  // 0 output, 1 input
        Report bytes;
    };

    /// Takes one output report of kOutputReportSize bytes and returns the input report that
    /// answers it, or nothing when the adapter does not answer.
    std::optional<Report> take(const Report& report, sim_hid_counters& counters);

    void log(int direction, const std::uint8_t* bytes, std::size_t length);
    void setChannels(std::size_t count);

    const int id;
    const int kind;
    std::uint16_t vendorId = SIM_HID_VENDOR_ID;
    std::uint16_t productId = SIM_HID_PRODUCT_ID;
    std::optional<std::string> serial;
    std::optional<std::string> manufacturer = std::string("Vt-Design");
    std::optional<std::string> product = std::string("GX HID Adapter");
    std::uint16_t release = 0x0100;
    std::string path;
    std::uint16_t version = 0x0102;

    bool plugged = true;
    /// Grows at every unplugging; a device opened in an earlier generation is dead.
    unsigned generation = 0;

    std::vector<std::shared_ptr<Sensor>> channels;
    int mode = 0;
    std::uint32_t value = 0;
    bool started = false;

    std::array<Fault, SIM_HID_FAULT_COUNT> faults{};
    std::size_t replyLength = kInputReportSize;
    int replyLengthCount = 0;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> slaveCountReply;
    /// Input reports sent unasked, delivered before any reply.
    std::deque<Report> unasked;
    int lastTimeout = -2;
    std::deque<LogEntry> entries;

private:
    /// The reply block to a request block, or nothing for a request the adapter ignores.
    std::optional<std::array<std::uint8_t, kBlockSize>> answer(const std::uint8_t* block,
                                                               std::uint8_t lengthByte);
    bool measuring() const;

    /// The last reply built, for a late answer.
    std::optional<Report> lastReply_;
};

}  // namespace sim::hid
