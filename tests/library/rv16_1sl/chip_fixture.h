// A chip object on the stand-in BiSS layer over a simulated bus with RV16 chips.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "library/rv16_1sl/rv16.h"
#include "sim/biss/bus.h"
#include "sim/biss/personalities/rv16/rv16_chip.h"
#include "support/bus_biss.h"
#include "support/fake_time_source.h"

namespace test_support {

class ChipTest : public ::testing::Test {
protected:
    ChipTest() {
        chip = std::make_unique<RV16>(std::make_unique<BusBiss>(bus, link));
        chip->eOpen();
    }

    /// Selects the interface and reads the chip's parameters (slave detection included).
    void select(RV16_InterfaceEnum interfaceId = eRV16_INTERFACE_RU4Z) {
        ASSERT_EQ(chip->eSetInterface(interfaceId, ""), eRV16_OK);
        ASSERT_EQ(chip->eReadParams(true), eRV16_OK);
    }
    /// A register of the simulated chip at slave id 0.
    std::uint8_t chipRegister(std::uint8_t address) { return bus.slave(0)->registers().read(address); }
    void setChipRegister(std::uint8_t address, std::uint8_t value) {
        bus.slave(0)->registers().write(address, value);
    }
    std::uint32_t image(std::uint32_t address) {
        std::uint32_t value = 0;
        chip->data().eGetRamValue(address, &value);
        return value;
    }
    std::uint32_t cfg(RV16_ConfigDataEnum id) {
        std::uint32_t value = 0;
        chip->data().eGetCfgValue(id, &value);
        return value;
    }
    /// Fails every call whose log text starts with `prefix` with `status`, `times` times.
    void failCalls(const std::string& prefix, int status, int times = 1) {
        link->failCalls(prefix, status, times);
    }
    std::vector<std::string> calls(const std::string& prefix) const { return link->calls(prefix); }

    FakeTimeSource time;
    sim::biss::Bus bus;
    sim::biss::Rv16Chip& sim0 = sim::biss::attachRv16(bus, 0);
    std::shared_ptr<BusBiss::Shared> link = std::make_shared<BusBiss::Shared>();
    std::unique_ptr<RV16> chip;
};

}  // namespace test_support
