// The GX29 library over each simulated BiSS adapter under one fault at a time
// (support/fault_table.h).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "e2e/gx29_1sl/gx29_api.h"
#include "sim/control.h"
#include "sim/control_gx.h"
#include "sim/control_gx29.h"
#include "support/fault_table.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Gx29Api;
using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;

Gx29Api& api() {
    static Gx29Api loaded(GX29_LIBRARY);
    return loaded;
}

class Gx29FaultTable : public ::testing::TestWithParam<SimAdapter> {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        GetParam().prepare();
        // The library's sleeps between its transfers pass for the ZI3V's master as for a real one.
        sim_ftdi_follow_host_clock(1);
        ASSERT_GE(sim_gx29_attach_biss(0), 0);
        ASSERT_EQ(gx.GX29_Open(&h), 0);
        ASSERT_EQ(select(), 0) << lastText();
        ASSERT_EQ(gx.GX29_UseRevision(h, 0x9041), 0) << lastText();
        // The chip's parameters describe its position frame; a host reads them first.
        ASSERT_EQ(readParams(h), 0) << lastText();
    }
    void TearDown() override {
        EXPECT_EQ(gx.GX29_Close(h), 0);
        sim_gx_reset();
        sim_biss_reset();
    }
    int select() { return gx.GX29_SetInterface(h, static_cast<int>(GetParam().interfaceNumber) - 1, ""); }
    std::string lastText() {
        int code = 0;
        int type = 0;
        char text[GX29_ERROR_TEXT_SIZE] = {};
        gx.GX29_GetLastError(h, &code, &type, text);
        return text;
    }

    Gx29Api& gx = api();
    const decltype(&::GX29_ReadParams) readParams =
        gx.library.bind<decltype(&::GX29_ReadParams)>("GX29_ReadParams");
    const decltype(&::GX29_ReadBissPosition) readBissPosition =
        gx.library.bind<decltype(&::GX29_ReadBissPosition)>("GX29_ReadBissPosition");
    int h = 0;
};

TEST_P(Gx29FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::Chip chip{{{"ReadVersion", [this] { return gx.GX29_ReadVersion(h); }},
                            {"ReadRegister",
                             [this] {
                                 const int count = 4;
                                 std::array<int, 4> values{};
                                 return gx.GX29_ReadRegister(h, 0, &count, values.data());
                             }},
                            {"ReadStatusAndFaults", [this] { return gx.GX29_ReadStatusAndFaults(h); }},
                            {"ReadBissPosition",
                             [this] {
                                 int p[5] = {};
                                 return readBissPosition(h, &p[0], &p[1], &p[2], &p[3], &p[4]);
                             }}},
                           [this] { return select(); },
                           [this] { return lastText(); },
                           eGX29_USB_CONNECTION,
                           eGX29_BISS_COMMUNICATION};
    fault_table::run(GetParam(), chip);
}

INSTANTIATE_TEST_SUITE_P(Adapters, Gx29FaultTable, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
