// The GX39 library under one fault at a time (support/fault_table.h): over the simulated RU4Z and
// VO5Z, and over the simulated GX HID adapter, where every failed exchange gives 15.
#include <gtest/gtest.h>

#include <string>

#include "e2e/gx_family/gx_fault_tables.h"
#include "support/library_calls_gx39.h"

namespace {

namespace fault_table = test_support::fault_table;

class Gx39FaultTable : public test_gx::BissFaultTable<test_support::kGx39Calls> {};

TEST_P(Gx39FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(GetParam(), chip({}, eGX39_USB_CONNECTION, eGX39_BISS_COMMUNICATION));
}

INSTANTIATE_TEST_SUITE_P(Adapters, Gx39FaultTable,
                         ::testing::Values(test_support::kRu4z, test_support::kVo5z),
                         [](const auto& info) { return std::string(info.param.name); });

class Gx39HidFaultTable : public test_gx::HidFaultTable<test_support::kGx39Calls> {};

TEST_F(Gx39HidFaultTable, EachFaultGivesFifteenAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(
        "HID", fault_table::Link::Hid,
        chip({fault_table::ownPositionReadOf(calls, h)}, eGX39_SPI_COMMUNICATION, eGX39_SPI_COMMUNICATION));
}

}  // namespace
