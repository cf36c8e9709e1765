// An SPI slave that answers QZ3 frames from a register array and records every message.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "interface/spi/spi_slave.h"

namespace qz3_test {

// Stands in for an SPI slave in tests by interpreting frames in memory. The transfer methods first
// log their call, then pass each message to answer, which reads the first byte as the command and
// works on the shared register array, so a write frame changes what later read frames return.
// Slave select, mode and the low-level transfers are inert stubs.
class FakeQz3SpiSlave : public spi::Slave<unsigned char, 8u, true> {
public:
    struct Call {
        std::string kind;  // "transfer", "transfers", "writeOnly"
        std::vector<Words> messages;
        // A single transfer logs 0 and a write-only call without a frequency logs -1; otherwise
        // this is the argument passed.
        double frequency = 0;
    };

    std::array<unsigned char, 256> registers{};
    unsigned char status = 0x01;
    /// Bytes to add to (or, negative, take from) every reply.
    int replyLengthError = 0;
    std::vector<Call> calls;

    ClockIterator nearestPossibleClockFrequencyValueIterator(double) const override { return {}; }
    double roundClockFrequency(double hertz) const override { return hertz; }
    void setClockFrequency(double hertz) override { clock = hertz; }
    double getClockFrequency() const override { return clock; }
    void setSpiMode(spi::Mode) override {}
    void setSlaveSelectInverted(bool) override {}
    bool isSlaveSelectInverse() const override { return true; }
    void selectSlave() override {}
    void deselectSlave() override {}
    bool isSlaveSelected() const override { return false; }

    Words transfer(const Words& message, bool) override {
        calls.push_back({"transfer", {message}, 0});
        return answer(message);
    }
    std::vector<Words> transfers(const std::vector<Words>& messages, double frequency) override {
        calls.push_back({"transfers", messages, frequency});
        std::vector<Words> replies;
        for (const Words& m : messages) {
            replies.push_back(answer(m));
        }
        return replies;
    }
    void writeOnlyTransfers(const std::vector<Words>& messages) override {
        calls.push_back({"writeOnly", messages, -1});
        for (const Words& m : messages) {
            // The reply is dropped, but the call is still needed because it stores the written
            // registers.
            answer(m);
        }
    }
    void writeOnlyTransfers(const std::vector<Words>& messages, double frequency) override {
        calls.push_back({"writeOnly", messages, frequency});
        for (const Words& m : messages) {
            answer(m);
        }
    }
    gpio::OutputPin* getSlaveSelectPin() const override { return nullptr; }
    int transferFirstMessageMultiple(spi::Master_Transfer*, unsigned) override { return 0; }
    int transfer(spi::Master_Transfer*) override { return 0; }

    /// Every message sent, in order, whatever the call.
    std::vector<Words> messages() const {
        std::vector<Words> all;
        for (const Call& c : calls) {
            all.insert(all.end(), c.messages.begin(), c.messages.end());
        }
        return all;
    }

private:
    Words answer(const Words& m) {
        // Replies match the message in length; unknown commands and messages under two bytes stay
        // all zero.
        Words reply(m.size(), 0x00);
        if (m.size() >= 2 && m[0] == 0x02) {
            for (std::size_t k = 2; k < m.size(); ++k) {
                // The cast wraps the address at 256: with m[1] = 0xFE, the data bytes at k = 2, 3
                // and 4 go to 0xFE, 0xFF and 0x00.
                registers[static_cast<unsigned char>(m[1] + k - 2)] = m[k];
            }
        } else if (m.size() >= 2 && m[0] == 0x03) {
            for (std::size_t k = 2; k < m.size(); ++k) {
                // Data starts at index 2, so {0x03, 0xF0, 0, 0} returns two zeros, then registers
                // 0xF0 and 0xF1.
                reply[k] = registers[static_cast<unsigned char>(m[1] + k - 2)];
            }
        } else if (m.size() >= 2 && m[0] == 0x05) {
            reply[1] = status;
        }
        // Applied last, so a write takes effect even when its reply has the wrong length.
        if (replyLengthError > 0) {
            reply.resize(reply.size() + static_cast<std::size_t>(replyLengthError), 0x00);
        } else if (replyLengthError < 0) {
            // The minimum prevents unsigned underflow: a 3-byte reply with -5 loses 3 bytes and
            // ends empty.
            reply.resize(reply.size() - std::min<std::size_t>(reply.size(), -replyLengthError));
        }
        return reply;
    }

    double clock = 6000000.0;
};

}  // namespace qz3_test
