// The fault tables (support/fault_table.h) of a GX library, on its calls (support/library_calls.h,
// support/fault_table_calls.h): a handle with the chip's revision in use over a simulated BiSS
// adapter (the test's parameter) or over the simulated GX HID adapter, with one chip on it.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sim/control.h"
#include "sim/control_gx.h"
#include "support/fault_table_calls.h"
#include "support/sim_adapters.h"

namespace test_gx {

/// A handle of the GX library `Calls`, on the adapter `open` selects.
template <const test_support::LibraryCalls& Calls>
class FaultTableHandle : protected test_support::fault_table::CallsHandle {
protected:
    FaultTableHandle() : CallsHandle(Calls) {}
    /// The reads every table tries, then `more`: those of the adapter's own.
    test_support::fault_table::Chip chip(std::vector<test_support::fault_table::Export> more, int usbLinkCode,
                                         int chipAnswersCode) const {
        namespace fault_table = test_support::fault_table;
        std::vector<fault_table::Export> exports{fault_table::readVersionOf(calls, h),
                                                 fault_table::readRegisterOf(calls, h),
                                                 fault_table::readStatusAndFaultsOf(calls, h)};
        exports.insert(exports.end(), std::make_move_iterator(more.begin()),
                       std::make_move_iterator(more.end()));
        return CallsHandle::chip(std::move(exports), usbLinkCode, chipAnswersCode);
    }
};

/// The handle over the simulated BiSS adapter of the test's parameter, a chip at slave 0.
template <const test_support::LibraryCalls& Calls>
class BissFaultTable : public ::testing::TestWithParam<test_support::SimAdapter>,
                       protected FaultTableHandle<Calls> {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        // The library's sleeps between its transfers pass for the ZI3V's master as for a real one.
        test_support::prepareForLoadedLibrary(this->GetParam());
        ASSERT_GE(this->calls.attachChip(0), 0);
        this->open([this] { return this->calls.select(this->h, this->GetParam()); });
    }
    void TearDown() override {
        this->close();
        sim_gx_reset();
        sim_biss_reset();
    }
};

/// The handle over the simulated GX HID adapter, a chip behind its first channel.
template <const test_support::LibraryCalls& Calls>
class HidFaultTable : public ::testing::Test, protected FaultTableHandle<Calls> {
protected:
    void SetUp() override {
        sim_gx_reset();
        test_support::sim_adapters::prepareHid();
        ASSERT_GE(this->calls.attachHidChip(test_support::sim_adapters::hidAdapter, 0), 0);
        this->open([this] { return this->calls.selectOwn(this->h); });
    }
    void TearDown() override {
        this->close();
        sim_gx_reset();
        sim_hid_reset();
    }
};

}  // namespace test_gx
