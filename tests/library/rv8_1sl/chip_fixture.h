// An RV8 chip object on the stand-in BiSS layer over the simulated bus with simulated RV8 chips.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/rv8_1sl/rv8.h"
#include "sim/biss/bus.h"
#include "sim/control_biss.h"
#include "sim/control_rv8.h"
#include "support/bus_biss.h"
#include "support/fake_time_source.h"

namespace test_support {

class Rv8ChipTest : public ::testing::Test {
protected:
    Rv8ChipTest() {
        sim_biss_reset();
        sim_rv8_attach(0);
        chip = std::make_unique<RV8>(std::make_unique<BusBiss>(sim::biss::defaultBus(), link));
        chip->eOpen();
    }
    ~Rv8ChipTest() override {
        chip.reset();
        sim_biss_reset();
    }

    /// Selects the interface and reads the chip's parameters (slave probe included).
    void select(RV8_InterfaceEnum interfaceId = eRV8_INTERFACE_RU4Z) {
        ASSERT_EQ(chip->eSetInterface(interfaceId, ""), eRV8_OK);
        ASSERT_EQ(chip->eReadParams(true), eRV8_OK);
    }
    /// A register of the simulated chip at a slave id.
    static std::uint8_t chipRegister(std::uint8_t address, unsigned id = 0) {
        std::uint8_t value = 0;
        sim_biss_get_register(id, address, &value);
        return value;
    }
    std::uint32_t image(std::uint32_t address) const {
        std::uint32_t value = 0;
        chip->data().eGetRamValue(address, &value);
        return value;
    }
    std::uint32_t param(RV8_ParamEnum id) const { return chip->valueOf(id); }
    std::uint32_t cfg(RV8_ConfigDataEnum id) const {
        std::uint32_t value = 0;
        chip->data().eGetCfgValue(id, &value);
        return value;
    }
    std::uint32_t internal(InternalValueEnum id) const {
        std::uint32_t value = 0;
        chip->data().eGetInternalValue(id, &value);
        return value;
    }
    /// Fails the calls whose log text starts with `prefix` with `status`: `times` of them, after
    /// `skip` such calls have passed.
    void failCalls(const std::string& prefix, int status, int times = 1, int skip = 0) {
        auto left = std::make_shared<int>(times);
        auto skipped = std::make_shared<int>(skip);
        link->fault = [prefix, status, left, skipped](const std::string& call) {
            if (*left != 0 && call.rfind(prefix, 0) == 0) {
                if (*skipped > 0) {
                    --*skipped;
                    return 0;
                }
                --*left;
                return status;
            }
            return 0;
        };
    }
    std::vector<std::string> calls(const std::string& prefix = "") const {
        std::vector<std::string> out;
        for (const std::string& entry : link->log) {
            if (entry.rfind(prefix, 0) == 0) {
                out.push_back(entry);
            }
        }
        return out;
    }
    void clearLog() { link->log.clear(); }

    FakeTimeSource time;
    std::shared_ptr<BusBiss::Shared> link = std::make_shared<BusBiss::Shared>();
    std::unique_ptr<RV8> chip;
};

}  // namespace test_support
