// A QZ4 master on a simulated QZ4 chip and the simulated BiSS bus, without USB in between.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "adapter/biss/master/qz4/chip_controller.h"
#include "adapter/biss/master/qz4/qz4.h"
#include "sim/biss/bus.h"
#include "support/fake_time_source.h"

namespace test_support {

template <typename Master = biss::master::Qz4>
class Qz4Fixture : public ::testing::Test {
protected:
    Qz4Fixture() {
        // Every poll moves time on by 1 ms: a 100 ms wait ends after about 100 reads.
        time.setTick(std::chrono::milliseconds(1));
        bus.reset();
        bus.attach(0);
    }
    ~Qz4Fixture() override { bus.reset(); }

    void SetUp() override {
        master = std::make_unique<Master>(&controller);
        controller.clearCalls();
    }

    /// A channel of `bits` data bits with a CRC polynomial and post-XOR (0xFFFF: inverted).
    static biss::DataChannel channel(unsigned bits, std::uint32_t polynomial = 0,
                                     std::uint16_t postXor = 0xFFFF) {
        biss::DataChannel c;
        c.setDataLength(bits).setCrcPolynomial(polynomial).setCrcPostXor(postXor);
        return c;
    }
    /// The 26-bit channel of the default simulated slave: 24-bit position, nE, nW, CRC 0x43 inverted.
    void useSlaveChannel() {
        master->getDataChannels().push_back(channel(26, 0x43));
        master->initPhysicalDataChannel();
        controller.clearCalls();
    }

    FakeTimeSource time;
    sim::biss::Bus& bus = sim::biss::defaultBus();
    sim::usb::Qz4Model chip;
    ChipController controller{chip};
    std::unique_ptr<Master> master;
};

/// Runs the action and checks that it throws E with exactly this text.
template <typename E>
void expectThrowWithText(const std::function<void()>& action, const std::string& text) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other exception: " << e.what() << ", expected: " << text;
    }
}

}  // namespace test_support
