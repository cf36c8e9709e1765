// The GX39 library over the simulated GX HID adapter under one fault at a time
// (support/fault_table.h): every failed exchange with the adapter gives 15.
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
namespace fault_table = test_support::fault_table;
namespace sim_adapters = test_support::sim_adapters;

// The function-local static loads the library on the first call, and later calls get that same
// object, so tests share one loaded library while each opens its own handle.
Gx39Api& api() {
    static Gx39Api loaded(GX39_LIBRARY);
    return loaded;
}

class Gx39HidFaultTable : public ::testing::Test {
protected:
    // The order matters: the simulator is reset first, then the adapter and its chip are set up,
    // and only then does the library select the interface. A failed ASSERT ends the set-up at that
    // step, so the test body does not run.
    void SetUp() override {
        sim_gx_reset();
        sim_adapters::prepareHid();
        ASSERT_GE(sim_gx39_attach_hid(sim_adapters::hidAdapter, 0), 0);
        ASSERT_EQ(gx.GX39_Open(&h), 0);
        ASSERT_EQ(select(), 0) << lastText();
        ASSERT_EQ(gx.GX39_UseRevision(h, 0x1031), 0) << lastText();
    }
    // The handle is closed while the simulated adapter is still in place; the resets come
    // afterwards.
    void TearDown() override {
        EXPECT_EQ(gx.GX39_Close(h), 0);
        sim_gx_reset();
        sim_hid_reset();
    }
    int select() { return gx.GX39_SetInterface(h, eGX39_INTERFACE_HID, ""); }
    // The buffer starts zeroed, so the result is an empty string if the call writes no text. The
    // code and type are dropped.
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

TEST_F(Gx39HidFaultTable, EachFaultGivesFifteenAndTheSameHandleWorksOnceItIsCleared) {
    // The lambdas capture the fixture, so each call uses the handle opened in SetUp, and select()
    // can be repeated on it.
    const fault_table::Chip chip{{{"ReadVersion", [this] { return gx.GX39_ReadVersion(h); }},
                                  {"ReadRegister",
                                   [this] {
                                       // The count is passed by pointer and must not exceed the
                                       // size of values, which goes in as a bare pointer.
                                       const unsigned count = 4;
                                       std::array<int, 4> values{};
                                       return gx.GX39_ReadRegister(h, 0, &count, values.data());
                                   }},
                                  {"ReadStatusAndFaults", [this] { return gx.GX39_ReadStatusAndFaults(h); }},
                                  {"ReadPosition",
                                   [this] {
                                       std::array<int, 4> o{};
                                       return gx.GX39_ReadPosition(h, &o[0], &o[1], &o[2], &o[3]);
                                   }}},
                                 [this] { return select(); },
                                 [this] { return lastText(); },
                                 eGX39_SPI_COMMUNICATION,
                                 eGX39_SPI_COMMUNICATION};
    fault_table::run("HID", fault_table::Link::Hid, chip);
}

}  // namespace
