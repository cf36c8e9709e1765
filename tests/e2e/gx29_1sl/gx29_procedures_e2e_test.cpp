// The GX29 library's chip procedures and HID positions through its exports, loaded at run time,
// over the simulated ZI3V, RU4Z and VO5Z with a simulated GX29 chip on the BiSS line and over the
// simulated HID adapters: the I2C device behind the chip, the ADC values, the firmware revision,
// firmware flashing, and the position reads of the HID adapter.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/gx29_1sl/gx29_api.h"
#include "sim/control.h"
#include "sim/control_gx29.h"
#include "sim/control_hid.h"
#include "support/sim_adapters.h"

namespace {

using test_support::SimAdapter;

/// The exports of the chip procedures and positions, bound by name beside the shared binding.
struct ProcedureApi {
    explicit ProcedureApi(test_support::Gx29Api& base) : gx(base) {
#define GX29_BIND(name) name = gx.library.bind<decltype(&::name)>(#name)
        GX29_BIND(GX29_WriteRegister_I2C);
        GX29_BIND(GX29_WriteRegister_I2C_Ex);
        GX29_BIND(GX29_ReadRegister_I2C);
        GX29_BIND(GX29_ReadAdcValues);
        GX29_BIND(GX29_ReadFirmwareRevision);
        GX29_BIND(GX29_FlashFirmware);
        GX29_BIND(GX29_ReadPosition);
        GX29_BIND(GX29_ReadCapturedPosition);
        GX29_BIND(GX29_ReadNormalizedAngle);
#undef GX29_BIND
    }
    test_support::Gx29Api& gx;
    decltype(&::GX29_WriteRegister_I2C) GX29_WriteRegister_I2C;
    decltype(&::GX29_WriteRegister_I2C_Ex) GX29_WriteRegister_I2C_Ex;
    decltype(&::GX29_ReadRegister_I2C) GX29_ReadRegister_I2C;
    decltype(&::GX29_ReadAdcValues) GX29_ReadAdcValues;
    decltype(&::GX29_ReadFirmwareRevision) GX29_ReadFirmwareRevision;
    decltype(&::GX29_FlashFirmware) GX29_FlashFirmware;
    decltype(&::GX29_ReadPosition) GX29_ReadPosition;
    decltype(&::GX29_ReadCapturedPosition) GX29_ReadCapturedPosition;
    decltype(&::GX29_ReadNormalizedAngle) GX29_ReadNormalizedAngle;
};

/// Kept loaded for the life of the process, as a host keeps its chip library.
ProcedureApi& api() {
    static auto* base = new test_support::Gx29Api(GX29_LIBRARY);
    static auto* loaded = new ProcedureApi(*base);
    return *loaded;
}

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(GX29_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- BiSS adapters ------------------------------------------------------------------------------

class GX29ProceduresE2E : public ::testing::TestWithParam<SimAdapter> {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        GetParam().prepare();
        chip = sim_gx29_attach_biss(0);
        ASSERT_GE(chip, 0);
        ASSERT_EQ(api().gx.GX29_Open(&h), 0);
        // The library's interfaces 3, 4, 5 are the BiSS layer's 4, 5, 6.
        ASSERT_EQ(api().gx.GX29_SetInterface(h, static_cast<int>(GetParam().interfaceNumber) - 1, ""), 0)
            << lastError();
    }
    void TearDown() override {
        EXPECT_EQ(api().gx.GX29_Close(h), 0);
        sim_biss_reset();
    }
    std::string lastError() {
        int code = 0, type = 0;
        char text[GX29_ERROR_TEXT_SIZE] = {};
        api().gx.GX29_GetLastError(h, &code, &type, text);
        return std::to_string(code) + " " + text;
    }
    std::uint8_t i2c(int offset) const {
        std::uint8_t b = 0;
        sim_gx_get_i2c_byte(chip, static_cast<std::uint8_t>(offset), &b);
        return b;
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
        api().gx.GX29_GetLastError(h, &code, &type, text);
        EXPECT_EQ(code, c.code);
    }
}

TEST_P(GX29ProceduresE2E, AdcValuesAndFirmwareRevision) {
    sim_gx_set_adc(chip, 0x0102, 0x8384, 0xFFFE);
    ASSERT_EQ(api().GX29_ReadAdcValues(h), 0) << lastError();
    const int expected[] = {0x0102, 0x8384, 0xFFFE};
    for (int i = 0; i < 3; ++i) {
        int word = 0;
        EXPECT_EQ(api().gx.GX29_GetRegister(h, 0x0508 + 2u * static_cast<unsigned>(i), &word), 0);
        EXPECT_EQ(word, expected[i]);
    }
    sim_gx_set_firmware_revision(chip, 0x17);
    int revision = 0;
    ASSERT_EQ(api().GX29_ReadFirmwareRevision(h, &revision), 0);
    EXPECT_EQ(revision, 0x17);
}

TEST_P(GX29ProceduresE2E, FirmwareReachesTheBootLoader) {
    const std::string file = std::string(GX29_TEST_DATA_DIR) + "/end_mid_chunk.hex";
    ASSERT_EQ(api().GX29_FlashFirmware(h, file.c_str()), 0) << lastError();
    char text[256] = {};
    std::size_t length = 0;
    sim_gx_firmware_text(chip, text, sizeof text, &length);
    EXPECT_EQ(std::string(text, length), fixture("end_mid_chunk.hex").substr(0, 101));
    const std::string bad = std::string(GX29_TEST_DATA_DIR) + "/bad_checksum.hex";
    EXPECT_EQ(api().GX29_FlashFirmware(h, bad.c_str()), 10);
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
        ASSERT_EQ(api().gx.GX29_Open(&h), 0);
        ASSERT_EQ(api().gx.GX29_UseRevision(h, 0x9041), 0);
    }
    void TearDown() override {
        EXPECT_EQ(api().gx.GX29_Close(h), 0);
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
    ASSERT_EQ(api().gx.GX29_SetInterface(h, 1, nullptr), 0);
    ASSERT_EQ(api().gx.GX29_SetConfig(h, 3, 2), 0);

    int o[4] = {};
    ASSERT_EQ(api().GX29_ReadPosition(h, &o[0], &o[1], &o[2], &o[3]), 0);
    EXPECT_EQ(o[0], 1000);
    EXPECT_EQ(o[1], 0xABC);
    EXPECT_EQ(o[2], 0x1234);
    EXPECT_EQ(o[3], 0x2B);
    ASSERT_EQ(api().gx.GX29_SetConfig(h, 4, 1), 0);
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
        ASSERT_EQ(api().gx.GX29_SetConfig(h, 4, f.slave), 0);
        o[0] = o[1] = o[2] = o[3] = -1;
        EXPECT_EQ(api().GX29_ReadPosition(h, &o[0], &o[1], &o[2], &o[3]), 15);
        EXPECT_EQ(o[0] | o[1] | o[2] | o[3], 0);
        sim_hid_fault(b, SIM_HID_FAULT_NO_REPLY, 0);
    }
}

TEST_F(GX29HidPositionsE2E, InterfaceAndRevisionChecks) {
    const int a = sim_hid_add_adapter(SIM_HID_KIND_A, "0007-00000001");
    sim_hid_set_position(a, 0, 0, 77);
    int p = -1;
    EXPECT_EQ(api().GX29_ReadPosition(h, &p, nullptr, nullptr, nullptr), 18);
    ASSERT_EQ(api().gx.GX29_SetInterface(h, 6, nullptr), 0);
    EXPECT_EQ(api().GX29_ReadPosition(h, &p, nullptr, nullptr, nullptr), 4);
    EXPECT_EQ(api().GX29_ReadNormalizedAngle(h, &p, nullptr, nullptr), 4);
    ASSERT_EQ(api().gx.GX29_SetInterface(h, 2, nullptr), 0);
    ASSERT_EQ(api().GX29_ReadPosition(h, &p, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(p, 77);

    int fresh = 0;
    ASSERT_EQ(api().gx.GX29_Open(&fresh), 0);
    EXPECT_EQ(api().GX29_ReadPosition(fresh, &p, nullptr, nullptr, nullptr), 25);
    EXPECT_EQ(api().gx.GX29_Close(fresh), 0);
}

}  // namespace
