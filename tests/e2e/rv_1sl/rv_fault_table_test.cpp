// The RV library over each simulated adapter under one fault at a time (support/fault_table.h).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "rv_api.h"
#include "sim/control.h"
#include "sim/control_rv.h"
#include "support/fault_table.h"
#include "support/sim_adapters.h"

namespace {

using test_support::RvApi;
using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;

RvApi& api() {
    static RvApi loaded(E2E_LIBRARY);
    return loaded;
}

class RvFaultTable : public ::testing::TestWithParam<SimAdapter> {
protected:
    void SetUp() override {
        sim_biss_reset();
        GetParam().prepare();
        if (GetParam().prepare == test_support::kZi3v.prepare) {
            GetParam().setIdentity(0x84, 0x00);  // no memory banks to clear at every set-up
        }
        ASSERT_EQ(sim_rv_attach(0), 0);
        ASSERT_EQ(rv.RV_Open(&h), 0);
        ASSERT_EQ(select(), 0) << lastText();
        ASSERT_TRUE(works(rv.RV_ReadParams(h))) << lastText();
    }
    void TearDown() override {
        EXPECT_EQ(rv.RV_Close(h), 0);
        sim_biss_reset();
    }
    int select() {
        return rv.RV_SetInterface(h, static_cast<RV_InterfaceEnum>(GetParam().interfaceNumber), "");
    }
    std::string lastText() {
        RV_ErrorEnum code{};
        RV_ErrorTypeEnum type{};
        char text[RV_ERROR_TEXT_SIZE] = {};
        rv.RV_GetLastError(h, &code, &type, text);
        return text;
    }

    /// A parameter read may also end with the notice that corrected registers were found.
    static bool works(int code) { return code == 0 || code == eRV_CORRECTED_REGISTERS; }

    RvApi& rv = api();
    int h = 0;
};

TEST_P(RvFaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::Chip chip{{{"ReadParams", [this] { return rv.RV_ReadParams(h); }},
                            {"ReadRegister",
                             [this] {
                                 std::uint32_t count = 4;
                                 std::array<std::uint32_t, 4> values{};
                                 return rv.RV_ReadRegister(h, 0, &count, values.data());
                             }},
                            {"ReadSens",
                             [this] {
                                 std::uint32_t position = 0, status = 0;
                                 return rv.RV_ReadSens(h, &position, &status);
                             }}},
                           [this] { return select(); },
                           [this] { return lastText(); },
                           eRV_USB_ERROR,
                           eRV_COMM_FAILED,
                           works};
    fault_table::run(GetParam(), chip);
}

INSTANTIATE_TEST_SUITE_P(Adapters, RvFaultTable, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
