// The GX39 library, loaded at run time, with simulated GX39 chips behind the simulated RU4Z and
// VO5Z and behind the simulated HID adapters.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/gx39_1sl/gx39_api.h"
#include "e2e/gx_family/gx_chip_line.h"
#include "e2e/gx_family/gx_selection_sequences.h"
#include "sim/control.h"
#include "sim/control_gx39.h"
#include "sim/control_hid.h"
#include "support/library_calls_gx39.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"
#include "support/srecord.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using test_support::Gx39Api;
using test_support::SimAdapter;
using test_support::TempFolder;

Gx39Api& api() {
    return test_support::loadedOnce<Gx39Api>(E2E_LIBRARY);
}

// The GX39 interface of a simulated BiSS adapter: 2 the RU4Z, 3 the VO5Z.
unsigned gx39Interface(const SimAdapter& adapter) {
    return adapter.interfaceNumber - 3;
}

struct LastError {
    int code = -1;
    int type = -1;
    std::string text;
};

std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

LastError lastError(int h) {
    LastError e;
    char text[GX39_ERROR_TEXT_SIZE] = {};
    EXPECT_EQ(api().GX39_GetLastError(h, &e.code, &e.type, text), 0);
    e.text = text;
    return e;
}

class GX39BissE2e : public ::testing::TestWithParam<SimAdapter> {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        test_support::prepareForLoadedLibrary(GetParam());
        chip_ = sim_gx39_attach_biss(0);
        ASSERT_GE(chip_, 0);
        api().GX39_Open(&h_);
        ASSERT_GT(h_, 0);
    }
    void TearDown() override {
        EXPECT_EQ(api().GX39_Close(h_), 0);
        sim_gx_reset();
        sim_biss_reset();
    }
    void select() {
        ASSERT_EQ(api().GX39_SetInterface(h_, gx39Interface(GetParam()), ""), 0);
        ASSERT_EQ(api().GX39_UseRevision(h_, 0x1031), 0);
    }
    std::uint16_t word(std::uint16_t address) const {
        std::uint16_t value = 0;
        sim_gx_get_word(chip_, address, &value);
        return value;
    }
    unsigned param(unsigned index) const {
        unsigned value = 0;
        EXPECT_EQ(api().GX39_GetParam(h_, index, nullptr, &value), 0);
        return value;
    }

    int h_ = 0;
    int chip_ = -1;
};

TEST_P(GX39BissE2e, MasterVersions) {
    struct Case {
        std::uint8_t version;
        std::uint8_t revision;
        bool testRegisterStuck;  // master register 0xE2 does not keep what is written
        int result;
    };
    const Case cases[] = {{0x00, 0, false, 3}, {0x83, 0, false, 17}, {0x83, 1, false, 0}, {0x84, 0, false, 0},
                          {0x45, 0, false, 0}, {0xFF, 0, false, 3},  {0x82, 0, false, 17}, {0x84, 0, true, 12},
                          {0x45, 0, true, 12}};
    for (const Case& c : cases) {
        GetParam().setIdentity(c.version, c.revision);
        GetParam().setStuckBits(0xE2, c.testRegisterStuck ? 0xFF : 0, 0);
        EXPECT_EQ(api().GX39_SetInterface(h_, gx39Interface(GetParam()), ""), c.result) << int{c.version};
        int selected = -1;
        api().GX39_GetInterface(h_, &selected);
        EXPECT_EQ(selected, c.result == 0 ? static_cast<int>(gx39Interface(GetParam())) : 0);
    }
    GetParam().setStuckBits(0xE2, 0, 0);
    char info[GX39_INTERFACE_INFO_SIZE];
    EXPECT_EQ(api().GX39_GetInterfaceInfo(h_, 2, info), 5);
    // Kinds 0 and 1 are the BiSS layer's: the adapter's serial number and its driver version.
    ASSERT_EQ(api().GX39_SetInterface(h_, gx39Interface(GetParam()), ""), 0);
    ASSERT_EQ(api().GX39_GetInterfaceInfo(h_, 0, info), 0);
    EXPECT_STREQ(info, "QZ4-0042");
    ASSERT_EQ(api().GX39_GetInterfaceInfo(h_, 1, info), 0);
    EXPECT_NE(std::string(info), "");
    EXPECT_NE(std::string(info), "QZ4-0042");
    for (const int kind : {2, 3, -1}) {
        EXPECT_EQ(api().GX39_GetInterfaceInfo(h_, kind, info), 5) << kind;
    }
}

TEST_P(GX39BissE2e, ParametersRoundTripThroughChipAndFile) {
    select();
    ASSERT_EQ(api().GX39_ReadParams(h_), 0);
    unsigned count = 0;
    api().GX39_GetConfig(h_, eGX39_CONFIG_SLAVE_COUNT, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(param(0), 0u);
    EXPECT_EQ(param(22), 0x5Au);  // the access code went to the chip first

    // The chip's power-up image as a parameter file: the golden file, and Intel HEX to srecord.
    TempFolder dir;
    const std::string golden = dir.file("golden.hex");
    ASSERT_EQ(api().GX39_SaveParams(h_, golden.c_str(), nullptr), 0);
    EXPECT_EQ(readFile(golden), readFile(test_support::treePath(GX39_GOLDEN_PARAMS)));
    if (test_support::srecordAvailable()) {
        std::string records = readFile(golden);
        records.resize(records.find(":00000001FF") + 13);
        std::ofstream(dir.file("records.hex"), std::ios::binary) << records;
        std::string bytes;
        for (unsigned a = 0; a < 0x4100; a += 2) {
            unsigned w = 0;
            api().GX39_GetRegister(h_, a, &w);
            bytes.push_back(static_cast<char>(w >> 8));
            bytes.push_back(static_cast<char>(w & 0xFF));
        }
        std::ofstream(dir.file("image.bin"), std::ios::binary) << bytes;
        EXPECT_EQ(test_support::runQuiet(std::string(SREC_CMP) + " " + dir.file("records.hex") + " -Intel " +
                                         dir.file("image.bin") + " -Binary"),
                  0);
    }
    ASSERT_EQ(api().GX39_SetParam(h_, 12, 0, 0x4321, 2), 0);
    EXPECT_EQ(word(0x0016), 0x4321);
    ASSERT_EQ(api().GX39_SetParam(h_, 19, 0, 0x12345, 2), 0);
    EXPECT_EQ(word(0x0020), 0x2345);
    EXPECT_EQ(word(0x0022), 0x0001);

    const std::string file = dir.file("gx39.hex");
    ASSERT_EQ(api().GX39_SaveParams(h_, file.c_str(), nullptr), 0);
    // Its bytes as written: read in text mode, Windows would drop the carriage returns.
    const std::string text = readFile(file);
    EXPECT_NE(text.find("#CHIP: Vt-GX39\r\n#REVISION: 0x1031\r\n#DLL: 1.0.0\r\n"), std::string::npos);
    ASSERT_EQ(api().GX39_SetRegister(h_, 0x0016, 0, 0), 0);
    char annotation[GX39_ANNOTATION_SIZE];
    EXPECT_EQ(api().GX39_LoadParams(h_, file.c_str(), annotation), 0);
    EXPECT_EQ(param(12), 0x4321u);
    // Without the revision line the file is of revision 0xFF.
    const std::string bare = dir.file("bare.hex");
    {
        std::string all = text;
        all.erase(all.find("#REVISION"), all.find("#DLL") - all.find("#REVISION"));
        std::ofstream(bare, std::ios::binary) << all;
    }
    EXPECT_EQ(api().GX39_LoadParams(h_, bare.c_str(), annotation), 24);

    // All parameters back to the chip, verified.
    sim_gx_set_word(chip_, 0x0016, 0);
    EXPECT_EQ(api().GX39_WriteParams(h_, 1, 0), 0);
    EXPECT_EQ(word(0x0016), 0x4321);
}

TEST_P(GX39BissE2e, SwitchingAChipToBiss) {
    select();
    int switched = -1;
    EXPECT_EQ(api().GX39_SwitchToBiss(h_, &switched), 0);
    EXPECT_EQ(switched, 0);
    EXPECT_EQ(word(0x0018), 0x0003);

    // A chip in SSI: the access code and BiSS mode go out as SSI writes.
    ASSERT_EQ(sim_gx_set_ssi(chip_, 1), 0);
    EXPECT_EQ(api().GX39_SwitchToBiss(h_, &switched), 0);
    EXPECT_EQ(switched, 1);
    EXPECT_EQ(word(0x0018), 0);

    // The same with the chip reporting a configuration error after the switch: 26, switched 0.
    for (const unsigned bits : {1u, 2u, 3u}) {
        SCOPED_TRACE(bits);
        ASSERT_EQ(sim_gx_set_ssi(chip_, 1), 0);
        ASSERT_EQ(sim_gx_set_configuration_error(chip_, bits), 0);
        EXPECT_EQ(api().GX39_SwitchToBiss(h_, &switched), 26);
        EXPECT_EQ(switched, 0);
        EXPECT_EQ(word(0x0018), 0);
        EXPECT_EQ(lastError(h_).code, 26);
    }
    ASSERT_EQ(sim_gx_set_configuration_error(chip_, 0), 0);
}

TEST_P(GX39BissE2e, SsiModeByParameter16) {
    select();
    ASSERT_EQ(api().GX39_ReadParams(h_), 0);
    // Written with the SSI write: the chip takes it and goes into SSI mode, the library stays in it.
    ASSERT_EQ(api().GX39_SetParam(h_, 16, 0, 1, 1), 0);
    EXPECT_EQ(word(0x0018) & 0x0100, 0x0100);
    EXPECT_EQ(api().GX39_ReadParam(h_, 21), 19);
    EXPECT_EQ(lastError(h_).code, 19);
    EXPECT_EQ(api().GX39_ReadParams(h_), 19);
    // Back to BiSS by the switch; the chip answers register reads again.
    int switched = -1;
    EXPECT_EQ(api().GX39_SwitchToBiss(h_, &switched), 0);
    EXPECT_EQ(switched, 1);
    EXPECT_EQ(param(16), 0u);
    EXPECT_EQ(api().GX39_ReadParam(h_, 21), 0);
}

TEST_P(GX39BissE2e, VersionPositionAndPreset) {
    ASSERT_EQ(api().GX39_SetInterface(h_, gx39Interface(GetParam()), ""), 0);
    sim_gx_set_word(chip_, 0xE002, 0x1032);
    EXPECT_EQ(api().GX39_ReadVersion(h_), 0);
    ASSERT_EQ(api().GX39_UseRevision(h_, 0x1031), 0);
    EXPECT_EQ(api().GX39_ReadVersion(h_), 24);
    EXPECT_EQ(param(207), 0x1032u);
    EXPECT_EQ(param(206), 0x391Du);

    // 12 multiturn bits, 2^26 steps, the 6-bit CRC.
    sim_gx_set_position(chip_, 1u << 20, 0x0ABC);
    ASSERT_EQ(api().GX39_ReadParams(h_), 0);
    int mt = -1, st = -1, upper = -1, lower = -1, extra = -9;
    ASSERT_EQ(api().GX39_ReadBissPosition(h_, &mt, &st, &upper, &lower, &extra), 0);
    EXPECT_EQ(st, 1 << 20);
    EXPECT_EQ(mt, 0x0ABC);
    EXPECT_EQ(upper, 1);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(extra, -9);
    unsigned preset = 0;
    ASSERT_EQ(api().GX39_CalcPresetValue(h_, &preset), 0);
    EXPECT_EQ(preset, 0xFC00u);
    // The 16-bit CRC with the extra field.
    ASSERT_EQ(api().GX39_SetParam(h_, 21, 0, 39, 1), 0);
    ASSERT_EQ(api().GX39_SetRegister(h_, 0x001A, 0x0010, 1), 0);
    sim_gx_set_flags(chip_, 0, 0, 0x2A, 0);
    ASSERT_EQ(api().GX39_ReadBissPosition(h_, &mt, &st, &upper, &lower, &extra), 0);
    EXPECT_EQ(extra, 0x2A);
    EXPECT_EQ(st, 1 << 20);
    // A register run right after a position read.
    int values[2] = {};
    const unsigned two = 2;
    EXPECT_EQ(api().GX39_ReadRegister(h_, 0x0016, &two, values), 0);
    EXPECT_EQ(values[1], word(0x0018));
    EXPECT_EQ(api().GX39_ReadPosition(h_, &mt, &st, &upper, &lower), 4);
    // The status and fault words, each into its own place in the image.
    for (unsigned a = 0x010E; a <= 0x0114; a += 2) {
        sim_gx_set_word(chip_, static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(0x5000 + a));
    }
    EXPECT_EQ(api().GX39_ReadStatusAndFaults(h_), 0);
    for (unsigned a = 0x010E; a <= 0x0114; a += 2) {
        unsigned stored = 0;
        EXPECT_EQ(api().GX39_GetRegister(h_, a, &stored), 0);
        EXPECT_EQ(stored, 0x5000 + a) << std::hex << a;
    }
}

// Several GX39 chips on one line, each with its own frame: the chip addressed reads its position
// from its own channel, the others' channels set up from what the slave detection read of them.
TEST_P(GX39BissE2e, PositionsOnALineOfSeveralChips) {
    struct Case {
        std::vector<unsigned> chips;  // slave ids, each chip of its id's kind
        unsigned addressed;
    };
    const Case cases[] = {{{0, 1}, 0}, {{0, 1}, 1}, {{0, 1, 2}, 0}, {{0, 1, 2}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chips.size() << " chips, slave " << c.addressed);
        test_gx::attachLine(sim_gx39_attach_biss, c.chips);
        select();
        ASSERT_EQ(api().GX39_SetConfig(h_, eGX39_CONFIG_SLAVE_INDEX, c.addressed), 0);
        ASSERT_EQ(api().GX39_ReadParams(h_), 0) << lastError(h_).text;
        unsigned count = 0;
        api().GX39_GetConfig(h_, eGX39_CONFIG_SLAVE_COUNT, &count);
        EXPECT_EQ(count, c.chips.size());
        for (int read = 0; read < 2; ++read) {
            int mt = -1, st = -1, upper = -1, lower = -1, extra = -1;
            ASSERT_EQ(api().GX39_ReadBissPosition(h_, &mt, &st, &upper, &lower, &extra), 0) << lastError(h_).text;
            EXPECT_EQ(mt, test_gx::lineMultiturn(c.addressed));
            EXPECT_EQ(st, test_gx::lineSingleturn(c.addressed));
            EXPECT_EQ(extra, test_gx::lineField6(c.addressed));
        }
    }
    ASSERT_EQ(api().GX39_SetConfig(h_, eGX39_CONFIG_SLAVE_INDEX, 0), 0);
}

// Every way of selecting the adapter and filling the image before the first position read: that
// read gives the chip's position, the master set up on the adapter just selected.
TEST_P(GX39BissE2e, FirstPositionAfterEverySelectionSequence) {
    TempFolder dir;
    test_gx::expectChipPositionAfterEverySequence({test_support::kGx39Calls, GetParam(), 13, 21},
                                                  dir.file("chip.hex"));
}

// Two chips of one kind, a dynamic register word read beside the position reads, and a host that
// addresses the other chip between two reads, after a whole word or halfway through one: the words
// that reach the image come from the chip addressed, at the word's own address.
TEST_P(GX39BissE2e, InterleavedWordsFollowTheAddressedSlave) {
    constexpr std::uint16_t kWord = 0x4000;  // parameter 163
    auto readPosition = [this] {
        int mt = -1, st = -1, upper = -1, lower = -1, extra = -1;
        EXPECT_EQ(api().GX39_ReadBissPosition(h_, &mt, &st, &upper, &lower, &extra), 0) << lastError(h_).text;
    };
    auto imageWord = [this] {
        unsigned value = 0;
        api().GX39_GetRegister(h_, kWord, &value);
        return value;
    };
    for (const int readsBefore : {4, 2}) {
        SCOPED_TRACE(readsBefore);
        test_gx::attachTwinChips(sim_gx39_attach_biss, kWord);
        select();
        ASSERT_EQ(api().GX39_SetConfig(h_, eGX39_CONFIG_SLAVE_INDEX, 0), 0);
        ASSERT_EQ(api().GX39_ReadParams(h_), 0) << lastError(h_).text;
        const unsigned params[] = {163};
        ASSERT_EQ(api().GX39_SelectDynamicRegisters(h_, params, 1), 0);
        for (int read = 0; read < readsBefore; ++read) {
            readPosition();
        }
        EXPECT_EQ(imageWord(), test_gx::kTwinWords[0]);  // from the parameter read or the positions
        ASSERT_EQ(api().GX39_SetConfig(h_, eGX39_CONFIG_SLAVE_INDEX, 1), 0);
        test_gx::expectTwinWordOfSlaveOne(readPosition, imageWord);
        ASSERT_EQ(api().GX39_SetConfig(h_, eGX39_CONFIG_SLAVE_INDEX, 0), 0);
    }
}

// The selected dynamic register words come from the chip into the image, each once per call; not
// while the chip is taken to speak SSI.
TEST_P(GX39BissE2e, DynamicRegistersIntoTheImage) {
    select();
    ASSERT_EQ(api().GX39_ReadParams(h_), 0);
    const unsigned params[] = {12, 18, 163};  // words 0x0016; 0x001C and 0x001E; 0x4000
    ASSERT_EQ(api().GX39_SelectDynamicRegisters(h_, params, 3), 0);
    const std::uint16_t words[] = {0x0016, 0x001C, 0x001E, 0x4000};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const std::uint16_t a : words) {
            sim_gx_set_word(chip_, a, static_cast<std::uint16_t>(((a & 0xFF) << 4) + 1 + round));
        }
        ASSERT_EQ(api().GX39_ReadDynamicRegisters(h_), 0) << lastError(h_).text;
        for (const std::uint16_t a : words) {
            unsigned image = 0;
            api().GX39_GetRegister(h_, a, &image);
            EXPECT_EQ(image, word(a)) << std::hex << a;
        }
    }
    ASSERT_EQ(api().GX39_SetParam(h_, 16, 0, 1, 0), 0);
    sim_gx_set_word(chip_, 0x0016, 0x7777);
    EXPECT_EQ(api().GX39_ReadDynamicRegisters(h_), 19);
    unsigned image = 0;
    api().GX39_GetRegister(h_, 0x0016, &image);
    EXPECT_NE(image, 0x7777u);
}

// Parameter 0 outside mode 3 adjusts words 0x0700 and 0x4006 in the image and, by the write mode,
// in the chip; parameter 163 set to 4 reads parameters 21 and 17 back from the chip.
TEST_P(GX39BissE2e, ParameterSideEffects) {
    select();
    ASSERT_EQ(api().GX39_ReadParams(h_), 0);
    struct Mode {
        unsigned writeMode;
        bool chipChanged;
    };
    for (const Mode m : {Mode{0, false}, Mode{1, true}, Mode{2, true}}) {
        SCOPED_TRACE(m.writeMode);
        // Mode 3 in the image, with words that mode 3 takes and the other modes do not.
        ASSERT_EQ(api().GX39_SetParam(h_, 0, 0, 3, 0), 0);
        ASSERT_EQ(api().GX39_SetRegister(h_, 0x0700, 0x0004, 1), 0);
        ASSERT_EQ(api().GX39_SetRegister(h_, 0x4006, 0x00E5, 1), 0);
        ASSERT_EQ(api().GX39_SetParam(h_, 0, 0, 1, m.writeMode), 0) << lastError(h_).text;
        const std::pair<std::uint16_t, std::uint16_t> adjusted[] = {{0x0700, 0x00C4}, {0x4006, 0x00E1}};
        const std::pair<std::uint16_t, std::uint16_t> before[] = {{0x0700, 0x0004}, {0x4006, 0x00E5}};
        for (std::size_t i = 0; i < 2; ++i) {
            const auto [address, value] = adjusted[i];
            unsigned image = 0;
            api().GX39_GetRegister(h_, address, &image);
            EXPECT_EQ(image, value) << std::hex << address;
            EXPECT_EQ(word(address), m.chipChanged ? value : before[i].second) << std::hex << address;
        }
    }

    struct Reload {
        unsigned value;
        bool reread;
    };
    for (const Reload c : {Reload{3, false}, Reload{4, true}}) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(api().GX39_SetParam(h_, 21, 0, 20, 0), 0);
        ASSERT_EQ(api().GX39_SetParam(h_, 17, 0, 0, 0), 0);
        sim_gx_set_word(chip_, 0x0028, 45);
        sim_gx_set_word(chip_, 0x001A, 0x0003);
        ASSERT_EQ(api().GX39_SetParam(h_, 163, 0, c.value, 0), 0) << lastError(h_).text;
        EXPECT_EQ(param(21), c.reread ? 45u : 20u);
        EXPECT_EQ(param(17), c.reread ? 3u : 0u);
    }
}

// A block word the image corrects on the way in (word 0x0008, the fifth of its block) is written
// back to the chip corrected, and the read still gives 0.
TEST_P(GX39BissE2e, BlockReadWritesTheCorrectedWordBack) {
    select();
    sim_gx_set_word(chip_, 0x0008, 0x0000);
    ASSERT_EQ(api().GX39_ReadParams(h_), 0) << lastError(h_).text;
    unsigned image = 0;
    api().GX39_GetRegister(h_, 0x0008, &image);
    EXPECT_EQ(image, 0x0811u);
    EXPECT_EQ(word(0x0008), 0x0811);
}

TEST_P(GX39BissE2e, RefusedAccessAndBadRuns) {
    select();
    ASSERT_EQ(api().GX39_ReadParams(h_), 0);
    sim_gx_refuse_register(chip_, 0x5E, 1, 0);
    int values[1] = {};
    const unsigned one = 1;
    // The master sees no start bit: the BiSS layer's register failure, reported as access denied.
    EXPECT_EQ(api().GX39_ReadRegister(h_, 0x0016, &one, values), 14);
    const LastError e = lastError(h_);
    EXPECT_EQ(e.code, 14);
    EXPECT_EQ(e.type, 4);
    EXPECT_EQ(e.text, "Invalid address and/or access denied.");
    const unsigned negative = 0x80000000u;
    EXPECT_EQ(api().GX39_ReadRegister(h_, 0x0016, &negative, values), 7);
    const unsigned two = 2;
    EXPECT_EQ(api().GX39_ReadRegister(h_, 0xFFFE, &two, values), 6);
    EXPECT_EQ(api().GX39_ReadRegister(h_, 0x0016, &one, nullptr), 5);
}

TEST_P(GX39BissE2e, AFailedReadLeavesEveryEntryItDidNotRead) {
    select();
    sim_gx_set_word(chip_, 0x0040, 0x8001);
    // Word 0x42 travels through its own BiSS register, which now never answers a read.
    sim_gx_refuse_register(chip_, 0x61, 1, 0);
    struct Case {
        unsigned first;
        unsigned count;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0x0040, 3, {0x8001, -1, -1}},  // fails in the middle of the run
        {0x0042, 3, {-1, -1, -1}},      // fails on its first word
        {0x0042, 1, {-1}},              // a single word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<int> values(c.count, -1);
        EXPECT_EQ(api().GX39_ReadRegister(h_, c.first, &c.count, values.data()), 14);
        EXPECT_EQ(values, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, GX39BissE2e,
                         ::testing::Values(test_support::kSimAdapters[1], test_support::kSimAdapters[2]),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Over the simulated HID adapters ---------------------------------------------------------------

class GX39HidE2e : public ::testing::Test {
protected:
    void SetUp() override {
        sim_hid_reset();
        sim_gx_reset();
        api().GX39_Open(&h_);
        ASSERT_GT(h_, 0);
    }
    void TearDown() override {
        EXPECT_EQ(api().GX39_Close(h_), 0);
        sim_gx_reset();
        sim_hid_reset();
    }
    int h_ = 0;
};

TEST_F(GX39HidE2e, KindBWithTwoSensors) {
    const int adapter = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000001");
    sim_hid_set_channels(adapter, 2);
    const int first = sim_gx39_attach_hid(adapter, 0);
    const int second = sim_gx39_attach_hid(adapter, 1);
    ASSERT_EQ(api().GX39_SetInterface(h_, 1, nullptr), 0);
    ASSERT_EQ(api().GX39_UseRevision(h_, 0x1031), 0);
    ASSERT_EQ(api().GX39_Initialize(h_), 0);
    unsigned count = 0;
    api().GX39_GetConfig(h_, eGX39_CONFIG_SLAVE_COUNT, &count);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(api().GX39_SetConfig(h_, eGX39_CONFIG_SLAVE_INDEX, 1), 0);
    ASSERT_EQ(api().GX39_ReadParams(h_), 0);
    ASSERT_EQ(api().GX39_SetParam(h_, 12, 0, 0x1357, 2), 0);
    std::uint16_t w = 0;
    sim_gx_get_word(second, 0x0016, &w);
    EXPECT_EQ(w, 0x1357);
    sim_gx_get_word(first, 0x0016, &w);
    EXPECT_EQ(w, 0);
    // A position beyond the slave count: 15 for every word.
    ASSERT_EQ(api().GX39_SetConfig(h_, eGX39_CONFIG_SLAVE_INDEX, 2), 0);
    int value = 5;
    const unsigned one = 1;
    EXPECT_EQ(api().GX39_ReadRegister(h_, 0x0016, &one, &value), 15);
    EXPECT_EQ(value, 5);
    // A run: its first word fails; neither it nor the words after it are read, and all keep what
    // they held.
    int run[3] = {-1, -1, -1};
    const unsigned three = 3;
    EXPECT_EQ(api().GX39_ReadRegister(h_, 0x0016, &three, run), 15);
    EXPECT_EQ(run[0], -1);
    EXPECT_EQ(run[1], -1);
    EXPECT_EQ(run[2], -1);
    EXPECT_EQ(api().GX39_SetRegister(h_, 0x0016, 1, 1), 15);
    int angle = 0, field26 = 0, field6 = 0;
    EXPECT_EQ(api().GX39_ReadNormalizedAngle(h_, &angle, &field26, &field6), 15);
}

TEST_F(GX39HidE2e, PositionsAndPresetOfAKindAAdapter) {
    const int adapter = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    const int chip = sim_gx39_attach_hid(adapter, 0);
    ASSERT_EQ(api().GX39_SetInterface(h_, 1, nullptr), 0);
    ASSERT_EQ(api().GX39_UseRevision(h_, 0x1031), 0);
    struct Case {
        std::uint32_t singleturn;
        unsigned preset;
    };
    for (const Case c : {Case{1u << 24, 0xC000}, Case{0, 0}}) {
        sim_gx_set_position(chip, c.singleturn, 3);
        unsigned preset = 1;
        EXPECT_EQ(api().GX39_CalcPresetValue(h_, &preset), 0);
        EXPECT_EQ(preset, c.preset);
    }
    int position = -1, f12 = -1, f14 = -1, f6 = -1;
    EXPECT_EQ(api().GX39_ReadPosition(h_, &position, &f12, &f14, &f6), 0);
    int o[5] = {};
    EXPECT_EQ(api().GX39_ReadBissPosition(h_, &o[0], &o[1], &o[2], &o[3], &o[4]), 4);
    EXPECT_EQ(api().GX39_ReadVersion(h_), 0);
    unsigned id = 0;
    EXPECT_EQ(api().GX39_GetRegister(h_, 0xE000, &id), 0);
    EXPECT_EQ(id, 0x391Du);
    // The EDS checksum goes to the chip as well.
    ASSERT_EQ(api().GX39_CalculateEdsChecksum(h_), 0);
    std::uint16_t eds = 0;
    sim_gx_get_word(chip, 0x4092, &eds);
    EXPECT_EQ(eds, 0xD100);
}

TEST_F(GX39HidE2e, WithoutAnInterface) {
    ASSERT_EQ(api().GX39_UseRevision(h_, 0x1031), 0);
    EXPECT_EQ(api().GX39_ReadParams(h_), 18);
    EXPECT_EQ(api().GX39_ReadParam(h_, 3), 18);
    EXPECT_EQ(api().GX39_ReadVersion(h_), 18);
    EXPECT_EQ(api().GX39_Initialize(h_), 18);
    EXPECT_EQ(api().GX39_SetParam(h_, 3, 0, 1, 1), 4);
    EXPECT_EQ(api().GX39_SetParam(h_, 208, 0, 1, 0), 5);
    EXPECT_EQ(api().GX39_SetParam(h_, 3, 0, 1, 3), 5);
    ASSERT_EQ(api().GX39_CalculateEdsChecksum(h_), 0);
    unsigned eds = 0;
    EXPECT_EQ(api().GX39_GetRegister(h_, 0x4092, &eds), 0);
    EXPECT_EQ(eds, 0xD100u);
}

}  // namespace
