// The GX29 library under one fault at a time (support/fault_table.h): over each simulated BiSS
// adapter, and over the simulated GX HID adapter, where every failed exchange gives 15.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "sim/control.h"
#include "sim/control_gx.h"
#include "sim/control_gx29.h"
#include "support/fault_table_calls.h"
#include "support/library_calls_gx29.h"
#include "support/sim_adapters.h"

namespace {

using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;
namespace sim_adapters = test_support::sim_adapters;

/// A GX29 handle with the chip's revision in use, on the adapter `select` picks
/// (fault_table_calls.h).
class Gx29Handle : protected fault_table::CallsHandle {
protected:
    Gx29Handle() : CallsHandle(test_support::kGx29Calls) {}
    /// The reads every table tries, then the adapter's own position read.
    fault_table::Chip chip(fault_table::Export position, int usbLinkCode, int chipAnswersCode) const {
        return CallsHandle::chip({fault_table::readVersionOf(calls, h), fault_table::readRegisterOf(calls, h),
                                  fault_table::readStatusAndFaultsOf(calls, h), std::move(position)},
                                 usbLinkCode, chipAnswersCode);
    }
};

class Gx29FaultTable : public ::testing::TestWithParam<SimAdapter>, protected Gx29Handle {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        // The library's sleeps between its transfers pass for the ZI3V's master as for a real one.
        test_support::prepareForLoadedLibrary(GetParam());
        ASSERT_GE(calls.attachChip(0), 0);
        open([this] { return calls.select(h, GetParam()); });
        // The chip's parameters describe its position frame; a host reads them first.
        ASSERT_EQ(calls.readParams(h), 0) << lastText();
    }
    void TearDown() override {
        close();
        sim_gx_reset();
        sim_biss_reset();
    }
};

TEST_P(Gx29FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(GetParam(), chip(fault_table::positionReadOf(calls, h), eGX29_USB_CONNECTION,
                                      eGX29_BISS_COMMUNICATION));
}

INSTANTIATE_TEST_SUITE_P(Adapters, Gx29FaultTable, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

class Gx29HidFaultTable : public ::testing::Test, protected Gx29Handle {
protected:
    void SetUp() override {
        sim_gx_reset();
        sim_adapters::prepareHid();
        ASSERT_GE(calls.attachHidChip(sim_adapters::hidAdapter, 0), 0);
        open([this] { return calls.selectOwn(h); });
    }
    void TearDown() override {
        close();
        sim_gx_reset();
        sim_hid_reset();
    }
};

TEST_F(Gx29HidFaultTable, EachFaultGivesFifteenAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(
        "HID", fault_table::Link::Hid,
        chip(fault_table::ownPositionReadOf(calls, h), eGX29_SPI_COMMUNICATION, eGX29_SPI_COMMUNICATION));
}

}  // namespace
