// A GX29 chip object on the stand-in BiSS layer over the simulated bus with a simulated GX29 chip
// at slave 0, and the register transfers it makes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "library/gx29_1sl/gx29.h"
#include "sim/biss/bus.h"
#include "sim/control_biss.h"
#include "sim/control_gx29.h"
#include "support/bus_biss.h"
#include "support/fake_time_source.h"

namespace test_support {

using Calls = std::vector<std::string>;

class GX29BusTest : public ::testing::Test {
protected:
    // The simulators keep their state outside this object, so both are reset before the chip is
    // attached. The member initialisers run before this body, so link already exists when the chip
    // object takes it.
    GX29BusTest() {
        sim_biss_reset();
        sim_gx_reset();
        gx = sim_gx29_attach_biss(0);
        chip = std::make_unique<GX29Class>(std::make_unique<BusBiss>(sim::biss::defaultBus(), link));
        chip->eOpen();
    }
    // The chip object goes first, while the simulated bus and chip it was opened on still stand;
    // the resets then clear both for the next test.
    ~GX29BusTest() override {
        chip.reset();
        sim_gx_reset();
        sim_biss_reset();
    }
    // Returns void because ASSERT_EQ needs it; a failure ends this method but not the test that
    // called it. The log is emptied last, so transfers() leaves out what the set-up sent.
    void select(bool bank = false) {
        ASSERT_EQ(chip->eSetInterface(kGx29Ru4z, ""), 0);
        ASSERT_EQ(chip->eSetConfig(kGx29ConfigBankAccess, bank ? 1 : 0), 0);
        ASSERT_EQ(chip->ulConfigBiss(gx::kLinkRegisters), 0);
        link->log.clear();
    }
    /// The register transfers logged since the last clear, "W reg value" and "R reg count".
    Calls transfers() const {
        Calls out;
        for (const std::string& entry : link->log) {
            unsigned protocol, slave, address, value;
            // An entry counts only when all four numbers were read, so other calls are passed
            // over.
            if (std::sscanf(entry.c_str(), "WriteSlaveRegister %u %u %u %u", &protocol, &slave, &address,
                            &value) == 4) {
                out.push_back("W " + hex(address) + " " + hex(value));
            } else if (std::sscanf(entry.c_str(), "ReadSlaveRegister %u %u %u %u", &protocol, &slave,
                                   &address, &value) == 4) {
                out.push_back("R " + hex(address) + " " + std::to_string(value));
            }
        }
        return out;
    }
    static std::string hex(unsigned v) {
        char text[16];
        std::snprintf(text, sizeof text, "%02X", v);
        return text;
    }
    // Asks the simulated chip directly, so it shows what arrived there and not the chip object's
    // image.
    std::uint16_t chipWord(std::uint16_t address) const {
        std::uint16_t value = 0;
        sim_gx_get_word(gx, address, &value);
        return value;
    }

    test_support::FakeTimeSource time;
    std::shared_ptr<BusBiss::Shared> link = std::make_shared<BusBiss::Shared>();
    std::unique_ptr<GX29Class> chip;
    int gx = -1;
};

}  // namespace test_support
