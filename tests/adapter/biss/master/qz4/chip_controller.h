// An adapter controller for unit tests of the QZ4 master: it hands register writes and reads
// straight to a simulated QZ4 chip, as the adapter does with its packages (writes in ascending
// address order, answers with the status register added), and records every call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "adapter/biss/master/qz4/qz4_controller_interface.h"
#include "usb/qz4_model.h"

namespace test_support {

class ChipController : public biss::master::Qz4ControllerInterface {
public:
    enum class Kind { Write, Read, MultiCycle, ClearInput, Reconnect, Ttl };
    struct Call {
        Kind kind;
        Registers written;                    // Write
        std::vector<std::uint8_t> addresses;  // Read, MultiCycle
        std::uint32_t cycles = 0;             // MultiCycle
        std::uint32_t timeoutMs = 0;          // MultiCycle
    };

    explicit ChipController(sim::usb::Qz4Model& chip) : chip_(chip) {}

    void reset() override {}
    void clearInputBuffer() override { record({Kind::ClearInput, {}, {}}); }

    Registers writeQz4Registers(const Registers& registers) override {
        record({Kind::Write, registers, {}});
        for (const auto& [address, value] : registers) {
            chip_.writeRegister(address, value);
        }
        Registers answer;
        for (const auto& entry : registers) {
            answer.setRegisterValue(entry.first, chip_.readRegister(entry.first));
        }
        answer.insert({kStatus, chip_.readRegister(kStatus)});
        return answer;
    }

    Registers readQz4Registers(const std::vector<std::uint8_t>& addresses) override {
        record({Kind::Read, {}, addresses});
        Registers answer;
        for (const std::uint8_t address : addresses) {
            answer.insert({address, chip_.readRegister(address)});
        }
        answer.insert({kStatus, chip_.readRegister(kStatus)});
        if (alterAnswer) {
            alterAnswer(answer);
        }
        return answer;
    }

    std::vector<Registers> readMultiCycleQz4Registers(const std::vector<std::uint8_t>& addresses,
                                                      std::uint32_t cycles, double,
                                                      std::uint32_t timeoutMs) override {
        record({Kind::MultiCycle, {}, addresses, cycles, timeoutMs});
        std::vector<Registers> snapshots;
        for (std::uint32_t c = 0; c < cycles; ++c) {
            chip_.runCycle();
            Registers snapshot;
            for (const std::uint8_t address : addresses) {
                snapshot.insert({address, chip_.readRegister(address)});
            }
            snapshot.insert({kStatus, chip_.readRegister(kStatus)});
            snapshot.setTimestamp(timestamp_++);
            snapshots.push_back(snapshot);
        }
        return snapshots;
    }

    void enableTtl(bool enable) override {
        record({Kind::Ttl, {}, {}});
        ttl_ = enable;
    }
    bool isTtlEnabled() override { return ttl_; }
    std::string getSerial() const override { return "chip"; }
    void reconnect() override { record({Kind::Reconnect, {}, {}}); }

    /// Called with every call before it reaches the chip; may throw to stand for an adapter failure.
    std::function<void(const Call&)> beforeCall;
    /// May change the answer of every read before the master sees it.
    std::function<void(Registers&)> alterAnswer;

    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    /// The register maps written, oldest first.
    std::vector<Registers> writes() const {
        std::vector<Registers> out;
        for (const Call& call : calls_) {
            if (call.kind == Kind::Write) {
                out.push_back(call.written);
            }
        }
        return out;
    }
    std::size_t count(Kind kind) const {
        std::size_t n = 0;
        for (const Call& call : calls_) {
            n += call.kind == kind ? 1 : 0;
        }
        return n;
    }

private:
    static constexpr std::uint8_t kStatus = 0xF0;

    void record(const Call& call) {
        calls_.push_back(call);
        if (beforeCall) {
            beforeCall(call);
        }
    }

    sim::usb::Qz4Model& chip_;
    std::vector<Call> calls_;
    std::uint32_t timestamp_ = 0;
    bool ttl_ = false;
};

/// A register map from literal pairs.
inline biss::master::Qz4ControllerInterface::Registers registers(
    std::initializer_list<std::pair<const std::uint8_t, std::uint8_t>> pairs) {
    biss::master::Qz4ControllerInterface::Registers map;
    map.insert(pairs.begin(), pairs.end());
    return map;
}

}  // namespace test_support
