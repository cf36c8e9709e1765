// A simulated RV-family chip at slave id 0 of a bus of its own, reached through the
// control-communication emulation as a master would reach it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interface/biss/controlCommunication/control_communication_emulation.h"
#include "sim/biss/bus.h"
#include "sim/biss/personalities/rv_family/rv_family_chip.h"
#include "support/sim_bus_master.h"

namespace test_support {

template <class Chip>
class RvChipLinkTest : public ::testing::Test {
protected:
    /// The single-cycle data of the next frame.
    sim::biss::ScdWord sensorWord() { return bus.frame(false).slaves.at(0).scd; }
    void write(std::uint8_t address, std::vector<std::uint8_t> bytes) {
        ASSERT_EQ(link.writeSlaveRegisters(0, address, bytes), bytes.size());
    }
    std::vector<std::uint8_t> read(std::uint8_t address, std::uint8_t count) {
        return link.readSlaveRegisters(0, address, count);
    }
    std::uint8_t read1(std::uint8_t address) { return read(address, 1).at(0); }
    /// Fires one zap pulse.
    void pulse() { write(15, {0x01}); }

    sim::biss::Bus bus;
    Chip& chip = sim::biss::attachRvChip<Chip>(bus, 0);
    sim::biss::Slave& slave = *bus.slave(0);
    SimBusMaster master{bus};
    biss::ControlCommunicationEmulation link{&master};
};

}  // namespace test_support
