// Registers and parameters of the NL library through its exports, loaded at run time, over the
// simulated ZI3V, RU4Z and VO5Z: with plain banked slaves on the BiSS line, and with simulated NL
// chips whose access logs show what reached them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "e2e/nl_1sl/nl_api.h"
#include "library/nl_1sl/nl_parameter_area.h"
#include "sim/control.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using test_support::NlApi;
using test_support::SimAdapter;

using Api = test_support::NlApi;

// The fixtures, helpers and tests below reach the exports through this one reference.
Api& api() {
    return test_support::loadedOnce<Api>(E2E_LIBRARY);
}

// Addresses below 64 are banked and those from 64 up are not, so the bank register itself can be
// reached whatever bank is selected. The test slaves are told to use it in attachChip().
constexpr std::uint8_t kBankRegister = 64;

/// The newest ring entry of the handle is `code` with its text and type.
void expectNewestEntry(int h, int code, const char* text, int type) {
    // The expected types are 3 to 5, so a type left unfilled by the call cannot pass as a match.
    int c = -1;
    int t = -1;
    char buffer[NL_ERROR_TEXT_SIZE] = "";
    // A fatal assertion leaves just this helper; the calling test goes on with its next line.
    ASSERT_EQ(api().NL_GetLastError(h, &c, &t, buffer), 0);
    EXPECT_EQ(c, code);
    EXPECT_STREQ(buffer, text);
    EXPECT_EQ(t, type);
}

/// A register of a simulated banked slave, selecting the bank first (addresses below 64).
std::uint8_t chipRegister(unsigned id, std::uint32_t bank, std::uint32_t address) {
    std::uint8_t value = 0;
    if (address < 64) {
        // Reading a banked register moves the chip's bank register and leaves it there. A test
        // that goes on to use the selected bank has to select it again through the library.
        sim_biss_set_register(id, kBankRegister, static_cast<std::uint8_t>(bank));
    }
    sim_biss_get_register(id, address, &value);
    return value;
}
// Like chipRegister(), this leaves `bank` selected on the chip after a write below 64; for
// addresses from 64 up the bank argument has no effect.
void setChipRegister(unsigned id, std::uint32_t bank, std::uint32_t address, std::uint8_t value) {
    if (address < 64) {
        sim_biss_set_register(id, kBankRegister, static_cast<std::uint8_t>(bank));
    }
    sim_biss_set_register(id, address, value);
}

// Holds one open handle on one simulated adapter with a plain banked slave at position 0. A test
// may close and reopen `h`, as long as the member holds the current handle when TearDown() closes
// it.
class NLRegistersE2E : public ::testing::TestWithParam<SimAdapter> {
protected:
    void SetUp() override {
        test_support::prepareForLoadedLibrary(GetParam());
        sim_biss_reset();
        attachChip(0);
        ASSERT_EQ(api().NL_Open(&h), 0);
        // The library's interface enum runs two below the adapter's interfaceNumber, so a number
        // of 5 would be passed as enum value 3.
        ASSERT_EQ(api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(GetParam().interfaceNumber - 2)), 0);
    }
    // GoogleTest runs this even after a fatal failure in SetUp(), in which case `h` may still be
    // 0.
    void TearDown() override {
        api().NL_Close(h);
        sim_biss_reset();
    }
    // Also called in mid-test to put a new chip at a position already in use.
    static void attachChip(unsigned id) {
        ASSERT_EQ(sim_biss_attach_slave(id), 0);
        ASSERT_EQ(sim_biss_set_bank_register(id, kBankRegister), 0);
    }
    void expectLogged(int code, const char* text, int type) { expectNewestEntry(h, code, text, type); }
    // Reads the parameter from the library, not from the chip. It uses EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::uint64_t param(std::uint32_t number) {
        std::uint64_t value = 0;
        EXPECT_EQ(api().NL_GetParam(h, number, &value), 0);
        return value;
    }

    // 0 is never a usable handle: the calls with bad handles further down are refused for it.
    int h = 0;
};

constexpr const char* kValueText = "Value out of range.";
constexpr const char* kParameterText = "Parameter not specified";

TEST_P(NLRegistersE2E, RegistersAcrossBanks) {
    auto& a = api();
    // 79 is the highest bank accepted and 80 the first refused. Reading register 64 back does not
    // disturb the selection, since chipRegister() selects a bank just for addresses below 64.
    EXPECT_EQ(a.NL_SwitchToBank(h, 79), 0);
    EXPECT_EQ(chipRegister(0, 0, 64), 79);
    EXPECT_EQ(a.NL_SwitchToBank(h, 80), eNL_INVALID_VALUE);
    expectLogged(eNL_INVALID_VALUE, kValueText, 4);

    // By image index: bank 2 register 8, verified; bank 0 register 10; unbanked 100.
    EXPECT_EQ(a.NL_SetRegister(h, 200, 0x5A, eNL_WRITE_AND_VERIFY), 0);
    EXPECT_EQ(a.NL_SetRegister(h, 10, 0x11, eNL_WRITE_CHIP), 0);
    EXPECT_EQ(a.NL_SetRegister(h, 100, 0x22, eNL_WRITE_AND_VERIFY), 0);
    // Indexes 0..63 are bank 0, 64..127 the unbanked registers, and bank 1 starts at 128. Index
    // 200 is 72 past 128, one whole bank plus 8, hence bank 2 register 8.
    EXPECT_EQ(chipRegister(0, 2, 8), 0x5A);
    EXPECT_EQ(chipRegister(0, 0, 10), 0x11);
    EXPECT_EQ(chipRegister(0, 0, 100), 0x22);
    std::uint32_t image = 0;
    EXPECT_EQ(a.NL_GetRegister(h, 200, &image), 0);
    EXPECT_EQ(image, 0x5Au);
    // Banks 1 to 15 take 15 * 64 = 960 indexes from 128 on, so 1087 is the last one and 1088 the
    // first outside the image.
    EXPECT_EQ(a.NL_SetRegister(h, 1088, 1, eNL_WRITE_CHIP), eNL_INVALID_ADDRESS);
    expectLogged(eNL_INVALID_ADDRESS, "Address out of range.", 3);
    // 256 is the first value that does not fit in an 8-bit register.
    EXPECT_EQ(a.NL_SetRegister(h, 5, 256, eNL_WRITE_CHIP), eNL_INVALID_VALUE);
    expectLogged(eNL_INVALID_VALUE, kValueText, 4);
    // A mode above 2: 5, not logged.
    EXPECT_EQ(a.NL_SetRegister(h, 5, 1, static_cast<NL_WriteVerifyEnum>(3)), eNL_INVALID_PARAMETER);
    // Still the entry of the write of 256; an entry for the bad mode would have carried
    // eNL_INVALID_PARAMETER.
    expectLogged(eNL_INVALID_VALUE, kValueText, 4);

    // Runs of chip registers in the bank selected: 130 is register 2 of bank 3.
    ASSERT_EQ(a.NL_SwitchToBank(h, 3), 0);
    const std::uint32_t run[] = {0x31, 0x32, 0x33};
    std::uint32_t count = 3;
    EXPECT_EQ(a.NL_WriteRegister(h, 130, &count, run), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(chipRegister(0, 3, 2), 0x31);
    EXPECT_EQ(chipRegister(0, 3, 4), 0x33);
    // The checks through chipRegister() wrote the bank register behind the library's back, so the
    // bank is selected afresh before the run is read.
    ASSERT_EQ(a.NL_SwitchToBank(h, 3), 0);
    std::array<std::uint32_t, 3> read{};
    // 0x82 is 130 again, so the read goes to the same register 2 as the write.
    EXPECT_EQ(a.NL_ReadRegister(h, 0x82, &count, read.data()), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(read, (std::array<std::uint32_t, 3>{0x31, 0x32, 0x33}));
    // An empty run is an error, not a call that does nothing, and 129 is one more than the 128
    // addresses from 0 to 127.
    for (const std::uint32_t bad : {0u, 129u}) {
        count = bad;
        EXPECT_EQ(a.NL_WriteRegister(h, 0, &count, run), eNL_INVALID_VALUE);
        expectLogged(eNL_INVALID_VALUE, kValueText, 4);
        EXPECT_EQ(a.NL_ReadRegister(h, 0, &count, read.data()), eNL_INVALID_VALUE);
    }
    // A missing count is reported as a parameter error, unlike a count that is present but out of
    // range.
    EXPECT_EQ(a.NL_ReadRegister(h, 0, nullptr, read.data()), eNL_INVALID_PARAMETER);
    expectLogged(eNL_INVALID_PARAMETER, kParameterText, 3);

    // 32 registers in one read, more than a ZI3V moves in one access.
    std::array<std::uint32_t, 32> many{};
    for (std::uint32_t r = 96; r < 128; ++r) {
        // The pattern gives each register its own value, 96 (0x60) becoming 0x3A, so a block that
        // is repeated, skipped or shifted between two accesses shows up in the comparison.
        setChipRegister(0, 0, r, static_cast<std::uint8_t>(r ^ 0x5A));
    }
    count = 32;
    EXPECT_EQ(a.NL_ReadRegister(h, 96, &count, many.data()), 0);
    EXPECT_EQ(count, 32u);
    for (std::uint32_t r = 96; r < 128; ++r) {
        EXPECT_EQ(many[r - 96], r ^ 0x5A) << r;
    }

    // Without an interface.
    ASSERT_EQ(a.NL_SetInterface(h, eNL_INTERFACE_NONE), 0);
    EXPECT_EQ(a.NL_SwitchToBank(h, 1), eNL_NO_INTERFACE);
    expectLogged(eNL_NO_INTERFACE, "Select an interface before using this function.", 4);
    count = 1;
    EXPECT_EQ(a.NL_ReadRegister(h, 0, &count, read.data()), eNL_NO_INTERFACE);
    // Writing the image alone needs no chip, so it succeeds with no interface selected.
    EXPECT_EQ(a.NL_SetRegister(h, 5, 1, eNL_WRITE_IMAGE), 0);
}

TEST_P(NLRegistersE2E, ParametersWithWriteAndReadBack) {
    auto& a = api();
    EXPECT_EQ(a.NL_SetParam(h, 75, 21, 0, eNL_WRITE_AND_VERIFY), 0);
    EXPECT_EQ(param(75), 21u);
    // Parameter 75 takes the low six bits of the register; the mask keeps its two neighbouring
    // bits out of the comparison.
    EXPECT_EQ(chipRegister(0, 6, 8) & 0x3F, 21);
    // 64 needs a seventh bit, so it is refused for this six-bit field.
    EXPECT_EQ(a.NL_SetParam(h, 75, 64, 0, eNL_WRITE_CHIP), eNL_INVALID_VALUE);
    expectLogged(eNL_INVALID_VALUE, kValueText, 4);
    // The fourth argument must be 0 for this parameter, even when the value itself would fit. The
    // refused calls leave the image at 21.
    EXPECT_EQ(a.NL_SetParam(h, 75, 0, 1, eNL_WRITE_IMAGE), eNL_INVALID_VALUE);
    EXPECT_EQ(param(75), 21u);
    EXPECT_EQ(a.NL_SetParam(h, 9999, 0, 0, eNL_WRITE_IMAGE), eNL_INVALID_PARAMETER);
    expectLogged(eNL_INVALID_PARAMETER, kParameterText, 3);
    EXPECT_EQ(a.NL_SetParam(h, 75, 1, 0, static_cast<NL_WriteVerifyEnum>(3)), eNL_INVALID_PARAMETER);
    // Handle and mode are both bad here, and the handle's error wins.
    EXPECT_EQ(a.NL_SetParam(0, 75, 1, 0, static_cast<NL_WriteVerifyEnum>(3)), eNL_INVALID_HANDLE);

    // The sync offset at the top of parameter 20 (bank 0 register 10, bits 7..3).
    EXPECT_EQ(a.NL_AdjustSyncOffset(h, 5, 3, eNL_WRITE_AND_VERIFY), 0);
    // The field has five bits and the offset takes its top three: 5 shifted up by 5 - 3 = 2 gives
    // 20, binary 10100.
    EXPECT_EQ(param(20), 20u);
    EXPECT_EQ(chipRegister(0, 0, 10) >> 3, 20);
    EXPECT_EQ(a.NL_AdjustSyncOffset(h, -1, 1, eNL_WRITE_IMAGE), 0);
    // With one bit, only the lowest bit of -1 is used: 1 shifted up by 4 gives 16. The earlier 20
    // is replaced, not added to.
    EXPECT_EQ(param(20), 16u);
    // The offset must leave at least one of the five bits below it, so a width of 5 is refused as
    // well as 0.
    for (const std::uint32_t bits : {0u, 5u}) {
        EXPECT_EQ(a.NL_AdjustSyncOffset(h, 1, bits, eNL_WRITE_IMAGE), eNL_INVALID_VALUE);
        expectLogged(eNL_INVALID_VALUE, kValueText, 4);
    }
    EXPECT_EQ(a.NL_AdjustSyncOffset(h, 1, 1, static_cast<NL_WriteVerifyEnum>(7)), eNL_INVALID_PARAMETER);

    // The image says the chip speaks SSI: no register read-back.
    ASSERT_EQ(a.NL_SetParam(h, 82, 1, 0, eNL_WRITE_IMAGE), 0);
    EXPECT_EQ(a.NL_SetRegister(h, 10, 3, eNL_WRITE_AND_VERIFY), eNL_SSI_MODE);
    expectLogged(eNL_SSI_MODE, "Reading register values in SSI mode is not possible. Use NL_SwitchToBiss().",
                 4);
}

/// Every register of banks 0 to 15 and the unbanked ones but the bank register.
std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint8_t> snapshot(unsigned id) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint8_t> all;
    for (std::uint32_t bank = 0; bank < 16; ++bank) {
        for (std::uint32_t r = 0; r < 64; ++r) {
            all[{bank, r}] = chipRegister(id, bank, r);
        }
    }
    // Register 64 is left out because the loop above has just overwritten it: it holds 15 by now,
    // whatever the chip had before.
    for (std::uint32_t r = 65; r < 128; ++r) {
        all[{0, r}] = chipRegister(id, 0, r);
    }
    return all;
}
// The generator is taken by reference, so filling a second chip continues the sequence and gives
// it other contents than the first.
void fill(unsigned id, std::mt19937& random) {
    for (std::uint32_t bank = 0; bank < 16; ++bank) {
        for (std::uint32_t r = 0; r < 64; ++r) {
            setChipRegister(id, bank, r, static_cast<std::uint8_t>(random()));
        }
    }
    for (std::uint32_t r = 65; r < 128; ++r) {
        setChipRegister(id, 0, r, static_cast<std::uint8_t>(random()));
    }
    // The loop leaves bank 15 selected, so the chip is put back to bank 0 before the library uses
    // it.
    sim_biss_set_register(id, kBankRegister, 0);
}

/// The registers the whole-area write gives to the chip.
std::set<std::pair<std::uint32_t, std::uint32_t>> writtenByWriteParams() {
    std::set<std::pair<std::uint32_t, std::uint32_t>> out;
    // The list also holds the bank selections. Their place, register 64, does no harm in the set
    // because snapshot() never returns it.
    for (const auto& [write, bank, address] : nl_parameter_area::transfer(true, 15)) {
        out.insert({bank, address});
    }
    return out;
}

// Takes a parameter set from chip to image to file, then through a new handle to a chip with other
// contents, and checks each register of the second chip.
TEST_P(NLRegistersE2E, ParametersFromChipAToChipB) {
    auto& a = api();
    test_support::TempFolder folder;
    const std::string file = (folder.path() / "a.hex").string();
    // A fixed seed keeps the contents the same from run to run, so a failure can be repeated.
    std::mt19937 random(0x27);
    // Extended parameters take the area up to bank 15, matching the last bank given to transfer()
    // in writtenByWriteParams(). The setting belongs to the handle and has to be made again after
    // the reopening below.
    ASSERT_EQ(a.NL_SetConfig(h, eNL_EXTENDED_PARAMETERS, 0), 0);
    fill(0, random);
    const auto chipA = snapshot(0);
    ASSERT_EQ(a.NL_ReadParams(h), 0);
    ASSERT_EQ(a.NL_SaveParams(h, file.c_str()), 0);

    // Attached anew and filled with the next random values, position 0 now stands for chip B.
    attachChip(0);
    fill(0, random);
    const auto chipB = snapshot(0);
    // A new handle, whose image comes from the file alone.
    ASSERT_EQ(a.NL_Close(h), 0);
    ASSERT_EQ(a.NL_Open(&h), 0);
    ASSERT_EQ(a.NL_SetInterface(h, static_cast<NL_InterfaceEnum>(GetParam().interfaceNumber - 2)), 0);
    ASSERT_EQ(a.NL_SetConfig(h, eNL_EXTENDED_PARAMETERS, 0), 0);
    ASSERT_EQ(a.NL_LoadParams(h, file.c_str()), 0);
    EXPECT_EQ(a.NL_WriteParams(h, 0, 0), 0);

    const auto written = writtenByWriteParams();
    for (const auto& [place, value] : snapshot(0)) {
        SCOPED_TRACE(testing::Message() << place.first << ":" << place.second);
        // A register in the written set must hold chip A's value and any other must still hold
        // chip B's, so both a missing write and a stray one fail.
        EXPECT_EQ(value, written.count(place) != 0 ? chipA.at(place) : chipB.at(place));
    }
}

TEST_P(NLRegistersE2E, ParameterAreaReadFailsWithoutChangingTheImage) {
    auto& a = api();
    std::uint32_t before = 0;
    // A marker that exists in the image alone; a failed read that stored part of its data could
    // replace it.
    ASSERT_EQ(a.NL_SetRegister(h, 3, 0x77, eNL_WRITE_IMAGE), 0);
    sim_biss_set_absent(0, 1);
    // The exact error is left open, as it may differ between adapters; what counts is that the
    // call fails.
    EXPECT_NE(a.NL_ReadParams(h), 0);
    EXPECT_EQ(a.NL_GetRegister(h, 3, &before), 0);
    EXPECT_EQ(before, 0x77u);
    EXPECT_NE(a.NL_WriteParams(h, 0, 0), 0);
}

// Runs the suite once per simulated adapter. GoogleTest puts the returned name in the test name,
// so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Adapters, NLRegistersE2E, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NLRegistersE2EHandles, BadHandlesAreRefusedWithoutAnEntry) {
    auto& a = api();
    std::uint32_t count = 1;
    std::uint32_t values[1] = {};
    for (const int bad : {0, 257, -1}) {
        EXPECT_EQ(a.NL_SwitchToBank(bad, 1), 1);
        // Mode 9 is invalid too, which shows that the handle is checked before the mode.
        EXPECT_EQ(a.NL_SetRegister(bad, 1, 1, static_cast<NL_WriteVerifyEnum>(9)), 1);
        EXPECT_EQ(a.NL_WriteRegister(bad, 0, &count, values), 1);
        EXPECT_EQ(a.NL_ReadRegister(bad, 0, &count, values), 1);
        EXPECT_EQ(a.NL_SetParam(bad, 1, 1, 0, eNL_WRITE_IMAGE), 1);
        EXPECT_EQ(a.NL_AdjustSyncOffset(bad, 1, 1, static_cast<NL_WriteVerifyEnum>(9)), 1);
        EXPECT_EQ(a.NL_ReadParams(bad), 1);
        EXPECT_EQ(a.NL_WriteParams(bad, 0, 0), 1);
    }
}

// ---- Simulated NL chips ------------------------------------------------------------------------

/// One access as the chip logged it: write, bank (0 for the unbanked addresses), address, value.
using Access = std::tuple<bool, std::uint32_t, std::uint32_t, std::uint32_t>;

std::vector<Access> accesses(unsigned chip) {
    std::vector<sim_nl_access> entries(20000);
    std::size_t count = 0;
    EXPECT_EQ(sim_nl_access_log(chip, entries.data(), entries.size(), &count), 0);
    std::vector<Access> out;
    // The count is capped at the buffer size, so the loop stays inside the entries if the log
    // reports more than 20000.
    for (std::size_t i = 0; i < std::min(count, entries.size()); ++i) {
        const sim_nl_access& e = entries[i];
        // The bank is set to 0 for addresses from 64 up, so expected lists need not know which
        // bank was selected at the time.
        out.emplace_back(e.write != 0, e.address < 64 ? e.bank : 0, e.address, e.value);
    }
    return out;
}
// Drops the values, leaving what nl_parameter_area::transfer() describes: direction, bank and
// address, in order.
std::vector<nl_parameter_area::Place> places(const std::vector<Access>& log) {
    std::vector<nl_parameter_area::Place> out;
    for (const auto& [write, bank, address, value] : log) {
        out.emplace_back(write, bank, address);
    }
    return out;
}
// Builds one expected write; for addresses from 64 up the caller passes bank 0, as accesses()
// reports them.
Access W(std::uint32_t bank, std::uint32_t address, std::uint32_t value) {
    return {true, bank, address, value};
}
Access R(std::uint32_t bank, std::uint32_t address, std::uint32_t value) {
    return {false, bank, address, value};
}

class NLChipRegistersE2E : public ::testing::TestWithParam<SimAdapter> {
protected:
    void SetUp() override {
        test_support::prepareForLoadedLibrary(GetParam());
        sim_biss_reset();
        ASSERT_EQ(sim_nl_attach(0), 0);
        ASSERT_EQ(api().NL_Open(&h), 0);
        ASSERT_EQ(api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(GetParam().interfaceNumber - 2)), 0);
        // Opening the handle and choosing the interface may already have reached the chip, so the
        // log is emptied to leave each test just its own accesses.
        sim_nl_clear_log(0);
    }
    void TearDown() override {
        api().NL_Close(h);
        sim_biss_reset();
    }
    void expectLogged(int code, const char* text, int type) { expectNewestEntry(h, code, text, type); }
    int h = 0;
};

TEST_P(NLChipRegistersE2E, BanksAndRegistersAtTheChip) {
    auto& a = api();
    EXPECT_EQ(a.NL_SwitchToBank(h, 79), 0);
    // Exactly one write to register 64 and no read around it.
    EXPECT_EQ(accesses(0), (std::vector<Access>{W(0, 64, 79)}));
    sim_nl_clear_log(0);
    EXPECT_EQ(a.NL_SwitchToBank(h, 80), eNL_INVALID_VALUE);
    // The bank is checked before anything is sent, so the chip sees nothing of a refused call.
    EXPECT_TRUE(accesses(0).empty());
    expectLogged(eNL_INVALID_VALUE, "Value out of range.", 4);

    struct Case {
        std::uint32_t index;
        std::vector<Access> expected;
    };
    // The bank register is written on each call, with no memory of the last selection: index 100
    // follows index 10, where bank 0 is already selected, and still sends bank 0 although its
    // register is unbanked.
    const Case cases[] = {
        {200, {W(0, 64, 2), W(2, 8, 0x5A)}},
        {10, {W(0, 64, 0), W(0, 10, 0x5A)}},
        {100, {W(0, 64, 0), W(0, 100, 0x5A)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        sim_nl_clear_log(0);
        EXPECT_EQ(a.NL_SetRegister(h, c.index, 0x5A, eNL_WRITE_CHIP), 0);
        EXPECT_EQ(accesses(0), c.expected);
    }
    // From 130: register 2 of the bank selected, no bank written.
    ASSERT_EQ(a.NL_SwitchToBank(h, 5), 0);
    // Cleared after the bank selection, so the log below proves that the run itself does not write
    // register 64.
    sim_nl_clear_log(0);
    const std::uint32_t values[] = {0x21, 0x22};
    std::uint32_t count = 2;
    EXPECT_EQ(a.NL_WriteRegister(h, 130, &count, values), 0);
    EXPECT_EQ(accesses(0), (std::vector<Access>{W(5, 2, 0x21), W(5, 3, 0x22)}));
    std::uint8_t value = 0;
    EXPECT_EQ(sim_nl_get_register(0, 5, 3, &value), 0);
    EXPECT_EQ(value, 0x22);
    std::array<std::uint32_t, 2> read{};
    // Bank 5 is still selected, since sim_nl_get_register() is given the bank as an argument.
    // Plain address 2 reaches the same registers as 130 did.
    EXPECT_EQ(a.NL_ReadRegister(h, 2, &count, read.data()), 0);
    EXPECT_EQ(read, (std::array<std::uint32_t, 2>{0x21, 0x22}));

    // A chip whose command register ends in a failure: the read-back differs, 12, and the image
    // keeps the value written.
    sim_nl_set_command_fault(0, 1);
    EXPECT_EQ(a.NL_SetRegister(h, 119, 0x40, eNL_WRITE_AND_VERIFY), eNL_VERIFY_FAILED);
    expectLogged(eNL_VERIFY_FAILED, "Verification failed, check device connection.", 5);
    std::uint32_t image = 0;
    EXPECT_EQ(a.NL_GetRegister(h, 119, &image), 0);
    EXPECT_EQ(image, 0x40u);
}

TEST_P(NLChipRegistersE2E, ParametersAtTheChip) {
    auto& a = api();
    // Exactly the registers of the parameter's field reach the chip: a banked field after the bank
    // selection (parameter 126 is bank 14 register 1; its copy in register 65 stays unsent), a
    // field of the unbanked registers 65..127 without touching the bank register.
    struct Case {
        std::uint32_t number;
        std::uint32_t value;
        NL_WriteVerifyEnum mode;
        std::vector<Access> expected;
    };
    // Parameter 147 is sent low byte first: 0xBEEF puts 0xEF in register 96 and 0xBE in 97. With
    // verify, each register is read back right after its own write, not at the end of the field.
    const Case cases[] = {
        {126, 0xA7, eNL_WRITE_CHIP, {W(0, 64, 14), W(14, 1, 0xA7)}},
        {147, 0xBEEF, eNL_WRITE_CHIP, {W(0, 96, 0xEF), W(0, 97, 0xBE)}},
        {147, 0x1234, eNL_WRITE_AND_VERIFY, {W(0, 96, 0x34), R(0, 96, 0x34), W(0, 97, 0x12), R(0, 97, 0x12)}},
        {144, 0x5, eNL_WRITE_CHIP, {W(0, 92, 0x05)}},
    };
    // The image holds the chip's settings (its parameters read): the bits beside a parameter go as
    // the image holds them, with nothing read first.
    ASSERT_EQ(a.NL_ReadParams(h), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        sim_nl_clear_log(0);
        EXPECT_EQ(a.NL_SetParam(h, c.number, c.value, 0, c.mode), 0);
        EXPECT_EQ(accesses(0), c.expected);
    }
    // Single-turn length with verify, over the simulated chip's own frame parameter.
    EXPECT_EQ(a.NL_SetParam(h, 75, 17, 0, eNL_WRITE_AND_VERIFY), 0);
    std::uint64_t chipValue = 0;
    EXPECT_EQ(sim_nl_get_param(0, 75, &chipValue), 0);
    EXPECT_EQ(chipValue, 17u);
    EXPECT_EQ(a.NL_AdjustSyncOffset(h, 1, 1, eNL_WRITE_AND_VERIFY), 0);
    std::uint8_t reg10 = 0;
    EXPECT_EQ(sim_nl_get_register(0, 0, 10, &reg10), 0);
    // An offset of 1 in one bit is 1 shifted up by 4, so 16. The shift drops the low three bits,
    // which are not part of parameter 20.
    EXPECT_EQ(reg10 >> 3, 16);
}

TEST_P(NLChipRegistersE2E, WholeAreaTouchesExactlyItsRegisters) {
    auto& a = api();
    // The order matters: the extended setting stays on the handle, so the run up to bank 14 has to
    // come before the one up to bank 15.
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended);
        if (extended) {
            ASSERT_EQ(a.NL_SetConfig(h, eNL_EXTENDED_PARAMETERS, 0), 0);
        }
        const std::uint32_t lastBank = extended ? 15 : 14;
        sim_nl_clear_log(0);
        EXPECT_EQ(a.NL_ReadParams(h), 0);
        // The lists are compared as vectors, so the order and number of accesses must match too;
        // one extra bank selection fails the test.
        EXPECT_EQ(places(accesses(0)), nl_parameter_area::transfer(false, lastBank));
        sim_nl_clear_log(0);
        EXPECT_EQ(a.NL_WriteParams(h, 0, 0), 0);
        EXPECT_EQ(places(accesses(0)), nl_parameter_area::transfer(true, lastBank));
    }
}

void fillChip(unsigned chip, std::mt19937& random) {
    for (unsigned bank = 0; bank < 16; ++bank) {
        for (unsigned r = 0; r < 64; ++r) {
            sim_nl_set_register(chip, bank, r, static_cast<std::uint8_t>(random()));
        }
    }
    for (unsigned r = 65; r < 128; ++r) {
        // 119 is the command register used in the fault case above. It and 118 get no random byte.
        if (r != 118 && r != 119) {
            sim_nl_set_register(chip, 0, r, static_cast<std::uint8_t>(random()));
        }
    }
    sim_nl_set_register(chip, 0, 64, 0);
}
std::map<std::pair<unsigned, unsigned>, std::uint8_t> snapshotChip(unsigned chip) {
    std::map<std::pair<unsigned, unsigned>, std::uint8_t> all;
    for (unsigned bank = 0; bank < 16; ++bank) {
        for (unsigned r = 0; r < 64; ++r) {
            // Indexing the map creates the entry as 0, and the simulator then fills it in place.
            sim_nl_get_register(chip, bank, r, &all[{bank, r}]);
        }
    }
    for (unsigned r = 65; r < 128; ++r) {
        sim_nl_get_register(chip, 0, r, &all[{0, r}]);
    }
    return all;
}

// The same round trip as with the banked slave, but without extended parameters, and with the
// written registers taken from the chip's log instead of from transfer().
TEST_P(NLChipRegistersE2E, ParametersFromChipAToChipB) {
    auto& a = api();
    test_support::TempFolder folder;
    const std::string file = (folder.path() / "a.hex").string();
    std::mt19937 random(0x1B);
    fillChip(0, random);
    const auto chipA = snapshotChip(0);
    ASSERT_EQ(a.NL_ReadParams(h), 0);
    ASSERT_EQ(a.NL_SaveParams(h, file.c_str()), 0);

    ASSERT_EQ(sim_nl_attach(0), 0);
    fillChip(0, random);
    const auto chipB = snapshotChip(0);
    ASSERT_EQ(a.NL_Close(h), 0);
    ASSERT_EQ(a.NL_Open(&h), 0);
    ASSERT_EQ(a.NL_SetInterface(h, static_cast<NL_InterfaceEnum>(GetParam().interfaceNumber - 2)), 0);
    ASSERT_EQ(a.NL_LoadParams(h, file.c_str()), 0);
    // Emptied right before the write, because the set below must hold nothing but the places
    // WriteParams() wrote.
    sim_nl_clear_log(0);
    EXPECT_EQ(a.NL_WriteParams(h, 0, 0), 0);
    std::set<std::pair<unsigned, unsigned>> written;
    for (const auto& [write, bank, address, value] : accesses(0)) {
        if (write) {
            // Bank selections land here as register 64, which is never looked up because
            // snapshotChip() leaves it out.
            written.insert({bank, address});
        }
    }
    for (const auto& [place, value] : snapshotChip(0)) {
        SCOPED_TRACE(testing::Message() << place.first << ":" << place.second);
        EXPECT_EQ(value, written.count(place) != 0 ? chipA.at(place) : chipB.at(place));
    }
}

TEST_P(NLChipRegistersE2E, CurrentSlaveOfAChainOfThree) {
    auto& a = api();
    // Slave 0 comes from SetUp(); these two complete the chain.
    ASSERT_EQ(sim_nl_attach(1), 0);
    ASSERT_EQ(sim_nl_attach(2), 0);
    for (unsigned s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(a.NL_SetConfig(h, eNL_CURRENT_SLAVE, s), 0);
        for (unsigned c = 0; c < 3; ++c) {
            sim_nl_clear_log(c);
        }
        // Each slave gets a value of its own, 10, 11 and 12, so a write sent to the wrong chip
        // cannot look right.
        EXPECT_EQ(a.NL_SetParam(h, 75, 10 + s, 0, eNL_WRITE_AND_VERIFY), 0);
        for (unsigned c = 0; c < 3; ++c) {
            // The selected chip must have logged something and the other two nothing, not even a
            // read. The logs of the three chips are therefore cleared in each round.
            EXPECT_EQ(accesses(c).empty(), c != s) << c;
            std::uint64_t p75 = 0;
            EXPECT_EQ(sim_nl_get_param(c, 75, &p75), 0);
            if (c == s) {
                EXPECT_EQ(p75, 10u + s);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, NLChipRegistersE2E, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
