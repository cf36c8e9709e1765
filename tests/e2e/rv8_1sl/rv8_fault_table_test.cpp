// The RV8 library over each simulated adapter under one fault at a time (support/fault_table.h).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "rv8_api.h"
#include "sim/control.h"
#include "sim/control_rv8.h"
#include "support/fault_table_calls.h"
#include "support/library_calls_rv8.h"
#include "support/loaded_library.h"
#include "support/rv_family_stand.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Rv8Api;
using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;

// Passed below as a template argument, so it has to stay a function with linkage and cannot become
// a local lambda. E2E_LIBRARY is a macro that must be defined when this file is compiled.
Rv8Api& api() {
    return test_support::loadedOnce<Rv8Api>(E2E_LIBRARY);
}

class Rv8FaultTable : public test_support::RvFamilySelectedTest<test_support::kRv8Calls, api> {};

TEST_P(Rv8FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    // Both lambdas capture this, so they act on the running test's own fixture and are valid only
    // while it exists. The result codes are handed over as RV8 enumerators.
    fault_table::run(GetParam(),
                     fault_table::rvFamilyChip(
                         calls, h, [this] { return selectAdapter(); }, [this] { return lastErrorText(); },
                         eRV8_USB_ERROR, eRV8_COMM_FAILED, false));
}

// GoogleTest needs these suffixes to be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Adapters, Rv8FaultTable, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
