// The RV8 and the RV library under memory exhaustion (support/allocation_failure_table.h), over
// each simulated adapter: selection, the configuration registers read and written, a parameter,
// raw registers, positions and the files. One source for both: they share their exports' shapes
// and differ in the prefix of their names (CHIP, given by the build, RV8 or RV).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include CHIP_API_HEADER
#include CHIP_CALLS_HEADER
#include CHIP_SIM_HEADER
#include "sim/control.h"
#include "support/allocation_failure_table.h"
#include "support/loaded_library.h"
#include "support/rv_family_stand.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

// The preprocessor does not expand the operands of ##, so GLUE alone would produce
// CHIP_ReadParams. XGLUE passes its arguments through once more, which replaces CHIP by RV8 or RV
// before the pasting.
#define GLUE(a, b) a##b
#define XGLUE(a, b) GLUE(a, b)
/// An export, type or constant of the library: FN(ReadParams) is RV8_ReadParams in RV8.
#define FN(name) XGLUE(CHIP, XGLUE(_, name))
/// An enumerator: ENUM(WRITE_CHIP) is eRV8_WRITE_CHIP in RV8.
#define ENUM(name) XGLUE(XGLUE(e, CHIP), XGLUE(_, name))
/// The test suite, Rv8AllocationFailure or RvAllocationFailure, expanded before GoogleTest's
/// macros paste it.
#define SUITE XGLUE(CHIP_SUITE_PREFIX, AllocationFailure)
#define TABLE_TEST_(suite) TEST_P(suite, AFailedAllocationIsAFailureOrNeededForNothingAndTheHandleGoesOn)
#define TABLE_TEST(suite) TABLE_TEST_(suite)
// Takes variable arguments because the generator and the naming object are separated by commas.
// The second macro below exists for the same reason as the pair above: suite must be expanded
// before it is pasted.
#define INSTANTIATE_TABLE_(suite, ...) INSTANTIATE_TEST_SUITE_P(Adapters, suite, __VA_ARGS__)
#define INSTANTIATE_TABLE(suite, ...) INSTANTIATE_TABLE_(suite, __VA_ARGS__)

namespace {

namespace allocation = test_support::allocation;
using allocation::Export;
using test_support::SimAdapter;
using Case = allocation::Case<SimAdapter>;

/// Failure points per export (the selection of the ZI3V waits for the bridge to settle).
constexpr allocation::Limits kLimits{60, 800000};

/// The register of the position offset: a whole byte that the chip takes as it is written.
constexpr std::uint32_t kOffsetRegister = 7;

// Loads the library and, on the first call only, hands the allocation support the address of one
// export and of the simulator functions. The static initializer makes sure that this happens once,
// before a test receives the exports.
CHIP_API& api() {
    CHIP_API& loaded = test_support::loadedOnce<CHIP_API>(E2E_LIBRARY);
    static const bool scoped = [&loaded] {
        // The functions have different signatures, so a generic lambda turns each into a plain
        // address.
        const auto address = [](auto function) { return reinterpret_cast<const void*>(function); };
        allocation::setScope(address(loaded.FN(Open)), {address(&sim_ftdi_reset), address(&sim_usb_reset),
                                                        address(&sim_biss_reset), address(&SIM_ATTACH)});
        return true;
    }();
    (void)scoped;
    return loaded;
}

// The parameter pairs one adapter with the name of one export, so each combination is a test with
// its own chip state, handle and folder.
class SUITE : public test_support::RvFamilySelectedTest<CHIP_CALLS, api, Case> {
protected:
    void prepareChip() override {
        sim_biss_set_register(0, 2, 0x80);  // a value the chip's rules allow: nothing to correct
    }
    FN(InterfaceEnum) adapterId() const {
        return static_cast<FN(InterfaceEnum)>(GetParam().adapter.interfaceNumber);
    }
    // Reads the library's image, not the chip; chipRegister looks at the simulated chip. The
    // checks below choose between them according to the side that the export changes.
    std::uint32_t imageRegister(std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_EQ(rv.FN(GetRegister)(h, address, &value), 0);
        return value;
    }
    /// A different offset byte for every round.
    static std::uint8_t offset(int round) { return static_cast<std::uint8_t>(0x40 + round % 64); }

    // Each entry has a name, a preparation for the round, the call under test and a check that a
    // reported success really had its effect. The lambdas copy the file names because those
    // strings are local and the list outlives this function; they also hold this, so the list must
    // not outlive the fixture.
    std::vector<Export> exports() {
        const std::string dump = folder.file("master.txt");
        const std::string params = folder.file("params.hex");
        const std::string registers = folder.file("registers.hex");
        std::vector<Export> all = {
            {"SetInterface", [this](int) { rv.FN(SetInterface)(h, ENUM(INTERFACE_NONE), ""); },
             [this] { return selectAdapter(); },
             [this](int) {
                 // A returned 0 is not enough: the selected adapter must be the one asked for, and
                 // a read through it must work.
                 FN(InterfaceEnum) selected = ENUM(INTERFACE_NONE);
                 return rv.FN(GetInterface)(h, &selected) == 0 && selected == adapterId() &&
                        rv.FN(ReadParams)(h) == 0;
             }},
            {"ReadParams", [](int round) { sim_biss_set_register(0, kOffsetRegister, offset(round)); },
             [this] { return rv.FN(ReadParams)(h); },
             [this](int round) {
                 // The read also counts the slaves on the line.
                 std::uint32_t slaves = 0;
                 // The image starts the round with another value than the chip, so equality with
                 // this round's offset shows that the read took place.
                 return imageRegister(kOffsetRegister) == offset(round) &&
                        rv.FN(GetConfig)(h, ENUM(SLAVECOUNT), &slaves) == 0 && slaves == 1;
             }},
            {"WriteParams",
             [this](int round) {
                 // The new byte goes into the image and the chip's register is then cleared
                 // directly in the simulator. Only a write that reached the chip can make the
                 // check pass.
                 rv.FN(SetRegister)(h, kOffsetRegister, offset(round), ENUM(WRITE_IMAGE));
                 sim_biss_set_register(0, kOffsetRegister, 0);
             },
             [this] {
                 std::array<std::uint32_t, FN(WRITE_PARAMS_FLAGS)> flags{};
                 return rv.FN(WriteParams)(h, 1, flags.data());
             },
             [](int round) { return chipRegister(kOffsetRegister) == offset(round); }},
            {"SetParam", [](int) { sim_biss_set_register(0, kOffsetRegister, 0); },
             [this] { return rv.FN(SetParam)(h, OFFSET_PARAM, 0x5A, ENUM(WRITE_CHIP)); },
             [](int) { return chipRegister(kOffsetRegister) == 0x5A; }},
            {"ReadRegister", [](int round) { sim_biss_set_register(0, 40, offset(round)); },
             [this] {
                 std::uint32_t count = 1;
                 // Cleared before each attempt, so that a result left from an earlier round is not
                 // mistaken for a fresh one.
                 value = 0;
                 return rv.FN(ReadRegister)(h, 40, &count, &value);
             },
             [this](int round) { return value == offset(round); }},
            {"WriteRegister", [](int) { sim_biss_set_register(0, 40, 0); },
             [this] {
                 std::uint32_t count = 1;
                 const std::uint32_t written = 0x5A;
                 return rv.FN(WriteRegister)(h, 40, &count, &written);
             },
             [](int) { return chipRegister(40) == 0x5A; }},
            {"ReadSens", [](int round) { SIM_MAGNET(0, 0.0, 1000.5 + round % 64); },
             [this] {
                 std::uint32_t status = 0;
                 // The magnet is set half a step past a whole position, well away from either
                 // edge, and the fraction is dropped: round 3 sets 1003.5 and expects 1003.
                 position = 0;
                 return rv.FN(ReadSens)(h, &position, &status);
             },
             [this](int round) { return position == 1000u + static_cast<std::uint32_t>(round % 64); }},
            {"SaveMasterConfig", [dump](int) { std::remove(dump.c_str()); },
             [this, dump] { return rv.FN(SaveMasterConfig)(h, dump.c_str()); },
             allocation::sameFileEachTime(dump)},
            {"SaveParams", [params](int) { std::remove(params.c_str()); },
             [this, params] { return rv.FN(SaveParams)(h, params.c_str()); },
             allocation::sameFileEachTime(params)},
            {"LoadParams",
             [this, params](int round) {
                 // The order matters: the offset is put into the image, saved, and then wiped from
                 // the image. The value found after the load can therefore have come only from the
                 // file.
                 rv.FN(SetRegister)(h, kOffsetRegister, offset(round), ENUM(WRITE_IMAGE));
                 rv.FN(SaveParams)(h, params.c_str());
                 rv.FN(SetRegister)(h, kOffsetRegister, 0, ENUM(WRITE_IMAGE));
             },
             [this, params] { return rv.FN(LoadParams)(h, params.c_str()); },
             [this](int round) { return imageRegister(kOffsetRegister) == offset(round); }},
            {"SaveRegister", [registers](int) { std::remove(registers.c_str()); },
             [this, registers] {
                 std::uint32_t count = 2;
                 // The same two values every round, because the check compares the saved files
                 // with one another.
                 const std::uint32_t values[2] = {0x12, 0x34};
                 return rv.FN(SaveRegister)(h, registers.c_str(), 30, &count, values);
             },
             allocation::sameFileEachTime(registers)},
            {"LoadRegister",
             [this, registers](int round) {
                 std::uint32_t count = 1;
                 // Varies with the round, so a file left over from the round before would be
                 // noticed in the check.
                 const std::uint32_t stored = offset(round);
                 rv.FN(SaveRegister)(h, registers.c_str(), 30, &count, &stored);
             },
             [this, registers] {
                 std::uint32_t count = 1;
                 value = 0;
                 return rv.FN(LoadRegister)(h, registers.c_str(), 30, &count, &value);
             },
             [this](int round) { return value == offset(round); }},
        };
#ifdef CHIP_LIBRARY_CONFIG
        // Only built for a library that has a configuration file of its own; exportNames() adds
        // the matching names under the same condition.
        const std::string config = folder.file("library.cfg");
        all.push_back({"SaveLibraryConfig", [config](int) { std::remove(config.c_str()); },
                       [this, config] { return rv.FN(SaveLibraryConfig)(h, config.c_str()); },
                       allocation::sameFileEachTime(config)});
        all.push_back({"LoadLibraryConfig",
                       [this, config](int round) {
                           // Alternates between 2 and 3, and the setting is put to 1 after saving.
                           // Since 1 is neither of them, a load that did nothing fails the check.
                           rv.FN(SetConfig)(h, ENUM(FREQS), static_cast<std::uint32_t>(round % 2 + 2));
                           rv.FN(SaveLibraryConfig)(h, config.c_str());
                           rv.FN(SetConfig)(h, ENUM(FREQS), 1);
                       },
                       [this, config] { return rv.FN(LoadLibraryConfig)(h, config.c_str()); },
                       [this](int round) {
                           std::uint32_t freqs = 0;
                           return rv.FN(GetConfig)(h, ENUM(FREQS), &freqs) == 0 &&
                                  freqs == static_cast<std::uint32_t>(round % 2 + 2);
                       }});
#endif
        return all;
    }

    // This and position are members because the call fills them and the check, a separate lambda,
    // reads them afterwards.
    std::uint32_t value = 0;
    std::uint32_t position = 0;
    test_support::TempFolder folder;
};

TABLE_TEST(SUITE) {
    // The whole list is built for every case and the one entry is picked by name. Building it
    // changes nothing on the chip, since the preparations run only when called.
    const std::vector<Export> all = exports();
    if (const Export* e = allocation::findExport(all, GetParam().exportName)) {
        allocation::expectEveryFailureHonest(*e, GetParam().adapter.name, kLimits);
    }
}

// Kept apart from exports() because the names are needed when the tests are registered, before a
// fixture with a handle exists. A new export needs an entry in both, spelled the same.
std::vector<const char*> exportNames() {
    std::vector<const char*> names = {"SetInterface", "ReadParams",    "WriteParams",  "SetParam",
                                      "ReadRegister", "WriteRegister", "ReadSens",     "SaveMasterConfig",
                                      "SaveParams",   "LoadParams",    "SaveRegister", "LoadRegister"};
#ifdef CHIP_LIBRARY_CONFIG
    names.insert(names.end(), {"SaveLibraryConfig", "LoadLibraryConfig"});
#endif
    return names;
}

// Combines every simulated adapter with every export name, so a failure points to one export over
// one adapter.
INSTANTIATE_TABLE(SUITE, ::testing::ValuesIn(allocation::cases(test_support::kSimAdapters, exportNames())),
                  allocation::CaseName());

}  // namespace
