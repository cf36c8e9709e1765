// An in-process stand-in for the BISS_ call interface, for unit tests of the chip objects:
// register access runs bit by bit over the simulated BiSS bus (through the control-communication
// emulation), single-cycle frames come from the bus, master registers and parameters are plain
// tables. Every call is logged as text, and any call can be made to fail with a status.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/communication_exceptions.h"
#include "interface/biss/controlCommunication/control_communication_emulation.h"
#include "library/common/biss_calls.h"
#include "sim/biss/bus.h"
#include "support/sim_bus_master.h"

namespace test_support {

class BusBiss : public chip_library::BissCalls {
public:
    /// Status ids of the BiSS call interface used here.
    static constexpr int kRegError = 14;
    static constexpr int kCommFailed = 15;
    static constexpr int kRegCommFailed = 24;

    struct Shared {
        std::vector<std::string> log;
        /// Called with the call's log text before it acts; a nonzero status fails the call.
        std::function<int(const std::string&)> fault;
        std::array<std::uint32_t, 256> master{};
        std::array<std::uint32_t, 24> com{};
        std::array<std::array<std::uint32_t, 12>, 8> frame{};
        std::uint32_t interfaceNumber = 0;
        int openStatus = 0;
        bool open = false;
        bool closed = false;
        /// Frames after a mode-1 read until its register read completes.
        std::uint32_t asyncFrames = 2;

        /// Log entries that start with `prefix`.
        std::vector<std::string> calls(const std::string& prefix) const {
            std::vector<std::string> out;
            for (const std::string& entry : log) {
                if (entry.rfind(prefix, 0) == 0) {
                    out.push_back(entry);
                }
            }
            return out;
        }
        /// Fails the calls whose log text starts with `prefix` with `status`, `times` times
        /// (−1: every time).
        void failCalls(const std::string& prefix, int status, int times = 1) {
            auto left = std::make_shared<int>(times);
            fault = [prefix, status, left](const std::string& call) {
                if (*left != 0 && call.rfind(prefix, 0) == 0) {
                    --*left;
                    return status;
                }
                return 0;
            };
        }
    };

    explicit BusBiss(sim::biss::Bus& bus, std::shared_ptr<Shared> shared = std::make_shared<Shared>())
        : bus_(bus), s_(std::move(shared)), master_(bus), link_(&master_) {
        s_->master[0xEB] = 0x84;  // master version
        s_->master[0xEA] = 1;     // master revision
        s_->com[4] = 4;
        s_->com[6] = 124;
    }

    std::shared_ptr<Shared> shared() const { return s_; }

    int Open(int* handle) override {
        if (int f = act("Open"); f != 0) {
            *handle = 0;
            return f;
        }
        s_->open = true;
        *handle = 1;
        return 0;
    }
    int Close(int handle) override {
        if (int f = act("Close " + std::to_string(handle)); f != 0) {
            return f;
        }
        s_->closed = true;
        return 0;
    }
    int SetInterface(int, std::uint32_t number, const char* serial) override {
        return select("SetInterface " + std::to_string(number) + " " + serial, number);
    }
    int SetInterfaceByWholeSerial(int, std::uint32_t number, const char* serial) override {
        return select("SetInterfaceByWholeSerial " + std::to_string(number) + " " + serial, number);
    }
    int GetInterface(int, std::uint32_t* number) override {
        if (int f = act("GetInterface"); f != 0) {
            return f;
        }
        *number = s_->interfaceNumber;
        return 0;
    }
    int SetComParam(int, std::uint32_t id, std::uint32_t value) override {
        if (int f = act("SetComParam " + std::to_string(id) + " " + std::to_string(value)); f != 0) {
            return f;
        }
        if (id >= s_->com.size()) {
            return 5;
        }
        s_->com[id] = value;
        return 0;
    }
    int GetComParam(int, std::uint32_t id, std::uint32_t* value) override {
        if (int f = act("GetComParam " + std::to_string(id)); f != 0) {
            return f;
        }
        *value = s_->com.at(id);
        return 0;
    }
    int SetFrameParam(int, std::uint32_t channel, std::uint32_t id, std::uint32_t value) override {
        if (int f = act("SetFrameParam " + std::to_string(channel) + " " + std::to_string(id) + " " +
                        std::to_string(value));
            f != 0) {
            return f;
        }
        if (channel > 7 || id > 11) {
            return 5;
        }
        s_->frame[channel][id] = value;
        return 0;
    }
    int GetFrameParam(int, std::uint32_t channel, std::uint32_t id, std::uint32_t* value) override {
        if (int f = act("GetFrameParam " + std::to_string(channel) + " " + std::to_string(id)); f != 0) {
            return f;
        }
        *value = s_->frame.at(channel).at(id);
        return 0;
    }
    int WriteMasterParams(int) override { return act("WriteMasterParams"); }
    int InitBissComm(int) override {
        if (int f = act("InitBissComm"); f != 0) {
            return f;
        }
        asyncLeft_ = 0;
        return 0;
    }
    int ReadSCD(int, std::uint32_t* high, std::uint32_t* low, std::uint32_t* crcOk, std::uint32_t mode,
                std::uint32_t* done) override {
        *crcOk = 0;
        if (int f = act("ReadSCD " + std::to_string(mode)); f != 0) {
            return f;
        }
        if (mode == 1) {
            asyncLeft_ = s_->asyncFrames;
            asyncSlave_ = s_->com[7];
            asyncAddress_ = s_->com[8];
        }
        const sim::biss::FrameResult frame = bus_.frame(false);
        fill(frame, high, low);
        *crcOk = 0xFF;
        bool completed = false;
        if (asyncLeft_ > 0 && --asyncLeft_ == 0) {
            sim::biss::Slave* slave = bus_.slave(static_cast<std::uint8_t>(asyncSlave_));
            if (slave != nullptr && slave->personality() != nullptr) {
                s_->com[10] =
                    slave->personality()->readRegister(*slave, static_cast<std::uint8_t>(asyncAddress_));
                completed = true;
            }
        }
        if (done != nullptr) {
            *done = completed ? 1 : 0;
        }
        return 0;
    }
    int ReadSCDFrames(int, std::uint32_t count, std::uint32_t* high, std::uint32_t* low, std::uint32_t*,
                      std::uint32_t*) override {
        if (int f = act("ReadSCDFrames " + std::to_string(count)); f != 0) {
            return f;
        }
        buffer_.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            Frame words;
            fill(bus_.frame(false), words.high.data(), words.low.data());
            high[i] = words.high[0];
            low[i] = words.low[0];
            buffer_.push_back(words);
        }
        return 0;
    }
    int GetSCDFrame(int, std::uint32_t index, std::uint32_t* high, std::uint32_t* low, std::uint32_t*,
                    std::uint32_t*) override {
        if (index >= buffer_.size()) {
            return 5;
        }
        std::memcpy(high, buffer_[index].high.data(), sizeof(std::uint32_t) * 8);
        std::memcpy(low, buffer_[index].low.data(), sizeof(std::uint32_t) * 8);
        return 0;
    }
    int ReadSlaveRegister(int, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                          std::uint32_t* count, std::uint32_t* values) override {
        const std::uint32_t n = *count;
        // A failed read delivers nothing, as the library's binding of the BISS_ calls reports it.
        *count = 0;
        if (int f = act("ReadSlaveRegister " + std::to_string(protocol) + " " + std::to_string(slave) + " " +
                        std::to_string(address) + " " + std::to_string(n));
            f != 0) {
            return f;
        }
        if (s_->interfaceNumber == 0) {
            return 4;
        }
        if (slave > 7 || address > 127) {
            return slave > 7 ? 5 : 6;
        }
        std::vector<unsigned char> bytes;
        try {
            bytes =
                link_.readSlaveRegisters(static_cast<unsigned char>(slave),
                                         static_cast<unsigned char>(address), static_cast<unsigned char>(n));
        } catch (const biss::exception::RegisterAccessFailed&) {
            return kRegError;
        } catch (const std::exception&) {
            return kCommFailed;
        }
        if (bytes.empty()) {
            return kRegCommFailed;
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            values[i] = bytes[i];
        }
        *count = static_cast<std::uint32_t>(bytes.size());
        return bytes.size() == n ? 0 : kRegError;
    }
    int WriteSlaveRegister(int, std::uint32_t protocol, std::uint32_t slave, std::uint32_t address,
                           std::uint32_t* count, const std::uint32_t* values) override {
        std::string text = "WriteSlaveRegister " + std::to_string(protocol) + " " + std::to_string(slave) +
                           " " + std::to_string(address);
        for (std::uint32_t i = 0; i < *count; ++i) {
            // Appended piece by piece: GCC 12 takes the optimised " " + temporary for an
            // overlapping copy.
            text += ' ';
            text += std::to_string(values[i]);
        }
        if (int f = act(text); f != 0) {
            return f;
        }
        std::vector<unsigned char> bytes(values, values + *count);
        *count = 0;
        if (s_->interfaceNumber == 0) {
            return 4;
        }
        if (slave > 7 || address > 127) {
            return slave > 7 ? 5 : 6;
        }
        try {
            *count = link_.writeSlaveRegisters(static_cast<unsigned char>(slave),
                                               static_cast<unsigned char>(address), bytes);
        } catch (const biss::exception::RegisterAccessFailed&) {
            return kRegError;
        } catch (const std::exception&) {
            return kCommFailed;
        }
        return *count == bytes.size() ? 0 : kRegError;
    }
    int WriteMasterRegister(int, std::uint32_t address, std::uint32_t value) override {
        if (int f = act("WriteMasterRegister " + hex(address) + " " + std::to_string(value)); f != 0) {
            return f;
        }
        if (address != 0xEA && address != 0xEB) {
            s_->master.at(address) = value;
        }
        return 0;
    }
    int ReadMasterRegister(int, std::uint32_t address, std::uint32_t* value) override {
        if (int f = act("ReadMasterRegister " + hex(address)); f != 0) {
            return f;
        }
        *value = s_->master.at(address);
        return 0;
    }
    int GetInterfaceInfo(int, std::uint32_t id, char* text) override {
        if (int f = act("GetInterfaceInfo " + std::to_string(id)); f != 0) {
            return f;
        }
        std::snprintf(text, 100, "%s", id == 0 ? "RU4Z-0042" : "libusb 1.0.26");
        return 0;
    }
    int SaveMasterConfig(int, const char* fileName) override {
        return act(std::string("SaveMasterConfig ") + fileName);
    }

    /// Log entries that start with `prefix`.
    std::vector<std::string> calls(const std::string& prefix) const { return s_->calls(prefix); }

private:
    /// A selection logged as `call`: the adapter found is always the one of these tables.
    int select(const std::string& call, std::uint32_t number) {
        if (int f = act(call); f != 0) {
            s_->interfaceNumber = 0;
            return f;
        }
        s_->interfaceNumber = number;
        if (number != 0) {
            s_->com[0] = s_->master[0xEB];
            s_->com[1] = s_->master[0xEA];
            // The data channels and the registers per access of the adapter's master.
            s_->com[13] = number == 4 ? 3 : 8;
            s_->com[14] = number == 4 ? 8 : 64;
        }
        return 0;
    }

    struct Frame {
        std::array<std::uint32_t, 8> high{};
        std::array<std::uint32_t, 8> low{};
    };

    static std::string hex(std::uint32_t value) {
        char text[8];
        std::snprintf(text, sizeof text, "%02X", value);
        return text;
    }
    int act(const std::string& text) {
        s_->log.push_back(text);
        return s_->fault ? s_->fault(text) : 0;
    }
    // Data channel i holds the i-th slave sent: the highest id first.
    static void fill(const sim::biss::FrameResult& frame, std::uint32_t* high, std::uint32_t* low) {
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint64_t data = i < frame.slaves.size() ? frame.slaves[i].scd.data : 0;
            high[i] = static_cast<std::uint32_t>(data >> 32);
            low[i] = static_cast<std::uint32_t>(data);
        }
    }

    sim::biss::Bus& bus_;
    std::shared_ptr<Shared> s_;
    SimBusMaster master_;
    biss::ControlCommunicationEmulation link_;
    std::vector<Frame> buffer_;
    std::uint32_t asyncLeft_ = 0;
    std::uint32_t asyncSlave_ = 0;
    std::uint32_t asyncAddress_ = 0;
};

/// `log` without the length reads of data channels 3 to 7 ("GetFrameParam <channel> 0"): a
/// register-access set-up reads the lengths of the channels past its frame from the BiSS layer's
/// own frame table, to clear those a position set-up left carrying data. Neither the host nor the
/// adapter sees these reads, so a set-up may make more or fewer of them; a set-up's log is compared
/// without them, every other call in its place.
inline std::vector<std::string> withoutLaterChannelLengthReads(const std::vector<std::string>& log) {
    std::vector<std::string> kept;
    for (const std::string& entry : log) {
        unsigned channel = 0;
        unsigned id = 0;
        char end = 0;
        const bool lengthRead =
            std::sscanf(entry.c_str(), "GetFrameParam %u %u%c", &channel, &id, &end) == 2 && id == 0 &&
            channel >= 3 && channel <= 7;
        if (!lengthRead) {
            kept.push_back(entry);
        }
    }
    return kept;
}

}  // namespace test_support
