// The GX39 library over the simulated RU4Z and VO5Z under one fault at a time
// (support/fault_table.h).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "e2e/gx39_1sl/gx39_api.h"
#include "sim/control.h"
#include "sim/control_gx.h"
#include "sim/control_gx39.h"
#include "support/fault_table.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Gx39Api;
using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;

Gx39Api& api() {
    static Gx39Api loaded(GX39_LIBRARY);
    return loaded;
}

class Gx39FaultTable : public ::testing::TestWithParam<SimAdapter> {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        GetParam().prepare();
        ASSERT_GE(sim_gx39_attach_biss(0), 0);
        ASSERT_EQ(gx.GX39_Open(&h), 0);
        ASSERT_EQ(select(), 0) << lastText();
        ASSERT_EQ(gx.GX39_UseRevision(h, 0x1031), 0) << lastText();
    }
    void TearDown() override {
        EXPECT_EQ(gx.GX39_Close(h), 0);
        sim_gx_reset();
        sim_biss_reset();
    }
    int select() { return gx.GX39_SetInterface(h, GetParam().interfaceNumber - 3, ""); }
    std::string lastText() {
        int code = 0;
        int type = 0;
        char text[GX39_ERROR_TEXT_SIZE] = {};
        gx.GX39_GetLastError(h, &code, &type, text);
        return text;
    }

    Gx39Api& gx = api();
    int h = 0;
};

TEST_P(Gx39FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::Chip chip{{{"ReadVersion", [this] { return gx.GX39_ReadVersion(h); }},
                            {"ReadRegister",
                             [this] {
                                 const unsigned count = 4;
                                 std::array<int, 4> values{};
                                 return gx.GX39_ReadRegister(h, 0, &count, values.data());
                             }},
                            {"ReadStatusAndFaults", [this] { return gx.GX39_ReadStatusAndFaults(h); }}},
                           [this] { return select(); },
                           [this] { return lastText(); },
                           eGX39_USB_CONNECTION,
                           eGX39_BISS_COMMUNICATION};
    fault_table::run(GetParam(), chip);
}

INSTANTIATE_TEST_SUITE_P(Adapters, Gx39FaultTable,
                         ::testing::Values(test_support::kRu4z, test_support::kVo5z),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
