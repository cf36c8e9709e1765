// The RV chip object's register, parameter and sensor access on the stand-in BiSS layer.
#include <array>
#include <string>
#include <vector>

#include "rv_chip_fixture.h"

namespace {

using test_support::RvChipTest;

// One decoder case: the raw word, whether it came over SSI, the resolution setting, then the
// expected position and status.
struct Decode {
    std::uint32_t raw;
    bool ssi;
    std::uint32_t resolution;
    std::uint32_t position;
    std::uint32_t status;
};

class RvDecode : public ::testing::TestWithParam<Decode> {};

// In BiSS rows the position lies above two status bits that come out swapped: 0b1101 gives
// position 3 and status 2. In SSI rows the resolution picks how many low bits are cleared: setting
// 0 turns 0x0FFF into 0x0C00, setting 1 into 0x0E00. Settings 2 to 127 also add twice g less a
// constant, so 0x0F81 at setting 2 gives 0x0A00 + 0x15FC - 6 = 0x1FF6. The result is not cut back
// to 12 bits.
TEST_P(RvDecode, BissAndSsiWords) {
    std::uint32_t position = 0;
    // Starts at 9, which no row expects, so the SSI rows prove that the decoder writes a zero
    // status itself.
    std::uint32_t status = 9;
    RVClass::vDecodeSensor(GetParam().raw, GetParam().ssi, GetParam().resolution, &position, &status);
    EXPECT_EQ(position, GetParam().position);
    EXPECT_EQ(status, GetParam().status);
}

// SSI rows: raw 0x0800 converts to g = 0x0FFF; raw 0x0C35 converts to g = 0x0826, t = g.
INSTANTIATE_TEST_SUITE_P(
    Table, RvDecode,
    ::testing::Values(Decode{0b1101, false, 0, 3, 2}, Decode{0b1110, false, 0, 3, 1},
                      Decode{0x3FFF, false, 0, 0xFFF, 3}, Decode{0x0800, true, 0, 0x0C00, 0},
                      Decode{0x0800, true, 130, 0x0FFF, 0}, Decode{0x0800, true, 1, 0x0E00, 0},
                      Decode{0x0C35, true, 2, 0x0800 + 2 * 0x0826 - 6, 0},
                      Decode{0x0C35, true, 100, 0x0820 + 2 * 0x0826 - 254, 0},
                      Decode{0x0C35, true, 128, 0x0824, 0}, Decode{0x0C35, true, 129, 0x0826, 0},
                      // Sums below zero wrap in 32 bits.
                      Decode{0x0001, true, 2, 0xFFFFFFFAu + 2, 0}));

// Every resolution band at its first and last setting. Raw 0x0F81 converts to g = 0x0AFE (t = g),
// whose bits 7..1 are all set, so each band's mask keeps a different part of it.
INSTANTIATE_TEST_SUITE_P(
    Bands, RvDecode,
    ::testing::Values(Decode{0x0F81, true, 0, 0x0800, 0}, Decode{0x0F81, true, 1, 0x0A00, 0},
                      Decode{0x0F81, true, 2, 0x0A00 + 2 * 0x0AFE - 6, 0},
                      Decode{0x0F81, true, 3, 0x0A00 + 2 * 0x0AFE - 6, 0},
                      Decode{0x0F81, true, 4, 0x0A80 + 2 * 0x0AFE - 14, 0},
                      Decode{0x0F81, true, 7, 0x0A80 + 2 * 0x0AFE - 14, 0},
                      Decode{0x0F81, true, 8, 0x0AC0 + 2 * 0x0AFE - 30, 0},
                      Decode{0x0F81, true, 15, 0x0AC0 + 2 * 0x0AFE - 30, 0},
                      Decode{0x0F81, true, 16, 0x0AE0 + 2 * 0x0AFE - 62, 0},
                      Decode{0x0F81, true, 31, 0x0AE0 + 2 * 0x0AFE - 62, 0},
                      Decode{0x0F81, true, 32, 0x0AF0 + 2 * 0x0AFE - 126, 0},
                      Decode{0x0F81, true, 63, 0x0AF0 + 2 * 0x0AFE - 126, 0},
                      Decode{0x0F81, true, 64, 0x0AF8 + 2 * 0x0AFE - 254, 0},
                      Decode{0x0F81, true, 127, 0x0AF8 + 2 * 0x0AFE - 254, 0},
                      Decode{0x0F81, true, 128, 0x0AFC, 0}, Decode{0x0F81, true, 129, 0x0AFE, 0},
                      Decode{0x0F81, true, 130, 0x0AFE, 0}, Decode{0x0F81, true, 255, 0x0AFE, 0}));

class RvAccess : public RvChipTest {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests below can rely on a
    // selected interface.
    void SetUp() override { ASSERT_EQ(select(), eRV_OK); }
};

TEST_F(RvAccess, SetParamAndRegisterModes) {
    EXPECT_EQ(chip->eSetParam(eRV_PARAM_16, 0xA5, eRV_WRITE_VERIFY), eRV_OK);
    EXPECT_EQ(chipRegister(6), 0xA5);
    // The image is corrected and nothing is sent.
    link->log.clear();
    // The correction sets bit 7, turning 0x12 into 0x92. The return code tells the caller that the
    // value was changed, and despite eRV_WRITE_CHIP it reaches the image only.
    EXPECT_EQ(chip->eSetRegister(2, 0x12, eRV_WRITE_CHIP), eRV_CORRECTED_REGISTERS);
    EXPECT_EQ(image(2), 0x92u);
    EXPECT_TRUE(calls("WriteSlaveRegister").empty());
    // 128 is one past the last register and 0x100 one past the largest byte; each has its own
    // error code.
    EXPECT_EQ(chip->eSetRegister(128, 5, eRV_WRITE_CHIP), eRV_INVALID_ADDRESS);
    EXPECT_EQ(chip->eSetRegister(5, 0x100, eRV_WRITE_CHIP), eRV_INVALID_VALUE);
    // A register that keeps its value.
    chip0->stuck = {9, 14};
    // Only a verifying write notices that the chip kept its old value, because it compares what
    // the chip holds afterwards.
    EXPECT_EQ(chip->eSetRegister(9, 0x33, eRV_WRITE_VERIFY), eRV_VERIFY_FAILED);
    EXPECT_EQ(chip->eSetParam(eRV_PARAM_24, 0x44, eRV_WRITE_CHIP), eRV_OK);
    // The test mode register keeps its value unless VZAP == VPD: the image takes the chip's.
    setChipRegister(14, 0x07);
    // Register 14 ignores the write as well, but the result is eRV_TEST_MODE instead of
    // eRV_VERIFY_FAILED, and the image drops 0x55 for the chip's 0x07.
    EXPECT_EQ(chip->eSetParam(eRV_PARAM_30, 0x55, eRV_WRITE_VERIFY), eRV_TEST_MODE);
    EXPECT_EQ(param(eRV_PARAM_30), 0x07u);
    // A parameter without bits sends nothing.
    link->log.clear();
    EXPECT_EQ(chip->eSetParam(eRV_PARAM_31, 0, eRV_WRITE_VERIFY), eRV_OK);
    EXPECT_TRUE(calls("WriteSlaveRegister").empty());
}

TEST_F(RvAccess, RawRegisterAccessChecksBeforeSending) {
    // One element more than the 128 registers, so the count of 129 below is still backed by real
    // memory.
    std::array<std::uint32_t, 129> values{};
    std::uint32_t count = 0;
    link->log.clear();
    EXPECT_EQ(chip->eReadRegister(0, values.data(), &count), eRV_INVALID_VALUE);
    count = 129;
    EXPECT_EQ(chip->eWriteRegister(0, values.data(), &count), eRV_INVALID_VALUE);
    count = 2;
    // Both 127 and 2 are valid alone, but the range would end at register 128, so the address is
    // reported and not the count.
    EXPECT_EQ(chip->eReadRegister(127, values.data(), &count), eRV_INVALID_ADDRESS);
    values[1] = 0x100;
    count = 2;
    // The bad byte is the second one. The whole block is checked before the first write, so the
    // valid first byte is not sent either.
    EXPECT_EQ(chip->eWriteRegister(10, values.data(), &count), eRV_INVALID_VALUE);
    EXPECT_EQ(count, 0u);  // none written
    EXPECT_TRUE(calls("ReadSlaveRegister").empty());
    EXPECT_TRUE(calls("WriteSlaveRegister").empty());
    // Assigning the list also zeroes the remaining elements; the array is cleared again before the
    // read so that 0x33 can only come from the chip.
    values = {0x11, 0x22, 0x33};
    count = 3;
    EXPECT_EQ(chip->eWriteRegister(10, values.data(), &count), eRV_OK);
    values = {};
    EXPECT_EQ(chip->eReadRegister(10, values.data(), &count), eRV_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(values[2], 0x33u);
    EXPECT_EQ(image(10), 0u);  // raw access leaves the image alone
}

// Reading the parameters also repairs them. Register 2 gets bit 7 in both image and chip. Register
// 15 is cut from 0x7F to 0x01 in the image, while the chip receives 0x00, because sending bit 0
// would start programming. Register 124 already holds an acceptable value and stays as it is.
TEST_F(RvAccess, ReadParamsCorrectsAndNeverStartsProgramming) {
    setChipRegister(2, 0x12);
    setChipRegister(15, 0x7F);
    setChipRegister(124, 0x01);
    link->log.clear();
    EXPECT_EQ(chip->eReadParams(true), eRV_CORRECTED_REGISTERS);
    EXPECT_EQ(image(2), 0x92u);
    EXPECT_EQ(image(15), 0x01u);
    EXPECT_EQ(image(124), 0x01u);
    std::uint32_t flags[128];
    chip->data().eGetCorrectedRegisters(flags);
    EXPECT_EQ(flags[2], 1u);
    EXPECT_EQ(flags[15], 1u);
    // The simulated chip counts programming pulses, so zero shows that no write on the way carried
    // the programming bit.
    EXPECT_EQ(chip0->pulses, 0);
    EXPECT_EQ(chipRegister(2), 0x92);
    EXPECT_EQ(chipRegister(15), 0x00);  // written back without the programming bit
    EXPECT_EQ(chip->data().internal(eConfigPending), 1u);
}

TEST_F(RvAccess, WriteParamsVerifiesAndSendsNoProgrammingBit) {
    // Puts the programming bit in the image, where a plain copy of the image to the chip would
    // send it.
    chip->data().eSetRamValue(15, 0x01, false);
    chip->data().eSetRamValue(3, 0x33, false);
    chip->data().eSetRamValue(125, 0x44, false);
    std::array<std::uint32_t, RV_WRITE_PARAMS_FLAGS> flags{};
    EXPECT_EQ(chip->eWriteParams(1, flags.data()), eRV_OK);
    for (const auto f : flags) {
        EXPECT_EQ(f, 1u);
    }
    EXPECT_EQ(chip0->pulses, 0);
    EXPECT_EQ(chipRegister(125), 0x44);
    // Register 3 still holds 0x33 from the first pass, so the new image value 0x34 cannot verify.
    // Its flag alone drops to 0; the other nineteen stay 1, so one mismatch does not spoil the
    // report for the rest.
    chip0->stuck = {3};
    chip->data().eSetRamValue(3, 0x34, false);
    EXPECT_EQ(chip->eWriteParams(1, flags.data()), eRV_VERIFY_FAILED);
    for (std::size_t i = 0; i < flags.size(); ++i) {
        EXPECT_EQ(flags[i], i == 3 ? 0u : 1u) << i;
    }
    failCalls("WriteSlaveRegister 0 0 124", 12);
    link->log.clear();
    // A null flag array is accepted when the caller does not want the report. Failure code 12
    // surfaces as eRV_MASTER_COMM_FAILED, whereas the 15 used in the preset test surfaces as
    // eRV_COMM_FAILED, and the link is initialised once.
    EXPECT_EQ(chip->eWriteParams(0, nullptr), eRV_MASTER_COMM_FAILED);
    EXPECT_EQ(calls("InitBissComm").size(), 1u);
}

TEST_F(RvAccess, StatusGainAndDeviceId) {
    setChipRegister(118, 0x77);
    // 0x81 has just bits 7 and 0 set, and parameters 38 and 43 are each expected to read 1 from
    // this register.
    setChipRegister(119, 0x81);
    for (std::uint8_t i = 0; i < 4; ++i) {
        setChipRegister(static_cast<std::uint8_t>(120 + i), static_cast<std::uint8_t>(0xD0 + i));
    }
    EXPECT_EQ(chip->eReadGain(), eRV_OK);
    EXPECT_EQ(chip->eReadStatus(), eRV_OK);
    EXPECT_EQ(param(eRV_PARAM_37), 0x77u);
    EXPECT_EQ(param(eRV_PARAM_38), 1u);
    EXPECT_EQ(param(eRV_PARAM_43), 1u);
    std::uint32_t id[4] = {};
    EXPECT_EQ(chip->eReadDevId(id), eRV_OK);
    EXPECT_EQ(id[3], 0xD3u);
}

/// The register each sensor read asks for along with its frame (0: none).
std::vector<std::uint32_t> readAlong(RvChipTest& t, std::uint32_t statusEnable, std::uint32_t gainEnable,
                                     int reads) {
    t.chip->data().eSetCfgValue(eRV_READ_STATUS_ENABLE, statusEnable);
    t.chip->data().eSetCfgValue(eRV_READ_GAIN_ENABLE, gainEnable);
    std::vector<std::uint32_t> asked;
    for (int i = 0; i < reads; ++i) {
        // Cleared before each read, so the last log entry belongs to this read.
        t.link->log.clear();
        std::uint32_t p = 0;
        std::uint32_t s = 0;
        // EXPECT is required here, since a GoogleTest ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(t.chip->eReadSens(&p, &s), eRV_OK);
        const auto scd = t.link->log.back();
        // "ReadSCD 1" marks a frame that starts a register read, and communication parameter 8
        // then holds its address. On other frames that parameter may be left from an earlier
        // request, so 0 is recorded.
        asked.push_back(scd == "ReadSCD 1" ? t.link->com[8] : 0);
    }
    return asked;
}

TEST_F(RvAccess, ReadAlongStateMachine) {
    struct Row {
        std::uint32_t status;
        std::uint32_t gain;
        std::vector<std::uint32_t> asked;
    };
    // The stand-in completes a carried read after two frames.
    for (const Row& row : {Row{1, 1, {118, 0, 119, 0, 118, 0}}, Row{1, 0, {119, 0, 119, 0, 119, 0}},
                           Row{0, 1, {118, 0, 118, 0, 118, 0}}, Row{0, 0, {0, 0, 0, 0, 0, 0}}}) {
        // With both enables set, read 1 asks for 118, read 2 completes it, read 3 asks for 119,
        // and read 5 returns to 118. Six reads is an even number, so no request is left pending
        // when the next row changes the enables.
        EXPECT_EQ(readAlong(*this, row.status, row.gain, 6), row.asked) << row.status << row.gain;
    }
}

TEST_F(RvAccess, AReadAlongThatNeverCompletesIsAskedForAgainAfter100Reads) {
    // Far more frames than the test reads, so the request stays pending throughout.
    link->asyncFrames = 1000;
    const std::vector<std::uint32_t> asked = readAlong(*this, 1, 1, 203);
    // The first read asks, reads 2..101 do not, the 102nd asks again, and so on.
    std::vector<std::uint32_t> expected(203, 0);
    // Indexes 0, 101 and 202 are reads 1, 102 and 203. The address stays 118 although both enables
    // are set: an abandoned request is repeated, and the rotation does not move on to 119.
    expected[0] = expected[101] = expected[202] = 118;
    EXPECT_EQ(asked, expected);
}

TEST_F(RvAccess, ReadAlongRefreshesTheImageAndAFollowingAccessReinitialises) {
    setChipRegister(118, 0x66);
    setChipRegister(119, 0x01);
    // Four reads are just enough: two frames complete register 118 and two more complete 119.
    readAlong(*this, 1, 1, 4);
    EXPECT_EQ(image(118), 0x66u);
    EXPECT_EQ(image(119), 0x01u);
    // The access frame: the link is re-initialised before the next register access.
    link->log.clear();
    std::uint32_t v = 0;
    std::uint32_t n = 1;
    EXPECT_EQ(chip->eReadRegister(5, &v, &n), eRV_OK);
    const auto log = calls();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "InitBissComm");
    EXPECT_EQ(log.back(), "ReadSlaveRegister 0 0 5 1");
    link->log.clear();
    // The same access again goes straight to the register, so the re-initialisation is done once
    // and not before every access.
    EXPECT_EQ(chip->eReadRegister(5, &v, &n), eRV_OK);
    EXPECT_EQ(calls(), (std::vector<std::string>{"ReadSlaveRegister 0 0 5 1"}));
}

TEST_F(RvAccess, SensorChannelMustBeOnTheLine) {
    std::uint32_t p = 0;
    std::uint32_t s = 0;
    chip->data().eSetCfgValue(eRV_SENSID, 1);
    EXPECT_EQ(chip->eReadSens(&p, &s), eRV_INVALID_VALUE);
    // The slave id is still invalid, but an empty line is reported first, as a communication
    // failure.
    chip->data().eSetCfgValue(eRV_SLAVECOUNT, 0);
    EXPECT_EQ(chip->eReadSens(&p, &s), eRV_COMM_FAILED);
    // Positions and flags of the addressed slave.
    chip->data().eSetCfgValue(eRV_SENSID, 0);
    chip->data().eSetCfgValue(eRV_SLAVECOUNT, 1);
    bus.slave(0)->setPosition(0xABC);
    bus.slave(0)->setStatus(true, false);  // error active: nE = 0
    EXPECT_EQ(chip->eReadSens(&p, &s), eRV_OK);
    EXPECT_EQ(p, 0xABCu);
    EXPECT_EQ(s, 2u);  // raw bits nE = 0, nW = 1, swapped
}

TEST_F(RvAccess, PresetRestoresDirectionAndResolution) {
    // The chip's parameters read: the image holds its settings, and takes the new offset.
    const RV_ErrorEnum read = chip->eReadParams(true);
    ASSERT_TRUE(read == eRV_OK || read == eRV_CORRECTED_REGISTERS) << read;
    // Direction and resolution get non-zero values, so a preset that left them at zero would be
    // caught.
    chip->eSetParam(eRV_PARAM_16, 7, eRV_WRITE_CHIP);
    chip->eSetParam(eRV_PARAM_19, 1, eRV_WRITE_CHIP);
    bus.slave(0)->setPosition(0x500);
    EXPECT_EQ(chip->ePresetPos(256), eRV_INVALID_VALUE);
    EXPECT_EQ(chip->ePresetPos(255), eRV_OK);
    // Position 0x500 without its low four bits is 0x50. The old offset is 0 and the preset of 255
    // makes the last term vanish, so the new offset is 0x50.
    EXPECT_EQ(param(eRV_PARAM_17), 0x50u);  // 0x50 + 0 − (255 − 255)
    EXPECT_EQ(param(eRV_PARAM_16), 7u);
    EXPECT_EQ(param(eRV_PARAM_19), 1u);
    EXPECT_EQ(chipRegister(6), 7);
    // Makes the position read inside the preset fail. Both settings must still be back in the
    // image and in chip registers 6 and 8, where bit 5 of register 8 is parameter 19.
    failCalls("ReadSCD", 15);
    EXPECT_EQ(chip->ePresetPos(3), eRV_COMM_FAILED);
    EXPECT_EQ(param(eRV_PARAM_16), 7u);
    EXPECT_EQ(param(eRV_PARAM_19), 1u);
    EXPECT_EQ(chipRegister(6), 7);
    EXPECT_EQ(chipRegister(8) & 0x20, 0x20);
}

}  // namespace
