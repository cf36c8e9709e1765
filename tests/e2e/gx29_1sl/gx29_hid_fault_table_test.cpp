// The GX29 library over the simulated GX HID adapter under one fault at a time
// (support/fault_table.h): every failed exchange with the adapter gives 15.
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
namespace fault_table = test_support::fault_table;
namespace sim_adapters = test_support::sim_adapters;

// Runs four GX29 reads through the shared fault table over a simulated HID adapter with a chip
// behind it. The fixture builds a working link, and the test hands the reads, the reselection and
// the error text to fault_table::run as callbacks on one handle. The library is loaded at the
// first call of api() and then stays loaded, so each test resets the simulation instead.
Gx29Api& api() {
    static Gx29Api loaded(GX29_LIBRARY);
    return loaded;
}

class Gx29HidFaultTable : public ::testing::Test {
protected:
    void SetUp() override {
        sim_gx_reset();
        // The adapter is prepared before the chip is attached to it, and both come before
        // select(), which needs a link that answers.
        sim_adapters::prepareHid();
        ASSERT_GE(sim_gx29_attach_hid(sim_adapters::hidAdapter, 0), 0);
        ASSERT_EQ(gx.GX29_Open(&h), 0);
        ASSERT_EQ(select(), 0) << lastText();
        ASSERT_EQ(gx.GX29_UseRevision(h, 0x9041), 0) << lastText();
    }
    void TearDown() override {
        // Closed while the simulated adapter still exists; the resets come last.
        EXPECT_EQ(gx.GX29_Close(h), 0);
        sim_gx_reset();
        sim_hid_reset();
    }
    // Serves SetUp and, as a callback, the fault table.
    int select() { return gx.GX29_SetInterface(h, eGX29_INTERFACE_HID_MODE1, ""); }
    std::string lastText() {
        int code = 0;
        int type = 0;
        char text[GX29_ERROR_TEXT_SIZE] = {};
        gx.GX29_GetLastError(h, &code, &type, text);
        return text;
    }

    Gx29Api& gx = api();
    // Initialised from gx, so it has to stay declared after it.
    decltype(&::GX29_ReadPosition) readPosition =
        gx.library.bind<decltype(&::GX29_ReadPosition)>("GX29_ReadPosition");
    int h = 0;
};

TEST_F(Gx29HidFaultTable, EachFaultGivesFifteenAndTheSameHandleWorksOnceItIsCleared) {
    const fault_table::Chip chip{{{"ReadVersion", [this] { return gx.GX29_ReadVersion(h); }},
                                  {"ReadRegister",
                                   [this] {
                                       // Passed by pointer; it must not exceed the size of values.
                                       const int count = 4;
                                       std::array<int, 4> values{};
                                       return gx.GX29_ReadRegister(h, 0, &count, values.data());
                                   }},
                                  {"ReadStatusAndFaults", [this] { return gx.GX29_ReadStatusAndFaults(h); }},
                                  {"ReadPosition",
                                   [this] {
                                       std::array<int, 4> o{};
                                       return readPosition(h, &o[0], &o[1], &o[2], &o[3]);
                                   }}},
                                 [this] { return select(); },
                                 [this] { return lastText(); },
                                 eGX29_SPI_COMMUNICATION,
                                 eGX29_SPI_COMMUNICATION};
    fault_table::run("HID", fault_table::Link::Hid, chip);
}

}  // namespace
