// The GX39 library under one fault at a time (support/fault_table.h): over the simulated RU4Z and
// VO5Z, and over the simulated GX HID adapter, where every failed exchange gives 15.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/control.h"
#include "sim/control_gx.h"
#include "sim/control_gx39.h"
#include "support/fault_table_calls.h"
#include "support/library_calls_gx39.h"
#include "support/sim_adapters.h"

namespace {

using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;
namespace sim_adapters = test_support::sim_adapters;

/// A GX39 handle with the chip's revision in use, on the adapter `select` picks
/// (fault_table_calls.h).
class Gx39Handle : protected fault_table::CallsHandle {
protected:
    Gx39Handle() : CallsHandle(test_support::kGx39Calls) {}
    /// The reads every table tries, then those of the adapter's own.
    fault_table::Chip chip(const std::vector<fault_table::Export>& more, int usbLinkCode,
                           int chipAnswersCode) const {
        std::vector<fault_table::Export> exports{fault_table::readVersionOf(calls, h),
                                                 fault_table::readRegisterOf(calls, h),
                                                 fault_table::readStatusAndFaultsOf(calls, h)};
        exports.insert(exports.end(), more.begin(), more.end());
        return CallsHandle::chip(std::move(exports), usbLinkCode, chipAnswersCode);
    }
};

class Gx39FaultTable : public ::testing::TestWithParam<SimAdapter>, protected Gx39Handle {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        test_support::prepareForLoadedLibrary(GetParam());
        ASSERT_GE(calls.attachChip(0), 0);
        open([this] { return calls.select(h, GetParam()); });
    }
    void TearDown() override {
        close();
        sim_gx_reset();
        sim_biss_reset();
    }
};

TEST_P(Gx39FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(GetParam(), chip({}, eGX39_USB_CONNECTION, eGX39_BISS_COMMUNICATION));
}

INSTANTIATE_TEST_SUITE_P(Adapters, Gx39FaultTable,
                         ::testing::Values(test_support::kRu4z, test_support::kVo5z),
                         [](const auto& info) { return std::string(info.param.name); });

class Gx39HidFaultTable : public ::testing::Test, protected Gx39Handle {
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

TEST_F(Gx39HidFaultTable, EachFaultGivesFifteenAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(
        "HID", fault_table::Link::Hid,
        chip({fault_table::ownPositionReadOf(calls, h)}, eGX39_SPI_COMMUNICATION, eGX39_SPI_COMMUNICATION));
}

}  // namespace
