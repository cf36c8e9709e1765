// A simulated NL chip with external multiturn stages behind its multiturn interface, where a test
// puts it: on the FTDI bridge's SPI bus, or at a slave position of a simulated BiSS adapter's line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "sim/control.h"
#include "sim/control_nl.h"
#include "support/sim_adapters.h"

namespace test_nl {

/// Chip settings: two stages of 8 data bits, 2 low bits and 1 extra bit; the frames' multiturn
/// fields are 16 bits long.
inline const std::map<unsigned, std::uint64_t> kTwoStages = {{18, 16}, {19, 2}, {21, 1},  {23, 1}, {29, 0},
                                                             {31, 1},  {32, 0}, {76, 16}, {88, 16}};

/// Gives a chip the two-stage settings.
inline void setTwoStages(unsigned chip) {
    for (const auto& [p, value] : kTwoStages) {
        EXPECT_EQ(sim_nl_set_param(chip, p, value), 0) << p;
    }
}

/// A chip with the two-stage settings on the SPI bus (adapter null) or at `slave` on the line of
/// `adapter`, put on the desk for a loaded library; its number for the simulator's controls.
inline unsigned attachTwoStageChip(const test_support::SimAdapter* adapter, unsigned slave) {
    sim_biss_reset();
    unsigned chip = slave;
    if (adapter == nullptr) {
        sim_ftdi_reset();
        sim_zi3v_reset();
        EXPECT_EQ(sim_nl_attach_spi(), 0);
        chip = SIM_NL_SPI;
    } else {
        test_support::prepareForLoadedLibrary(*adapter);
        EXPECT_EQ(sim_nl_attach(slave), 0);
    }
    setTwoStages(chip);
    return chip;
}

}  // namespace test_nl
