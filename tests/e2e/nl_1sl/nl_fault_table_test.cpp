// The NL library under one fault at a time (support/fault_table.h): over each simulated BiSS
// adapter with an NL chip as slave 0, and over the direct SPI cable on the FTDI bridge with the
// chip on the bridge's SPI bus.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "e2e/nl_1sl/nl_api.h"
#include "sim/control.h"
#include "support/fault_table.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;

using Api = test_support::NlApi;

Api& api() {
    return test_support::loadedOnce<Api>(E2E_LIBRARY);
}

/// An open handle and the exports tried under each fault.
class NlFaultTable {
protected:
    void open(std::function<int()> selectInterface) {
        select_ = std::move(selectInterface);
        ASSERT_EQ(api().NL_Open(&h), 0);
        ASSERT_EQ(select_(), 0) << lastText();
    }
    void close() { EXPECT_EQ(api().NL_Close(h), 0); }
    std::string lastText() const {
        int32_t code = 0;
        int32_t type = 0;
        char text[NL_ERROR_TEXT_SIZE] = {};
        api().NL_GetLastError(h, &code, &type, text);
        return text;
    }
    fault_table::Chip chip(int chipAnswersCode) const {
        return {{{"ReadRegister",
                  [this] {
                      std::uint32_t count = 4;
                      std::array<std::uint32_t, 4> values{};
                      return api().NL_ReadRegister(h, 0, &count, values.data());
                  }},
                 {"ReadSens",
                  [this] {
                      std::array<std::uint32_t, NL_SENSOR_WORDS> record{};
                      return api().NL_ReadSens(h, record.data());
                  },
                  true},
                 {"ReadParams", [this] { return api().NL_ReadParams(h); }}},
                [this] { return select_(); },
                [this] { return lastText(); },
                eNL_USB_ERROR,
                chipAnswersCode};
    }

    int32_t h = 0;
    std::function<int()> select_;
};

class NlFaultTableOverBiss : public NlFaultTable, public ::testing::TestWithParam<SimAdapter> {
protected:
    void SetUp() override {
        sim_biss_reset();
        test_support::prepareForLoadedLibrary(GetParam());
        ASSERT_EQ(sim_nl_attach(0), 0);
        open([this] {
            const int selected =
                api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(GetParam().interfaceNumber - 2));
            std::uint8_t mask = 0;
            return selected != 0 ? selected : api().NL_DetectBissConfiguration(h, &mask);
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
        open([this] { return api().NL_SetInterface(h, eNL_INTERFACE_SPI); });
        ASSERT_EQ(api().NL_ReadParams(h), 0) << lastText();  // the sensor frame's layout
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
    ASSERT_EQ(api().NL_SetConfig(h, eNL_SPI_DIVISOR, kDivisor), 0) << lastText();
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
