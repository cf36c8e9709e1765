// One simulated RU4Z/VO5Z adapter: its USB identity and descriptor shape, the package
// protocol on endpoints 0x02 (OUT) and 0x81 (IN), and the QZ4 chip behind it.
#pragma once

#include <libusb.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/control_usb.h"
#include "usb/qz4_chip.h"
#include "usb/usb_function.h"

namespace sim::usb {
class Adapter;
}

/// libusb's opaque device: the simulated adapter it stands for.
struct libusb_device {
    sim::usb::Adapter* adapter;
};

namespace sim::usb {

inline constexpr std::uint8_t kInEndpoint = 0x81;
inline constexpr std::uint8_t kOutEndpoint = 0x02;
/// Size of the adapter's OUT endpoint buffer: a longer OUT transfer is refused.
inline constexpr int kOutCapacity = 196;

class Adapter {
public:
    Adapter(int id, std::uint16_t vendorId, std::uint16_t productId, std::string manufacturer,
            std::string product, std::optional<std::string> serial, std::shared_ptr<Qz4Chip> chip);

    struct CallFault {
        int code = 0;
        int count = 0;
        int skip = 0;  // calls that still pass before the fault applies
    };

    /// The code a faulted call returns (consuming one use), or 0.
    int takeCallFault(int call);

    /// One OUT or IN transfer on the adapter's endpoints; libusb's result codes.
    int out(const std::uint8_t* data, int length, int* transferred, sim_usb_counters& counters);
    int in(std::uint8_t* data, int length, int* transferred, sim_usb_counters& counters);

    /// The registers a package names, in its order: none for a control package or what is no
    /// package.
    static std::vector<std::uint8_t> registersNamed(const std::vector<std::uint8_t>& package);

    void inject(const std::uint8_t* bytes, std::size_t length) {
        stream_.insert(stream_.end(), bytes, bytes + length);
    }

    const int id;
    const std::uint16_t vendorId;
    const std::uint16_t productId;
    const std::string manufacturer;
    const std::string product;
    const std::optional<std::string> serial;
    libusb_device device;

    bool plugged = true;
    /// Counts the unplugs: a handle opened before one is gone for good, as a real device handle is
    /// once its device left the bus (a device plugged in again is a new device to open).
    unsigned generation = 0;
    bool claimed = false;
    /// The generation of the handle that holds the claim.
    unsigned claimGeneration = 0;
    /// OUT transfers still taken before the adapter leaves the bus (sim_usb_unplug_after), else -1.
    long unplugAfter = -1;
    int interfaces = 1;
    int alternateSettings = 2;
    int endpoints = 2;
    std::uint8_t inType = LIBUSB_TRANSFER_TYPE_INTERRUPT;
    std::uint8_t outType = LIBUSB_TRANSFER_TYPE_INTERRUPT;
    std::array<CallFault, SIM_USB_CALL_COUNT> callFaults{};

    /// Outcomes of the next OUT transfers (0: taken normally), used before `outFault`.
    std::deque<int> outSequence;
    /// Outcomes of the next IN transfers (0: taken normally), used before `inFault`.
    std::deque<int> inSequence;
    CallFault outFault;
    CallFault inFault;
    int shortOuts = 0;
    int dropAnswers = 0;
    int delayNextAnswer = 0;
    int fragment = 0;
    bool flood = false;
    std::uint32_t multiCycleLimit = 4096;

    std::shared_ptr<Qz4Chip> chip;
    /// A device that answers at USB level itself instead of the package protocol, or null.
    std::shared_ptr<UsbFunction> function;
    std::uint32_t timestamp = 0;
    std::vector<std::vector<std::uint8_t>> requests;

private:
    struct Stream {
        std::vector<std::uint8_t> addresses;  // as requested, with 0xF0 added when not named
        std::uint8_t byte2 = 0;
        std::uint8_t byte3 = 0;
        std::uint32_t sent = 0;
    };

    using Pairs = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

    void takePackage(const std::uint8_t* data, std::size_t length, sim_usb_counters& counters);
    /// Builds the answer package of the register pairs in `package_`.
    void answer(std::uint8_t byte2, std::uint8_t byte3, const Pairs& pairs, std::uint32_t stamp);
    void deliver(const std::vector<std::uint8_t>& package);
    void streamCycles(std::size_t wanted);

    // The register pairs and the answer of the package at hand (kept for their capacity).
    Pairs pairs_;
    std::vector<std::uint8_t> package_;
    std::deque<std::uint8_t> stream_;
    std::optional<Stream> cycles_;
    std::vector<std::uint8_t> late_;
    int lateCountdown_ = 0;
};

}  // namespace sim::usb
