// The RV16 library over each simulated adapter under one fault at a time (support/fault_table.h).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "rv16_api.h"
#include "sim/control.h"
#include "support/fault_table_calls.h"
#include "support/library_calls_rv16.h"
#include "support/loaded_library.h"
#include "support/rv_family_stand.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Rv16Api;
using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;

// Handed to the fixture below as a template argument, so the fixture reaches the library through
// this function and not through an object passed to it.
Rv16Api& api() {
    return test_support::loadedOnce<Rv16Api>(E2E_LIBRARY);
}

class Rv16FaultTable : public test_support::RvFamilySelectedTest<test_support::kRv16Calls, api> {};

// The table is shared code, so this library's own result codes go in as arguments. Selection and
// error text go in as lambdas that capture the fixture and are valid only while this test runs.
TEST_P(Rv16FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(GetParam(),
                     fault_table::rvFamilyChip(
                         calls, h, [this] { return selectAdapter(); }, [this] { return lastErrorText(); },
                         eRV16_USB_ERROR, eRV16_COMM_FAILED, true));
}

INSTANTIATE_TEST_SUITE_P(Adapters, Rv16FaultTable, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
