// The whole QZ3 stack on the simulated ZI3V adapter: engine, register channel and driver over the
// simulated bridge, QZ3 chip and BiSS bus, as the single-slave handle builds them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "adapter/biss/master/qz3/ftdi_mpsse_qz3_register_communication.h"
#include "adapter/biss/master/qz3/qz3.h"
#include "interface/usb/ftdi/ftdi_mpsse.h"
#include "sim/control.h"
#include "support/fake_time_source.h"

namespace qz3_test {

using Bytes = std::vector<std::uint8_t>;

/// The default simulated slave's single-cycle data: 24-bit position, nE, nW, CRC 0x43 inverted.
inline biss::DataChannel simulatedSlaveChannel() {
    biss::DataChannel c;
    c.setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0x3F);
    return c;
}

/// The host's clock for the whole stack: no real waiting, and every sleep of the driver lets the
/// same time pass for the simulated chip, as it does for a real one.
class HostClock : public test_support::FakeTimeSource {
public:
    void sleepFor(std::chrono::microseconds duration) override {
        FakeTimeSource::sleepFor(duration);
        sim_qz3_advance(std::chrono::duration<double>(duration).count());
    }
};

class Zi3v : public ::testing::Test {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_zi3v_reset();
        // Answers only after a send-immediate: every request of the stack must ask for them.
        sim_ftdi_set_strict_send_immediate(1);
        engine = std::make_unique<usb::FtdiMPSSE>();
        channel = std::make_unique<biss::master::FtdiMpsseQz3RegisterCommunication>(*engine);
        channel->init();
    }
    void TearDown() override {
        qz3.reset();
        channel.reset();
        engine.reset();
        sim_ftdi_reset();
        sim_biss_reset();
    }

    /// The driver with one data channel per listed slave id, started for the protocol.
    void start(const std::vector<unsigned>& slaves, biss::Protocol protocol = biss::Protocol::BISS_C) {
        for (unsigned id : slaves) {
            sim_biss_attach_slave(id);
        }
        qz3 = std::make_unique<biss::master::Qz3>(*channel);
        qz3->setBissBRegisterCommunicationClockDivisor(2);
        qz3->setProtocol(protocol);
        for (std::size_t i = 0; i < slaves.size() && i < 3; ++i) {
            qz3->addDataChannel(simulatedSlaveChannel());
        }
        qz3->initPhysicalDataChannel();
        qz3->initCommunication();
    }

    static std::vector<Bytes> writeLog() {
        std::vector<Bytes> out(sim_ftdi_write_log_count());
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i].resize(sim_ftdi_write_log_entry(i, nullptr, 0));
            sim_ftdi_write_log_entry(i, out[i].data(), out[i].size());
        }
        return out;
    }
    static Bytes stream() {
        Bytes all;
        for (const Bytes& w : writeLog()) {
            all.insert(all.end(), w.begin(), w.end());
        }
        return all;
    }
    static bool contains(const Bytes& haystack, const Bytes& needle) {
        return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
    }

    HostClock clock;
    std::unique_ptr<usb::FtdiMPSSE> engine;
    std::unique_ptr<biss::master::FtdiMpsseQz3RegisterCommunication> channel;
    std::unique_ptr<biss::master::Qz3> qz3;
};

}  // namespace qz3_test
