// The GX29 library under one fault at a time (support/fault_table.h): over each simulated BiSS
// adapter, and over the simulated GX HID adapter, where every failed exchange gives 15.
#include <gtest/gtest.h>

#include <string>

#include "e2e/gx_family/gx_fault_tables.h"
#include "support/library_calls_gx29.h"

namespace {

namespace fault_table = test_support::fault_table;

class Gx29FaultTable : public test_gx::BissFaultTable<test_support::kGx29Calls> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BissFaultTable::SetUp());
        // The chip's parameters describe its position frame; a host reads them first.
        ASSERT_EQ(calls.readParams(h), 0) << lastText();
    }
};

TEST_P(Gx29FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(GetParam(), chip({fault_table::positionReadOf(calls, h)}, eGX29_USB_CONNECTION,
                                      eGX29_BISS_COMMUNICATION));
}

INSTANTIATE_TEST_SUITE_P(Adapters, Gx29FaultTable, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

class Gx29HidFaultTable : public test_gx::HidFaultTable<test_support::kGx29Calls> {};

TEST_F(Gx29HidFaultTable, EachFaultGivesFifteenAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(
        "HID", fault_table::Link::Hid,
        chip({fault_table::ownPositionReadOf(calls, h)}, eGX29_SPI_COMMUNICATION, eGX29_SPI_COMMUNICATION));
}

}  // namespace
