// An engine on the simulated bridge with the SPI master and one slave on pin 3 (select low
// while selected), a loop-back device behind it, and a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "interface/usb/ftdi/ftdi_mpsse.h"
#include "interface/usb/ftdi/ftdi_mpsse_pin.h"
#include "interface/usb/ftdi/ftdi_mpsse_spi_mode.h"
#include "interface/usb/ftdi/ftdi_mpsse_spi_mode_slave.h"
#include "interface/usb/ftdi/sim_helpers.h"
#include "support/fake_time_source.h"

namespace ftdi_test {

class SpiBus : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ftdi_reset();
        sim_ftdi_set_strict_send_immediate(1);
        sim_ftdi_attach_loopback(3, 1);
        engine = std::make_unique<usb::FtdiMPSSE>();
        master = std::make_unique<usb::FtdiMPSSESpiMode>(*engine);
        selectPin = std::make_unique<usb::FtdiMPSSEPin>(*engine, 3);
        selectPin->configAsOutput(true);
        selectPin->set(true);
        slave = master->addSlave(*selectPin);
        slave->setSlaveSelectInverted(true);
        sim_ftdi_clear_counters();
    }
    void TearDown() override {
        master.reset();
        selectPin.reset();
        engine.reset();
        sim_ftdi_reset();
    }

    test_support::FakeTimeSource time;
    std::unique_ptr<usb::FtdiMPSSE> engine;
    std::unique_ptr<usb::FtdiMPSSESpiMode> master;
    std::unique_ptr<usb::FtdiMPSSEPin> selectPin;
    usb::FtdiMPSSESpiModeSlave* slave = nullptr;
};

/// The select and deselect commands of the fixture's bus (clock, data out and select outputs).
inline const Bytes kSelect{0x80, 0x00, 0x0B};
inline const Bytes kDeselect{0x80, 0x08, 0x0B};

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

/// A pause of `clocks` bus clocks as the paced transfers queue it.
inline Bytes pauseCommands(unsigned clocks, std::uint8_t byteOpcode = 0x11, std::uint8_t bitOpcode = 0x13) {
    Bytes out;
    if (clocks / 8 != 0) {
        const unsigned n = clocks / 8;
        // Sized once, then the header filled in: growing a three-byte list by resize makes
        // GCC 12's optimiser see a copy past its end that is never made.
        out.assign(3 + n, 0x00);
        out[0] = byteOpcode;
        out[1] = static_cast<std::uint8_t>((n - 1) & 0xFF);
        out[2] = static_cast<std::uint8_t>((n - 1) >> 8);
    }
    if (clocks % 8 != 0) {
        out.insert(out.end(), {bitOpcode, static_cast<std::uint8_t>(clocks % 8 - 1), 0x00});
    }
    return out;
}

}  // namespace ftdi_test
