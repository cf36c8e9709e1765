// The RV library over each simulated adapter under one fault at a time (support/fault_table.h).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "rv_api.h"
#include "sim/control.h"
#include "sim/control_rv.h"
#include "support/fault_table_calls.h"
#include "support/library_calls_rv.h"
#include "support/loaded_library.h"
#include "support/rv_family_stand.h"
#include "support/sim_adapters.h"

namespace {

using test_support::RvApi;
using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;

// The build supplies the path as E2E_LIBRARY. The function itself is a template argument of the
// fixture below, which calls it to reach the exports.
RvApi& api() {
    return test_support::loadedOnce<RvApi>(E2E_LIBRARY);
}

class RvFaultTable : public test_support::RvFamilySelectedTest<test_support::kRvCalls, api> {};

// The shared table does the work. The two lambdas let it select the adapter and fetch the error
// text through this fixture, and the codes passed are the RV library's own for USB and
// communication failures.
TEST_P(RvFaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(GetParam(),
                     fault_table::rvFamilyChip(
                         calls, h, [this] { return selectAdapter(); }, [this] { return lastErrorText(); },
                         eRV_USB_ERROR, eRV_COMM_FAILED, false));
}

// One test for each simulated adapter, named after it.
INSTANTIATE_TEST_SUITE_P(Adapters, RvFaultTable, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
