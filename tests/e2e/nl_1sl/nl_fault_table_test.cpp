// The NL library under one fault at a time (support/fault_table.h): over each simulated BiSS
// adapter with an NL chip as slave 0, and over the direct SPI cable on the FTDI bridge with the
// chip on the bridge's SPI bus.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "sim/control.h"
#include "support/fault_table_calls.h"
#include "support/library_calls_nl.h"
#include "support/sim_adapters.h"

namespace {

using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;

/// An open handle and the reads tried under each fault (fault_table_calls.h).
class NlFaultTable : protected fault_table::CallsHandle {
protected:
    NlFaultTable() : CallsHandle(test_support::kNlCalls) {}
    fault_table::Chip chip(int chipAnswersCode) const {
        return CallsHandle::chip(
            {fault_table::readRegisterOf(calls, h), fault_table::positionReadOf(calls, h, true),
             fault_table::readParamsOf(calls, h)},
            eNL_USB_ERROR, chipAnswersCode);
    }
};

class NlFaultTableOverBiss : public NlFaultTable, public ::testing::TestWithParam<SimAdapter> {
protected:
    void SetUp() override {
        sim_biss_reset();
        test_support::prepareForLoadedLibrary(GetParam());
        ASSERT_EQ(sim_nl_attach(0), 0);
        open([this] {
            const int selected = calls.select(h, GetParam());
            std::uint32_t found = 0;
            return selected != 0 ? selected : calls.countLine(h, &found);
        });
    }
    void TearDown() override {
        close();
        sim_biss_reset();
    }
};

TEST_P(NlFaultTableOverBiss, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(GetParam(), chip(eNL_BISS_COMM_FAILED));
}

INSTANTIATE_TEST_SUITE_P(Adapters, NlFaultTableOverBiss, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

class NlFaultTableOverSpi : public NlFaultTable, public ::testing::Test {
protected:
    void SetUp() override {
        sim_ftdi_reset();
        ASSERT_EQ(sim_nl_attach_spi(), 0);
        open([this] { return calls.selectOwn(h); });
        ASSERT_EQ(calls.readParams(h), 0) << lastText();  // the sensor frame's layout
    }
    void TearDown() override {
        close();
        sim_zi3v_reset();
    }
};

// On the SPI cable the bridge clocks the chip's answer in itself: answers that do not come are a
// failure of the USB link (8), like every other bridge fault.
TEST_F(NlFaultTableOverSpi, EachBridgeFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run("SPI", fault_table::Link::BridgeSpi, chip(eNL_USB_ERROR));
}

// A host that slowed the SPI clock down keeps it through every recovery: after each fault the
// bridge is set up again with the divisor and the port time-outs in force, not with those of the
// first open (divisor 23, 8000 ms).
TEST_F(NlFaultTableOverSpi, AtANonDefaultDivisorEachRecoveryKeepsTheClockAndTheTimeOuts) {
    static constexpr std::uint32_t kDivisor = 100;
    // trunc(15 × 571 × 1.2) ms, with 571 = trunc(32 × 101 / 6 + 32.5).
    static constexpr std::uint32_t kTimeoutMs = 10278;
    ASSERT_EQ(calls.setConfig(h, eNL_SPI_DIVISOR, kDivisor), 0) << lastText();
    fault_table::Chip table = chip(eNL_USB_ERROR);
    table.works = [](int code) {
        sim_ftdi_state state{};
        sim_ftdi_get_state(&state);
        EXPECT_EQ(state.clock_divisor, kDivisor);
        EXPECT_EQ(state.read_timeout_ms, kTimeoutMs);
        EXPECT_EQ(state.write_timeout_ms, kTimeoutMs);
        return code == 0 && state.clock_divisor == kDivisor && state.read_timeout_ms == kTimeoutMs &&
               state.write_timeout_ms == kTimeoutMs;
    };
    fault_table::run("SPI/100", fault_table::Link::BridgeSpi, table);
}

}  // namespace
