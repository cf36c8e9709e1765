// The GX29 library's chip procedures, parameters and positions through its exports, loaded at run
// time, over the simulated ZI3V, RU4Z and VO5Z with simulated GX29 chips on the BiSS line and over
// the simulated HID adapters: the I2C device behind the chip, the ADC values, the firmware revision,
// firmware flashing, BiSS positions on lines of one or several chips, the parameters whose writes
// reach beyond their own words, SSI mode, full writes with verification, and the position reads of
// the HID adapter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/gx29_1sl/gx29_api.h"
#include "e2e/gx_family/gx_chip_line.h"
#include "e2e/gx_family/gx_selection_sequences.h"
#include "sim/control.h"
#include "sim/control_gx29.h"
#include "sim/control_hid.h"
#include "support/library_calls_gx29.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using test_support::SimAdapter;

/// Kept loaded for the life of the process, as a host keeps its chip library.
test_support::Gx29Api& api() {
    return test_support::loadedOnce<test_support::Gx29Api>(E2E_LIBRARY);
}

std::string fixture(const std::string& name) {
    std::ifstream in(test_support::treePath(GX29_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- BiSS adapters ------------------------------------------------------------------------------

class GX29ProceduresE2E : public ::testing::TestWithParam<SimAdapter> {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        // The loaded library really sleeps between its transfers (after a paced burst of frames,
        // for instance); that time passes for the simulated master as for a real one.
        test_support::prepareForLoadedLibrary(GetParam());
        chip = sim_gx29_attach_biss(0);
        ASSERT_GE(chip, 0);
        ASSERT_EQ(api().GX29_Open(&h), 0);
        // The library's interfaces 3, 4, 5 are the BiSS layer's 4, 5, 6.
        ASSERT_EQ(api().GX29_SetInterface(h, static_cast<int>(GetParam().interfaceNumber) - 1, ""), 0)
            << lastError();
    }
    void TearDown() override {
        EXPECT_EQ(api().GX29_Close(h), 0);
        sim_biss_reset();
    }
    std::string lastError() {
        int code = 0, type = 0;
        char text[GX29_ERROR_TEXT_SIZE] = {};
        api().GX29_GetLastError(h, &code, &type, text);
        return std::to_string(code) + " " + text;
    }
    std::uint8_t i2c(int offset) const {
        std::uint8_t b = 0;
        sim_gx_get_i2c_byte(chip, static_cast<std::uint8_t>(offset), &b);
        return b;
    }

    /// The master's frames are set up for SSI (protocol register 0xED of the QZ3 or the QZ4).
    bool masterInSsi() const {
        if (std::string(GetParam().name) == "ZI3V") {
            return (sim_qz3_peek_register(0xED) & 0x02) != 0;
        }
        return (sim_usb_get_register(test_support::sim_adapters::usbAdapter, 0xED) & 0x03) == 2;
    }

    /// Round trips over either kind of simulated adapter.
    static std::uint64_t traffic() {
        sim_ftdi_counters f{};
        sim_ftdi_get_counters(&f);
        sim_usb_counters u{};
        sim_usb_get_counters(&u);
        return f.round_trips + u.round_trips;
    }

    int chip = -1;
    int h = 0;
};

TEST_P(GX29ProceduresE2E, I2cWindowSplitsReachTheDevice) {
    struct Case {
        int first;
        unsigned count;
        int code;
    };
    const Case cases[] = {{0x30, 0x20, 0}, {150, 60, 0}, {0xF0, 0x10, 6}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<int> values(c.count);
        for (unsigned i = 0; i < c.count; ++i) {
            values[i] = static_cast<int>((c.first * 7 + i * 13) & 0xFF);
        }
        EXPECT_EQ(api().GX29_WriteRegister_I2C(h, c.first, c.count, 0x50, values.data()), c.code)
            << lastError();
        if (c.code != 0) {
            continue;
        }
        for (unsigned i = 0; i < c.count; ++i) {
            EXPECT_EQ(i2c(c.first + static_cast<int>(i)), values[i]);
        }
        std::vector<int> back(c.count, -1);
        unsigned count = c.count;
        EXPECT_EQ(api().GX29_ReadRegister_I2C(h, c.first, &count, 0x50, back.data()), 0) << lastError();
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(back, values);
    }
    // Mask {0, 1, 1, 0, 1}: offsets 1..2 and 4.
    for (int i = 0; i < 5; ++i) {
        sim_gx_set_i2c_byte(chip, static_cast<std::uint8_t>(i), 0);
    }
    const int values[] = {0x11, 0x22, 0x33, 0x44, 0x55};
    const int mask[] = {0, 1, 1, 0, 1};
    EXPECT_EQ(api().GX29_WriteRegister_I2C_Ex(h, 5, 0x50, values, mask), 0);
    const std::uint8_t expected[] = {0, 0x22, 0x33, 0, 0x55};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(i2c(i), expected[i]) << i;
    }
    // Another device address: the device does not answer, the bus reads all ones.
    unsigned count = 2;
    int other[2] = {};
    EXPECT_EQ(api().GX29_ReadRegister_I2C(h, 1, &count, 0x51, other), 0);
    EXPECT_EQ(other[0], 0xFF);
}

TEST_P(GX29ProceduresE2E, FaultsGiveTheirCodes) {
    struct Case {
        const char* name;
        void (*arm)(int chip);
        int code;
    };
    const Case cases[] = {
        {"window reads back another bank", [](int c) { sim_gx_window_mismatch(c, 0x41); }, 26},
        {"bank register refused", [](int c) { sim_gx_refuse_register(c, 0x40, 1, 1); }, 14},
        // The QZ4 reports an unanswered register access as refused.
        {"slave absent", [](int) { sim_biss_reset(); }, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_biss_reset();
        sim_gx_reset();
        chip = sim_gx29_attach_biss(0);
        c.arm(chip);
        std::vector<int> values(0x20, 0x5A);
        EXPECT_EQ(api().GX29_WriteRegister_I2C(h, 0x30, 0x20, 0x50, values.data()), c.code);
        int code = 0, type = 0;
        char text[GX29_ERROR_TEXT_SIZE] = {};
        api().GX29_GetLastError(h, &code, &type, text);
        EXPECT_EQ(code, c.code);
    }
}

TEST_P(GX29ProceduresE2E, AdcValuesAndFirmwareRevision) {
    sim_gx_set_adc(chip, 0x0102, 0x8384, 0xFFFE);
    ASSERT_EQ(api().GX29_ReadAdcValues(h), 0) << lastError();
    const int expected[] = {0x0102, 0x8384, 0xFFFE};
    for (int i = 0; i < 3; ++i) {
        int word = 0;
        EXPECT_EQ(api().GX29_GetRegister(h, 0x0508 + 2u * static_cast<unsigned>(i), &word), 0);
        EXPECT_EQ(word, expected[i]);
    }
    sim_gx_set_firmware_revision(chip, 0x17);
    int revision = 0;
    ASSERT_EQ(api().GX29_ReadFirmwareRevision(h, &revision), 0);
    EXPECT_EQ(revision, 0x17);
}

TEST_P(GX29ProceduresE2E, FirmwareReachesTheBootLoader) {
    // The file is read as text: with CR LF line ends (as written on Windows) or LF alone, the
    // boot loader receives the same characters, lines ending in LF, up to the end record.
    const std::string lf = fixture("end_mid_chunk_lf.hex");
    const std::string expected = lf.substr(0, lf.find(":00000001FF") + 11);
    for (const char* name : {"end_mid_chunk.hex", "end_mid_chunk_lf.hex"}) {
        SCOPED_TRACE(name);
        const std::string file = test_support::treePath(GX29_TEST_DATA_DIR) + "/" + name;
        ASSERT_EQ(api().GX29_FlashFirmware(h, file.c_str()), 0) << lastError();
        char text[256] = {};
        std::size_t length = 0;
        sim_gx_firmware_text(chip, text, sizeof text, &length);
        EXPECT_EQ(std::string(text, length), expected);
    }
    const std::string bad = test_support::treePath(GX29_TEST_DATA_DIR) + "/bad_checksum.hex";
    EXPECT_EQ(api().GX29_FlashFirmware(h, bad.c_str()), 10);
}

TEST_P(GX29ProceduresE2E, FirmwareWithAddressRecordsReachesTheBootLoaderUnchanged) {
    // Extended segment and linear address records ahead of the data, start segment and linear
    // address records after it: the boot loader receives the file as it is, up to the end record,
    // whether the toolchain wrote its hex digits in upper or in lower case.
    struct Case {
        const char* name;
        const char* endRecord;
    };
    for (const Case c : {Case{"address_records.hex", ":00000001FF"}, Case{"lower_case.hex", ":00000001ff"}}) {
        SCOPED_TRACE(c.name);
        const std::string file = fixture(c.name);
        ASSERT_EQ(file.substr(file.size() - 12), std::string(c.endRecord) + "\n");
        const std::string path = test_support::treePath(GX29_TEST_DATA_DIR) + "/" + c.name;
        ASSERT_EQ(api().GX29_FlashFirmware(h, path.c_str()), 0) << lastError();
        char text[512] = {};
        std::size_t length = 0;
        sim_gx_firmware_text(chip, text, sizeof text, &length);
        EXPECT_EQ(std::string(text, length), file.substr(0, file.size() - 1));
        int active = 1;
        sim_gx_boot_loader_active(chip, &active);
        EXPECT_EQ(active, 0);
    }
}

TEST_P(GX29ProceduresE2E, BissPositionsFollowTheChip) {
    ASSERT_EQ(api().GX29_UseRevision(h, 0x9041), 0);
    // The image describes the chip's frame: 12 multiturn bits, 2^26 steps, 40 data bits.
    ASSERT_EQ(api().GX29_SetParam(h, 34, 0, 3, 0), 0);
    ASSERT_EQ(api().GX29_SetParam(h, 46, 0, 39, 0), 0);
    sim_gx_set_speed(chip, 0);
    sim_gx_set_flags(chip, 1, 0, 0, 0);
    struct Case {
        std::uint32_t singleturn, multiturn;
    };
    for (const Case c : {Case{0, 0}, Case{0x3FFFFFF, 0xFFF}, Case{1u << 20, 0x123}}) {
        sim_gx_set_position(chip, c.singleturn, c.multiturn);
        int p[5] = {-1, -1, -1, -1, -1};
        ASSERT_EQ(api().GX29_ReadBissPosition(h, &p[0], &p[1], &p[2], &p[3], &p[4]), 0) << lastError();
        EXPECT_EQ(static_cast<std::uint32_t>(p[0]), c.multiturn);
        EXPECT_EQ(static_cast<std::uint32_t>(p[1]), c.singleturn);
        EXPECT_EQ(p[2], 0);   // the error flag is sent inverted
        EXPECT_EQ(p[3], 1);   // no warning
        EXPECT_EQ(p[4], -1);  // no 6-bit field with the 6-bit CRC
    }
    int preset = -1;
    ASSERT_EQ(api().GX29_CalcPresetValue(h, &preset), 0);
    EXPECT_EQ(preset, 0xFC00);
    // A turning position.
    sim_gx_set_speed(chip, 4096);
    int p[7] = {};
    ASSERT_EQ(api().GX29_ReadBissPositionEx(h, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6]), 0);
    std::uint32_t singleturn = 0, multiturn = 0;
    sim_gx_get_position(chip, &singleturn, &multiturn);
    EXPECT_EQ(static_cast<std::uint32_t>(p[1]), singleturn);
    // Under an HID interface: 4; a CRC fault on the frame: the BiSS layer's code.
    sim_gx_frame_crc_fault(chip, 1);
    EXPECT_NE(api().GX29_ReadBissPosition(h, &p[0], &p[1], &p[2], &p[3], &p[4]), 0);
    sim_gx_frame_crc_fault(chip, 0);
}

// Several GX29 chips on one line, each with its own frame: the chip addressed reads its position
// from its own channel, the others' channels set up from what the slave detection read of them.
TEST_P(GX29ProceduresE2E, PositionsOnALineOfSeveralChips) {
    struct Case {
        std::vector<unsigned> chips;  // slave ids, each chip of its id's kind
        unsigned addressed;
        bool bank;  // bank access, else window access
    };
    const Case cases[] = {{{0, 1}, 0, false}, {{0, 1}, 1, false},   {{0, 1, 2}, 2, false},
                          {{0, 1}, 0, true},  {{0, 1, 2}, 0, true}, {{0, 1, 2}, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chips.size() << " chips, slave " << c.addressed
                                        << (c.bank ? ", bank access" : ", window access"));
        test_gx::attachLine(sim_gx29_attach_biss, c.chips);
        // A new selection, as a host makes it for a new line.
        ASSERT_EQ(api().GX29_SetInterface(h, static_cast<int>(GetParam().interfaceNumber) - 1, ""), 0);
        ASSERT_EQ(api().GX29_SetConfig(h, eGX29_CONFIG_SLAVE_INDEX, static_cast<int>(c.addressed)), 0);
        ASSERT_EQ(api().GX29_UseRevision(h, 0x9041), 0);
        ASSERT_EQ(api().GX29_SetConfig(h, eGX29_CONFIG_BANK_ACCESS, c.bank ? 1 : 0), 0);
        ASSERT_EQ(api().GX29_ReadParams(h), 0) << lastError();
        unsigned count = 0;
        api().GX29_GetConfig(h, eGX29_CONFIG_SLAVE_COUNT, &count);
        EXPECT_EQ(count, c.chips.size());
        for (int read = 0; read < 2; ++read) {
            int p[5] = {-1, -1, -1, -1, -1};
            ASSERT_EQ(api().GX29_ReadBissPosition(h, &p[0], &p[1], &p[2], &p[3], &p[4]), 0) << lastError();
            EXPECT_EQ(p[0], test_gx::lineMultiturn(c.addressed));
            EXPECT_EQ(p[1], test_gx::lineSingleturn(c.addressed));
            EXPECT_EQ(p[4], test_gx::lineField6(c.addressed));
        }
    }
    ASSERT_EQ(api().GX29_SetConfig(h, eGX29_CONFIG_SLAVE_INDEX, 0), 0);
}

// Every way of selecting the adapter and filling the image before the first position read: that
// read gives the chip's position, the master set up on the adapter just selected.
TEST_P(GX29ProceduresE2E, FirstPositionAfterEverySelectionSequence) {
    // The fixture's handle gives the adapter up.
    ASSERT_EQ(api().GX29_SetInterface(h, 0, ""), 0);
    test_support::TempFolder dir;
    test_gx::expectChipPositionAfterEverySequence({test_support::kGx29Calls, GetParam(), 34, 46},
                                                  dir.file("chip.hex"));
}

// Two chips of one kind, a dynamic register word read beside the position reads through the word
// window, and a host that addresses the other chip between two reads, after a whole word or halfway
// through one: the words that reach the image come from the chip addressed, at the word's own
// address.
TEST_P(GX29ProceduresE2E, InterleavedWordsFollowTheAddressedSlave) {
    constexpr std::uint16_t kWord = 0x4000;  // parameter 229
    auto readPosition = [this] {
        int p[5] = {};
        EXPECT_EQ(api().GX29_ReadBissPosition(h, &p[0], &p[1], &p[2], &p[3], &p[4]), 0) << lastError();
    };
    auto imageWord = [this] {
        int value = 0;
        api().GX29_GetRegister(h, kWord, &value);
        return value;
    };
    for (const int readsBefore : {4, 2}) {
        SCOPED_TRACE(readsBefore);
        test_gx::attachTwinChips(sim_gx29_attach_biss, kWord);
        ASSERT_EQ(api().GX29_SetInterface(h, static_cast<int>(GetParam().interfaceNumber) - 1, ""), 0);
        ASSERT_EQ(api().GX29_SetConfig(h, eGX29_CONFIG_SLAVE_INDEX, 0), 0);
        ASSERT_EQ(api().GX29_UseRevision(h, 0x9041), 0);
        ASSERT_EQ(api().GX29_SetConfig(h, eGX29_CONFIG_BANK_ACCESS, 0), 0);
        ASSERT_EQ(api().GX29_ReadParams(h), 0) << lastError();
        const int params[] = {229};
        ASSERT_EQ(api().GX29_SelectDynamicRegisters(h, params, 1), 0);
        for (int read = 0; read < readsBefore; ++read) {
            readPosition();
        }
        EXPECT_EQ(static_cast<std::uint32_t>(imageWord()), test_gx::kTwinWords[0]);
        ASSERT_EQ(api().GX29_SetConfig(h, eGX29_CONFIG_SLAVE_INDEX, 1), 0);
        test_gx::expectTwinWordOfSlaveOne(readPosition, imageWord);
        ASSERT_EQ(api().GX29_SetConfig(h, eGX29_CONFIG_SLAVE_INDEX, 0), 0);
    }
}

// Kinds 0 and 1 of the interface information are the BiSS layer's: the adapter's serial number
// (none for the ZI3V) and its driver version; the HID adapter's version text (kind 2) and any other
// kind are refused.
TEST_P(GX29ProceduresE2E, InterfaceInformationOfTheAdapter) {
    const std::string serial = std::string(GetParam().name) == "ZI3V" ? "" : "QZ4-0042";
    char text[GX29_INTERFACE_INFO_SIZE] = "x";
    ASSERT_EQ(api().GX29_GetInterfaceInfo(h, 0, text), 0) << lastError();
    EXPECT_EQ(std::string(text), serial);
    char driver[GX29_INTERFACE_INFO_SIZE] = "";
    ASSERT_EQ(api().GX29_GetInterfaceInfo(h, 1, driver), 0) << lastError();
    EXPECT_NE(std::string(driver), "");
    EXPECT_NE(std::string(driver), serial);
    for (const int kind : {2, 3, -1}) {
        EXPECT_EQ(api().GX29_GetInterfaceInfo(h, kind, text), eGX29_PARAMETER_NOT_SPECIFIED) << kind;
    }
}

TEST_P(GX29ProceduresE2E, SetParamByWriteMode) {
    ASSERT_EQ(api().GX29_UseRevision(h, 0x9041), 0);
    // 312 and 313 are held in the object: nothing is sent.
    const std::uint64_t before = traffic();
    ASSERT_EQ(api().GX29_SetParam(h, 312, 0, 0x1D29, 2), 0);
    EXPECT_EQ(traffic(), before);
    EXPECT_EQ(api().GX29_SetParam(h, 312, 1, 0x1D29, 2), 7);
    unsigned high = 0, low = 0;
    ASSERT_EQ(api().GX29_GetParam(h, 312, &high, &low), 0);
    EXPECT_EQ(low, 0x1D29u);
    // Modes 0, 1 and 2 of a one-word parameter (33: word 0x0016).
    struct Mode {
        unsigned mode;
        std::uint16_t chipAfter;
    };
    sim_gx_set_word(chip, 0x0016, 0x1111);
    for (const Mode m : {Mode{0, 0x1111}, Mode{1, 0x2222}, Mode{2, 0x3333}}) {
        const unsigned value = m.mode == 0 ? 0x2222 : m.chipAfter;
        ASSERT_EQ(api().GX29_SetParam(h, 33, 0, value, m.mode), 0) << m.mode << " " << lastError();
        std::uint16_t word = 0;
        sim_gx_get_word(chip, 0x0016, &word);
        EXPECT_EQ(word, m.chipAfter) << m.mode;
    }
    // A verify failure: 11, and the image keeps the old value.
    sim_gx_refuse_register(chip, 0x5F, 0, 1);
    EXPECT_EQ(api().GX29_SetParam(h, 33, 0, 0x4444, 2), 11);
    ASSERT_EQ(api().GX29_GetParam(h, 33, &high, &low), 0);
    EXPECT_EQ(low, 0x3333u);
    sim_gx_refuse_register(chip, 0x5F, 0, 0);
    // Parameter 44 with bank access: bank 3, command 0x20, the four words at registers 0x08..0x0F.
    ASSERT_EQ(api().GX29_SetConfig(h, 9, 1), 0);
    ASSERT_EQ(api().GX29_SetParam(h, 44, 0, 0x2ABCDEF, 1), 0) << lastError();
    std::uint8_t commands[8] = {};
    std::size_t count = 0;
    sim_gx_commands(chip, 0x75, commands, sizeof commands, &count);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(commands[count - 1], 0x20);
    for (const std::uint16_t address : {0x0020, 0x0022, 0x0024, 0x0026}) {
        int image = 0;
        std::uint16_t word = 0;
        api().GX29_GetRegister(h, address, &image);
        sim_gx_get_word(chip, address, &word);
        EXPECT_EQ(word, image) << address;
    }
    // Read back through the bank: the chip's word becomes the image's.
    sim_gx_set_word(chip, 0x0016, 0x5555);
    ASSERT_EQ(api().GX29_ReadParam(h, 33), 0);
    ASSERT_EQ(api().GX29_GetParam(h, 33, &high, &low), 0);
    EXPECT_EQ(low, 0x5555u);
}

// Parameter 229 set to 4 reads parameters 46 and 41 back from the chip; parameters 44 and 45 go
// to the chip as the four words 0x0020..0x0026 in either access, verified in mode 2.
TEST_P(GX29ProceduresE2E, ParametersThatReachBeyondTheirOwnWords) {
    ASSERT_EQ(api().GX29_UseRevision(h, 0x9041), 0);
    unsigned high = 0, low = 0;
    struct ReadBack {
        unsigned value;
        bool reread;
    };
    for (const ReadBack c : {ReadBack{3, false}, ReadBack{4, true}}) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(api().GX29_SetParam(h, 46, 0, 20, 0), 0);
        ASSERT_EQ(api().GX29_SetParam(h, 41, 0, 0, 0), 0);
        sim_gx_set_word(chip, 0x0028, 45);
        sim_gx_set_word(chip, 0x001A, 0x0010);
        ASSERT_EQ(api().GX29_SetParam(h, 229, 0, c.value, 0), 0) << lastError();
        ASSERT_EQ(api().GX29_GetParam(h, 46, &high, &low), 0);
        EXPECT_EQ(low, c.reread ? 45u : 20u);
        ASSERT_EQ(api().GX29_GetParam(h, 41, &high, &low), 0);
        EXPECT_EQ(low, c.reread ? 1u : 0u);
    }

    struct Preset {
        bool bank;
        unsigned param;
        unsigned mode;
        bool chipKeeps0024;  // the chip does not take word 0x0024
        int result;
    };
    const Preset presets[] = {
        {false, 44, 1, false, 0}, {false, 45, 1, false, 0}, {false, 44, 2, false, 0},
        {true, 45, 2, false, 0},  {false, 44, 2, true, 11}, {true, 44, 2, true, 11},
    };
    // The image holds the chip's settings (its parameters read): the words beside a parameter go as
    // the image holds them.
    ASSERT_EQ(api().GX29_ReadParams(h), 0) << lastError();
    for (const Preset& c : presets) {
        SCOPED_TRACE(testing::Message() << (c.bank ? "bank " : "window ") << c.param << " mode " << c.mode);
        ASSERT_EQ(api().GX29_SetConfig(h, eGX29_CONFIG_BANK_ACCESS, c.bank ? 1 : 0), 0);
        for (const std::uint16_t a : {0x0020, 0x0022, 0x0024, 0x0026}) {
            sim_gx_set_word(chip, a, 0);
        }
        sim_gx_keep_word(chip, 0x0024, c.chipKeeps0024 ? 1 : 0);
        ASSERT_EQ(api().GX29_SetParam(h, 44, 0, 0x1234567, 0), 0);
        ASSERT_EQ(api().GX29_SetParam(h, 45, 0, 0xCAFEBABE, 0), 0);
        const unsigned value = c.param == 44 ? 0x2ABCDEF : 0x89ABCDEF;
        EXPECT_EQ(api().GX29_SetParam(h, c.param, 0, value, c.mode), c.result) << lastError();
        ASSERT_EQ(api().GX29_GetParam(h, c.param, &high, &low), 0);
        // A failed verification puts the old value back into the image.
        EXPECT_EQ(low, c.result == 0 ? value : c.param == 44 ? 0x1234567u : 0xCAFEBABEu);
        if (c.result == 0) {
            for (const std::uint16_t a : {0x0020, 0x0022, 0x0024, 0x0026}) {
                int image = -1;
                api().GX29_GetRegister(h, a, &image);
                std::uint16_t word = 0;
                sim_gx_get_word(chip, a, &word);
                EXPECT_EQ(word, image) << std::hex << a;
            }
        }
    }
    sim_gx_keep_word(chip, 0x0024, 0);
}

// Parameter 38 puts the chip into SSI mode (written as an SSI write) and back; a full write of a
// chip whose image holds SSI mode writes in BiSS and switches the chip back to SSI at the end.
TEST_P(GX29ProceduresE2E, SsiModeByParameter38) {
    ASSERT_EQ(api().GX29_UseRevision(h, 0x9041), 0);
    ASSERT_EQ(api().GX29_ReadParams(h), 0) << lastError();
    sim_gx_set_position(chip, 0x2345678, 0x9AB);
    std::uint16_t word = 0;
    auto ssi = [&] {
        sim_gx_get_word(chip, 0x0018, &word);
        return (word & 0x0100) != 0;
    };
    int p[5] = {};
    ASSERT_EQ(api().GX29_SetParam(h, 38, 0, 1, 1), 0) << lastError();
    EXPECT_TRUE(ssi());
    EXPECT_EQ(api().GX29_ReadParam(h, 33), eGX29_SSI_MODE);
    // The library reads the chip's SSI frames: single-turn and multiturn fields only.
    p[2] = p[3] = p[4] = -1;
    ASSERT_EQ(api().GX29_ReadBissPosition(h, &p[0], &p[1], &p[2], &p[3], &p[4]), 0) << lastError();
    EXPECT_EQ(p[0], 0x9AB);
    EXPECT_EQ(p[1], 0x2345678);
    EXPECT_EQ(p[2] & p[3] & p[4], -1);
    EXPECT_TRUE(masterInSsi());
    // Back to BiSS: written while the library still writes in SSI.
    ASSERT_EQ(api().GX29_SetParam(h, 38, 0, 0, 1), 0) << lastError();
    EXPECT_FALSE(ssi());
    EXPECT_EQ(api().GX29_ReadParam(h, 33), 0);
    EXPECT_FALSE(masterInSsi());
    ASSERT_EQ(api().GX29_ReadBissPosition(h, &p[0], &p[1], &p[2], &p[3], &p[4]), 0) << lastError();
    EXPECT_EQ(p[1], 0x2345678);
    EXPECT_FALSE(masterInSsi());

    // The image says SSI, the chip speaks BiSS: written in BiSS, then switched back to SSI.
    ASSERT_EQ(api().GX29_SetParam(h, 38, 0, 1, 0), 0);
    ASSERT_EQ(api().GX29_SetParam(h, 33, 0, 0x5A5A, 0), 0);
    ASSERT_EQ(api().GX29_WriteParams(h, 1, 0), 0) << lastError();
    sim_gx_get_word(chip, 0x0016, &word);
    EXPECT_EQ(word, 0x5A5A);
    EXPECT_TRUE(ssi());
    unsigned high = 0, low = 0;
    ASSERT_EQ(api().GX29_GetParam(h, 38, &high, &low), 0);
    EXPECT_EQ(low, 1u);
    EXPECT_EQ(api().GX29_ReadParam(h, 33), eGX29_SSI_MODE);
}

// A word the chip does not keep: the verified full write reports 11 and still writes every other
// word; unverified, or for a word that is never read back, the write gives 0.
TEST_P(GX29ProceduresE2E, WriteParamsVerifyMismatch) {
    ASSERT_EQ(api().GX29_UseRevision(h, 0x9041), 0);
    ASSERT_EQ(api().GX29_ReadParams(h), 0) << lastError();
    struct Case {
        std::uint16_t kept;
        int verify;
        int result;
    };
    // Word 0x0026 is verified through word 0x0020; words 0x4026..0x4038 are never read back.
    const Case cases[] = {{0x0016, 1, 11}, {0x0016, 0, 0}, {0x0020, 1, 11}, {0x4028, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.kept << " verify " << c.verify);
        sim_gx_set_word(chip, c.kept, 0x1111);
        sim_gx_keep_word(chip, c.kept, 1);
        ASSERT_EQ(api().GX29_SetRegister(h, c.kept, 0x2222, eGX29_IMAGE_ONLY), 0);
        ASSERT_EQ(api().GX29_SetRegister(h, 0x4074, 0x0077, eGX29_IMAGE_ONLY), 0);
        sim_gx_set_word(chip, 0x4074, 0);
        EXPECT_EQ(api().GX29_WriteParams(h, c.verify, 0), c.result) << lastError();
        // The walk goes on past the mismatch.
        std::uint16_t word = 0;
        sim_gx_get_word(chip, 0x4074, &word);
        EXPECT_EQ(word, 0x0077);
        sim_gx_keep_word(chip, c.kept, 0);
        ASSERT_EQ(api().GX29_SetRegister(h, c.kept, 0x1111, eGX29_IMAGE_ONLY), 0);
    }
}

TEST_P(GX29ProceduresE2E, ParameterBlocksInWindowAndBankAccess) {
    // Revision 0x9121 requires bit 11 of word 0x0008.
    ASSERT_EQ(api().GX29_UseRevision(h, 0x9121), 0);
    for (const int bank : {0, 1}) {
        SCOPED_TRACE(bank);
        ASSERT_EQ(api().GX29_SetConfig(h, 9, bank), 0);
        // Word 0x0008 needs its correction: it is written back corrected and the result stays 0.
        sim_gx_set_word(chip, 0x0008, 0x0000);
        sim_gx_set_word(chip, 0x0016, static_cast<std::uint16_t>(0x0A00 + bank));
        ASSERT_EQ(api().GX29_ReadParams(h), 0) << lastError();
        std::uint16_t word = 0;
        sim_gx_get_word(chip, 0x0008, &word);
        int image = -1;
        api().GX29_GetRegister(h, 0x0008, &image);
        EXPECT_EQ(word, 0x0800);
        EXPECT_EQ(image, 0x0800);
        api().GX29_GetRegister(h, 0x0016, &image);
        EXPECT_EQ(image, 0x0A00 + bank);
        api().GX29_GetRegister(h, 0x0028, &image);
        EXPECT_EQ(image, 39);

        // Writing with verify: the image reaches the chip; word 0x0014 is never written.
        ASSERT_EQ(api().GX29_SetParam(h, 33, 0, static_cast<unsigned>(0x1234 + bank), 0), 0);
        sim_gx_set_word(chip, 0x0014, 0xABCD);
        ASSERT_EQ(api().GX29_WriteParams(h, 1, 0), 0) << lastError();
        sim_gx_get_word(chip, 0x0016, &word);
        EXPECT_EQ(word, 0x1234 + bank);
        sim_gx_get_word(chip, 0x0014, &word);
        EXPECT_EQ(word, 0xABCD);
    }
    // A chip in SSI mode (parameter 38 in the image): 19, nothing read.
    ASSERT_EQ(api().GX29_SetParam(h, 38, 0, 1, 0), 0);
    EXPECT_EQ(api().GX29_ReadParams(h), 19);
    EXPECT_EQ(api().GX29_ReadParam(h, 33), 19);
}

// Window reads and firmware chunks are register runs of up to 64 bytes; the BiSS layer carries
// them over the ZI3V as well as over the RU4Z and VO5Z.
INSTANTIATE_TEST_SUITE_P(Adapters, GX29ProceduresE2E, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- HID adapter ----------------------------------------------------------------------------------

class GX29HidPositionsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        sim_hid_reset();
        ASSERT_EQ(api().GX29_Open(&h), 0);
        ASSERT_EQ(api().GX29_UseRevision(h, 0x9041), 0);
    }
    void TearDown() override {
        EXPECT_EQ(api().GX29_Close(h), 0);
        sim_hid_reset();
    }
    int h = 0;
};

TEST_F(GX29HidPositionsE2E, PositionsCapturedPositionsAndAnglesByInterfaceAndChannel) {
    // Kind B with two sensors: the slave index chooses the channel.
    const int b = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000001");
    sim_hid_set_channels(b, 2);
    const std::uint32_t status = (0xABCu << 20) | (0x1234u << 6) | 0x2Bu;
    sim_hid_set_position(b, 0, status, 1000);
    sim_hid_set_position(b, 1, status, 2000);
    sim_hid_set_captured_position(b, 1, status, 3000);
    sim_hid_set_angle(b, 1, (0x2ABCDEFu << 6) | 0x15u, 4000);
    ASSERT_EQ(api().GX29_SetInterface(h, 1, nullptr), 0);
    ASSERT_EQ(api().GX29_SetConfig(h, 3, 2), 0);

    int o[4] = {};
    ASSERT_EQ(api().GX29_ReadPosition(h, &o[0], &o[1], &o[2], &o[3]), 0);
    EXPECT_EQ(o[0], 1000);
    EXPECT_EQ(o[1], 0xABC);
    EXPECT_EQ(o[2], 0x1234);
    EXPECT_EQ(o[3], 0x2B);
    ASSERT_EQ(api().GX29_SetConfig(h, 4, 1), 0);
    ASSERT_EQ(api().GX29_ReadPosition(h, &o[0], nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(o[0], 2000);
    ASSERT_EQ(api().GX29_ReadCapturedPosition(h, &o[0], &o[1], &o[2], &o[3]), 0);
    EXPECT_EQ(o[0], 3000);
    ASSERT_EQ(api().GX29_ReadNormalizedAngle(h, &o[0], &o[1], &o[2]), 0);
    EXPECT_EQ(o[0], 4000);
    EXPECT_EQ(o[1], 0x2ABCDEF);
    EXPECT_EQ(o[2], 0x15);

    // Faults: every output 0 and 15; a slave index beyond the count: 15 with nothing sent.
    struct Fault {
        int fault;
        int slave;
    };
    for (const Fault f : {Fault{SIM_HID_FAULT_NO_REPLY, 1}, Fault{SIM_HID_FAULT_LATE_REPLY, 1},
                          Fault{SIM_HID_FAULT_SHORT_WRITE, 1}, Fault{-1, 2}}) {
        SCOPED_TRACE(f.fault);
        if (f.fault >= 0) {
            sim_hid_fault(b, f.fault, 1);
        }
        ASSERT_EQ(api().GX29_SetConfig(h, 4, f.slave), 0);
        o[0] = o[1] = o[2] = o[3] = -1;
        EXPECT_EQ(api().GX29_ReadPosition(h, &o[0], &o[1], &o[2], &o[3]), 15);
        EXPECT_EQ(o[0] | o[1] | o[2] | o[3], 0);
        sim_hid_fault(b, SIM_HID_FAULT_NO_REPLY, 0);
    }
}

TEST_F(GX29HidPositionsE2E, PresetFromTheNormalisedAngle) {
    const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    ASSERT_EQ(api().GX29_SetInterface(h, 1, nullptr), 0);
    struct Case {
        std::uint32_t field26;
        int preset;
    };
    for (const Case c : {Case{0, 0}, Case{1u << 25, 0x8000}, Case{(1u << 26) - 1024, 1}}) {
        sim_hid_set_angle(a, 0, c.field26 << 6, 0);
        int preset = -1;
        ASSERT_EQ(api().GX29_CalcPresetValue(h, &preset), 0);
        EXPECT_EQ(preset, c.preset) << c.field26;
    }
}

TEST_F(GX29HidPositionsE2E, InterfaceAndRevisionChecks) {
    const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    sim_hid_set_position(a, 0, 0, 77);
    int p = -1;
    EXPECT_EQ(api().GX29_ReadPosition(h, &p, nullptr, nullptr, nullptr), 18);
    ASSERT_EQ(api().GX29_SetInterface(h, 6, nullptr), 0);
    EXPECT_EQ(api().GX29_ReadPosition(h, &p, nullptr, nullptr, nullptr), 4);
    EXPECT_EQ(api().GX29_ReadNormalizedAngle(h, &p, nullptr, nullptr), 4);
    EXPECT_EQ(api().GX29_CalcPresetValue(h, &p), 4);
    EXPECT_EQ(api().GX29_ReadBissPosition(h, &p, nullptr, nullptr, nullptr, nullptr), 4);
    ASSERT_EQ(api().GX29_SetInterface(h, 2, nullptr), 0);
    ASSERT_EQ(api().GX29_ReadPosition(h, &p, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(p, 77);

    int fresh = 0;
    ASSERT_EQ(api().GX29_Open(&fresh), 0);
    EXPECT_EQ(api().GX29_ReadPosition(fresh, &p, nullptr, nullptr, nullptr), 25);
    EXPECT_EQ(api().GX29_Close(fresh), 0);
}

}  // namespace
