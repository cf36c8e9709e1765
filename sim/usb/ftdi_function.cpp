// The simulated FTDI bridge at USB level: the door through which a host's libftdi reaches the
// bridge of sim/ftdi (the same MPSSE engine and devices as behind the D2XX entry points).
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "ftdi/bridge.h"
#include "sim/control_usb_ftdi.h"
#include "usb/registry.h"
#include "usb/usb_function.h"

namespace sim::usb {
namespace {

constexpr std::uint16_t kVendorId = 0x0403;
constexpr std::uint16_t kProductId = 0x6010;  // dual-channel bridge
constexpr std::uint16_t kRelease = 0x0700;    // its high-speed type
constexpr int kPacketSize = 512;              // high-speed bulk packets
constexpr std::uint8_t kChannelAIn = 0x81;
constexpr std::uint8_t kChannelAOut = 0x02;
constexpr std::uint16_t kChannelA = 1;  // wIndex of channel A's requests

// Vendor requests (bRequest).
constexpr std::uint8_t kReset = 0x00;
constexpr std::uint8_t kModemCtrl = 0x01;
constexpr std::uint8_t kFlowCtrl = 0x02;
constexpr std::uint8_t kBaudRate = 0x03;
constexpr std::uint8_t kData = 0x04;
constexpr std::uint8_t kPollModemStatus = 0x05;
constexpr std::uint8_t kEventChar = 0x06;
constexpr std::uint8_t kErrorChar = 0x07;
constexpr std::uint8_t kSetLatency = 0x09;
constexpr std::uint8_t kGetLatency = 0x0A;
constexpr std::uint8_t kSetBitMode = 0x0B;
constexpr std::uint8_t kReadPins = 0x0C;
// wValue of a reset: the port, the FIFO towards the device, the FIFO towards the host.
constexpr std::uint16_t kResetPort = 0;
constexpr std::uint16_t kFlushToDevice = 1;
constexpr std::uint16_t kFlushToHost = 2;

// The two modem-status bytes: CTS and DSR set, transmitter empty. A real bridge sends them in
// front of every IN packet and answers the status poll with them.
constexpr std::uint8_t kModemStatus[2] = {0x30, 0x60};

libusb_endpoint_descriptor bulkEndpoint(std::uint8_t address) {
    libusb_endpoint_descriptor endpoint{};
    endpoint.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    endpoint.bDescriptorType = LIBUSB_DT_ENDPOINT;
    endpoint.bEndpointAddress = address;
    endpoint.bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    endpoint.wMaxPacketSize = kPacketSize;
    return endpoint;
}

class FtdiFunction : public UsbFunction {
public:
    std::uint16_t releaseNumber() const override { return kRelease; }

    std::optional<std::string> text(std::uint8_t index) const override {
        switch (index) {
            case 1:
                return std::string("FTDI");
            case 2:
                return productString();
            case 3:
                return bridge().serial();
            default:
                return std::nullopt;
        }
    }

    std::vector<std::vector<libusb_endpoint_descriptor>> interfaces() const override {
        return {{bulkEndpoint(kChannelAIn), bulkEndpoint(kChannelAOut)},
                {bulkEndpoint(0x83), bulkEndpoint(0x04)}};
    }

    void claimed(int number, bool on) override {
        if (number != 0) {
            return;
        }
        if (on) {
            bridge().connect();
        } else {
            bridge().disconnect();
        }
    }

    int control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                unsigned char* data, std::uint16_t length) override {
        requests.push_back({requestType, request, value, index, length});
        const bool in = (requestType & LIBUSB_ENDPOINT_IN) != 0;
        if ((requestType & LIBUSB_REQUEST_TYPE_VENDOR) != LIBUSB_REQUEST_TYPE_VENDOR ||
            (length > 0 && data == nullptr)) {
            return LIBUSB_ERROR_PIPE;
        }
        // Only channel A leads somewhere; the other channel takes its requests and does nothing.
        const bool channelA = (index & 0xFF) == kChannelA;
        switch (request) {
            case kReset:
                if (in || !channelA) {
                    return in ? LIBUSB_ERROR_PIPE : 0;
                }
                if (value == kResetPort) {
                    bridge().resetPort();
                } else if (value == kFlushToDevice) {
                    bridge().purgeTransmit();
                } else if (value == kFlushToHost) {
                    bridge().purgeReceive();
                }
                return 0;
            case kSetLatency:
                if (channelA && !in) {
                    bridge().setLatency(static_cast<std::uint8_t>(value & 0xFF));
                }
                return in ? LIBUSB_ERROR_PIPE : 0;
            case kSetBitMode:
                if (channelA && !in) {
                    bridge().enterMode(static_cast<std::uint8_t>(value >> 8));
                }
                return in ? LIBUSB_ERROR_PIPE : 0;
            case kModemCtrl:
            case kFlowCtrl:
            case kBaudRate:
            case kData:
            case kEventChar:
            case kErrorChar:
                return in ? LIBUSB_ERROR_PIPE : 0;
            case kPollModemStatus:
                return answer(in, data, length, kModemStatus, 2);
            case kGetLatency: {
                const std::uint8_t latency = bridge().state().latency_ms;
                return answer(in, data, length, &latency, 1);
            }
            case kReadPins: {
                const std::uint8_t pins = bridge().pins();
                return answer(in, data, length, &pins, 1);
            }
            default:
                return LIBUSB_ERROR_PIPE;
        }
    }

    int bulk(unsigned char endpoint, unsigned char* data, int length, int* transferred) override {
        *transferred = 0;
        if (length < 0) {
            return LIBUSB_ERROR_INVALID_PARAM;
        }
        if (endpoint == kChannelAOut) {
            bridge().take(data, static_cast<std::size_t>(length));
            *transferred = length;
            return LIBUSB_SUCCESS;
        }
        if (endpoint != kChannelAIn) {
            return LIBUSB_ERROR_NOT_FOUND;
        }
        // Packets of the status bytes and up to 510 answer bytes, until a short packet ends the
        // transfer or the buffer is full; with nothing to send, the status bytes alone. The
        // bridge sends that packet once per latency period; a simulated transfer never waits.
        int done = 0;
        while (length - done >= 2) {
            const int room = std::min(kPacketSize, length - done);
            std::copy_n(kModemStatus, 2, data + done);
            const auto n =
                static_cast<int>(bridge().give(data + done + 2, static_cast<std::size_t>(room - 2)));
            done += 2 + n;
            if (2 + n < kPacketSize) {
                break;
            }
        }
        *transferred = done;
        return LIBUSB_SUCCESS;
    }

    std::vector<sim_usb_ftdi_request> requests;

private:
    static sim::ftdi::Bridge& bridge() { return sim::ftdi::Bridge::instance(); }

    /// The bridge's USB product string: its channel A goes by the product and the letter A.
    static std::string productString() {
        std::string text = bridge().description();
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, " A") == 0) {
            text.resize(text.size() - 2);
        }
        return text;
    }

    static int answer(bool in, unsigned char* data, std::uint16_t length, const std::uint8_t* bytes,
                      std::uint16_t count) {
        if (!in) {
            return LIBUSB_ERROR_PIPE;
        }
        const auto n = std::min(length, count);
        std::copy_n(bytes, n, data);
        return n;
    }
};

/// The bridge function of an adapter, or null. Call with the lock held.
FtdiFunction* ftdiOf(int adapter) {
    Adapter* found = findAdapter(adapter);
    return found == nullptr ? nullptr : dynamic_cast<FtdiFunction*>(found->function.get());
}

}  // namespace
}  // namespace sim::usb

using sim::usb::registry;

extern "C" {

int sim_usb_add_ftdi_bridge(void) {
    std::lock_guard lock(registry().mutex);
    auto& state = registry();
    const int id = static_cast<int>(state.adapters.size());
    auto adapter = std::make_shared<sim::usb::Adapter>(id, sim::usb::kVendorId, sim::usb::kProductId, "", "",
                                                       std::nullopt, nullptr);
    adapter->function = std::make_shared<sim::usb::FtdiFunction>();
    adapter->interfaces = 2;
    state.adapters.push_back(std::move(adapter));
    return id;
}

size_t sim_usb_ftdi_request_count(int adapter) {
    std::lock_guard lock(registry().mutex);
    const auto* function = sim::usb::ftdiOf(adapter);
    return function == nullptr ? 0 : function->requests.size();
}

int sim_usb_ftdi_request_entry(int adapter, size_t index, sim_usb_ftdi_request* out) {
    std::lock_guard lock(registry().mutex);
    const auto* function = sim::usb::ftdiOf(adapter);
    if (function == nullptr || out == nullptr || index >= function->requests.size()) {
        return -1;
    }
    *out = function->requests[index];
    return 0;
}

void sim_usb_ftdi_clear_requests(int adapter) {
    std::lock_guard lock(registry().mutex);
    if (auto* function = sim::usb::ftdiOf(adapter)) {
        function->requests.clear();
    }
}

}  // extern "C"
