// An RV chip object on the stand-in BiSS layer over a simulated bus whose slaves are plain
// register files with 14-bit sensor words (12-bit position, error and warning bits) and CRC 0x43.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "library/rv_1sl/rv.h"
#include "sim/biss/bus.h"
#include "sim/biss/slave.h"
#include "support/bus_biss.h"
#include "support/fake_time_source.h"

namespace test_support {

/// A register-file slave with the few chip behaviours the procedures react to: registers that
/// keep their value when written, scripted answers of a register, and programming pulses (a
/// write of register 15 with bit 0 set) counted and answered in the status register.
class ScriptedRegisters : public sim::biss::Personality {
public:
    std::uint8_t readRegister(sim::biss::Slave& slave, std::uint8_t address) override {
        auto it = script.find(address);
        if (it != script.end() && !it->second.empty()) {
            const std::uint8_t v = it->second.front();
            it->second.erase(it->second.begin());
            return v;
        }
        return Personality::readRegister(slave, address);
    }
    void writeRegister(sim::biss::Slave& slave, std::uint8_t address, std::uint8_t value) override {
        if (address == 15 && (value & 1) != 0) {
            ++pulses;
            Personality::writeRegister(slave, 119, statusAfterPulse);
            value &= 0xFE;
        }
        if (stuck.count(address) == 0) {
            Personality::writeRegister(slave, address, value);
        }
    }

    std::map<std::uint8_t, std::vector<std::uint8_t>> script;
    std::set<std::uint8_t> stuck;
    std::uint8_t statusAfterPulse = 0x01;
    int pulses = 0;
};

class RvChipTest : public ::testing::Test {
public:
    RvChipTest() {
        attach(0);
        chip = std::make_unique<RVClass>(std::make_unique<BusBiss>(bus, link));
        chip->eOpen();
    }

    sim::biss::Slave& attach(std::uint8_t id) {
        sim::biss::Slave& s = bus.attach(id);
        auto personality = std::make_unique<ScriptedRegisters>();
        if (id == 0) {
            chip0 = personality.get();
        }
        s.setPersonality(std::move(personality));
        sim::biss::ScdFormat format;
        format.positionBits = 12;
        s.setScdFormat(format);
        return s;
    }
    /// Selects the interface with the master of that version and revision.
    RV_ErrorEnum select(std::uint32_t version = 0x84, std::uint32_t revision = 1,
                        RV_InterfaceEnum interfaceId = eRV_INTERFACE_RU4Z) {
        link->master[0xEB] = version;
        link->master[0xEA] = revision;
        return chip->eSetInterface(interfaceId, "");
    }
    std::uint8_t chipRegister(std::uint8_t address) { return bus.slave(0)->registers().read(address); }
    void setChipRegister(std::uint8_t address, std::uint8_t value) {
        bus.slave(0)->registers().write(address, value);
    }
    std::uint32_t image(std::uint32_t address) const {
        std::uint32_t value = 0;
        chip->data().eGetRamValue(address, &value);
        return value;
    }
    std::uint32_t param(RV_ParamEnum id) const { return chip->data().valueOf(id); }
    /// Fails every call whose log text starts with `prefix` with `status`, `times` times (−1: always).
    void failCalls(const std::string& prefix, int status, int times = 1) {
        link->failCalls(prefix, status, times);
    }
    std::vector<std::string> calls(const std::string& prefix = "") const { return link->calls(prefix); }

    FakeTimeSource time;
    ScriptedRegisters* chip0 = nullptr;
    sim::biss::Bus bus;
    std::shared_ptr<BusBiss::Shared> link = std::make_shared<BusBiss::Shared>();
    std::unique_ptr<RVClass> chip;
};

}  // namespace test_support
