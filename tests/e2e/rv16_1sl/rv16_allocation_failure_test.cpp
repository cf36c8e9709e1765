// The RV16 library under memory exhaustion: inside each export of a table, one allocation of the
// library after another is made to fail. The export must then either report a failure or have
// done its whole work (an allocation that its result did not need), and the same handle must
// work at once afterwards. No exception may leave an export.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "rv16_api.h"
#include "sim/control.h"
#include "support/allocation_failure_table.h"
#include "support/library_calls_rv16.h"
#include "support/loaded_library.h"
#include "support/rv_family_stand.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

namespace allocation = test_support::allocation;
using test_support::Rv16Api;
using test_support::SimAdapter;

// Runs exports of the RV16 library while its allocations fail one by one, for combinations of
// adapter and export name. exports() describes each export by a name, a preparation, the call
// itself and a check that the work was done; the test picks its entry by name and hands it to
// expectEveryFailureHonest. api() sets the allocation scope once, on first use, from addresses in
// the library and the simulator. Preparation and check together keep the result of an earlier
// round from passing for that of the current one.
Rv16Api& api() {
    Rv16Api& loaded = test_support::loadedOnce<Rv16Api>(E2E_LIBRARY);
    static const bool scoped = [&loaded] {
        const auto address = [](auto function) { return reinterpret_cast<const void*>(function); };
        allocation::setScope(address(loaded.RV16_Open),
                             {address(&sim_ftdi_reset), address(&sim_usb_reset), address(&sim_biss_reset),
                              address(&sim_rv16_attach)});
        return true;
    }();
    (void)scoped;
    return loaded;
}

using Case = allocation::Case<SimAdapter>;
using allocation::Export;

class Rv16AllocationFailure : public test_support::RvFamilySelectedTest<test_support::kRv16Calls, api, Case> {
protected:
    // A magnet at rest, so every read gives the same position: 1234.5 is reported as 1234, which
    // the ReadSens check expects.
    void prepareChip() override { sim_rv16_set_magnet(0, 0.0, 1234.5); }
    RV16_InterfaceEnum interfaceId() const { return test_support::rv16Interface(GetParam().adapter); }
    // Reads the library's image and not the chip. The ReadParams check needs this: register 9 of
    // the chip alternates between 0x40 and 0x41 with the round, so an image left from the round
    // before shows as a mismatch.
    std::uint32_t imageRegister(std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_EQ(rv.RV16_GetRegister(h, address, &value), 0);
        return value;
    }

    // The closures use the fixture's handle and members through this, so the list must not outlive
    // the test. The two paths are captured by value, because the locals are gone once the function
    // returns.
    std::vector<Export> exports() {
        const std::string dump = folder.file("master.txt");
        const std::string params = folder.file("params.hex");
        return {
            {"SetInterface", [this](int) { rv.RV16_SetInterface(h, eRV16_INTERFACE_NONE, ""); },
             [this] { return rv.RV16_SetInterface(h, interfaceId(), ""); },
             [this](int) {
                 // Starts as no interface, so a getter that writes nothing cannot pass. The
                 // parameter read after it shows that the selection works and is not just
                 // recorded.
                 RV16_InterfaceEnum selected = eRV16_INTERFACE_NONE;
                 return rv.RV16_GetInterface(h, &selected) == 0 && selected == interfaceId() &&
                        rv.RV16_ReadParams(h) == 0;
             }},
            {"ReadParams",
             [](int round) { sim_biss_set_register(0, 9, static_cast<std::uint8_t>(0x40 + round % 2)); },
             [this] { return rv.RV16_ReadParams(h); },
             [this](int round) { return imageRegister(9) == static_cast<std::uint32_t>(0x40 + round % 2); }},
            {"WriteRegister", [](int) {},
             [this] {
                 std::uint32_t count = 1;
                 const std::uint32_t value = 0x5A;
                 return rv.RV16_WriteRegister(h, 40, &count, &value);
             },
             [this](int) {
                 const bool written = chipRegister(40) == 0x5A;
                 // Cleared after the look at the chip; otherwise the 0x5A of this round would make
                 // the next one pass without a write.
                 sim_biss_set_register(0, 40, 0);
                 return written;
             }},
            {"ReadSens", [](int) {},
             [this] {
                 std::array<std::uint32_t, RV16_MAX_SLAVES> errors{}, warnings{};
                 std::uint32_t status = 0, ports = 0, gain = 0;
                 // Wiped before each call, so the check cannot find the position of an earlier
                 // read.
                 positions.fill(0);
                 return rv.RV16_ReadSens(h, positions.data(), errors.data(), warnings.data(), &status, &ports,
                                         &gain);
             },
             [this](int) { return positions[0] == 1234u; }},
            {"SaveMasterConfig", [dump](int) { std::remove(dump.c_str()); },
             [this, dump] { return rv.RV16_SaveMasterConfig(h, dump.c_str()); },
             [dump](int) {
                 // The dump has one register a line, so 49 line ends mean that it was written to
                 // its end. The preparation removed the old file, so the text is from this round.
                 const std::string text = test_support::readFile(dump);
                 return std::count(text.begin(), text.end(), '\n') == 49;
             }},
            {"SaveParams", [params](int) { std::remove(params.c_str()); },
             [this, params] { return rv.RV16_SaveParams(h, params.c_str()); },
             [params](int) { return test_support::readFile(params).size() > 300; }},
        };
    }

    // A member and not a local of the call, because the check that reads it is a separate closure.
    std::array<std::uint32_t, RV16_MAX_SLAVES> positions{};
    test_support::TempFolder folder;
};

TEST_P(Rv16AllocationFailure, AFailedAllocationIsAFailureOrNeededForNothingAndTheHandleGoesOn) {
    const std::vector<Export> all = exports();
    if (const Export* e = allocation::findExport(all, GetParam().exportName)) {
        allocation::expectEveryFailureHonest(*e, GetParam().adapter.name);
    }
}

// These names must match the ones in exports(), since the test finds its entry by name.
INSTANTIATE_TEST_SUITE_P(Adapters, Rv16AllocationFailure,
                         ::testing::ValuesIn(allocation::cases(
                             test_support::kSimAdapters, {"SetInterface", "ReadParams", "WriteRegister", "ReadSens",
                                                          "SaveMasterConfig", "SaveParams"})),
                         allocation::CaseName());

}  // namespace
