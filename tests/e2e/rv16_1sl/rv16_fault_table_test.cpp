// The RV16 library over each simulated adapter under one fault at a time (support/fault_table.h).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "rv16_api.h"
#include "sim/control.h"
#include "support/fault_table.h"
#include "support/library_calls_rv16.h"
#include "support/loaded_library.h"
#include "support/rv_family_stand.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Rv16Api;
using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;

Rv16Api& api() {
    return test_support::loadedOnce<Rv16Api>(E2E_LIBRARY);
}

class Rv16FaultTable : public test_support::RvFamilySelectedTest<test_support::kRv16Calls, api> {
protected:
    RV16_InterfaceEnum interfaceId() const { return test_support::rv16Interface(GetParam()); }
    std::string lastText() const { return lastErrorText(); }
};

TEST_P(Rv16FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::Chip chip{{{"ReadParams", [this] { return rv.RV16_ReadParams(h); }},
                            {"ReadRegister",
                             [this] {
                                 std::uint32_t count = 4;
                                 std::array<std::uint32_t, 4> values{};
                                 return rv.RV16_ReadRegister(h, 0, &count, values.data());
                             }},
                            {"ReadSens",
                             [this] {
                                 std::array<std::uint32_t, RV16_MAX_SLAVES> positions{}, errors{}, warnings{};
                                 std::uint32_t status = 0, ports = 0, gain = 0;
                                 return rv.RV16_ReadSens(h, positions.data(), errors.data(), warnings.data(),
                                                         &status, &ports, &gain);
                             },
                             true}},
                           [this] { return rv.RV16_SetInterface(h, interfaceId(), ""); },
                           [this] { return lastText(); },
                           eRV16_USB_ERROR,
                           eRV16_COMM_FAILED};
    fault_table::run(GetParam(), chip);
}

INSTANTIATE_TEST_SUITE_P(Adapters, Rv16FaultTable, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
