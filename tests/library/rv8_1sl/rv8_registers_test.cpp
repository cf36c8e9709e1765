// Parameter and register access of the RV8 chip object against a simulated RV8 chip.
#include <string>
#include <vector>

#include "library/rv8_1sl/chip_fixture.h"

namespace {

using test_support::Rv8ChipTest;

TEST_F(Rv8ChipTest, ParametersThatCannotBeWrittenOrRead) {
    for (const std::uint32_t p : {32u, 33u, 41u, 42u, 47u, 35u, 36u, 37u, 38u, 39u, 40u, 43u}) {
        EXPECT_EQ(chip->eSetParam(static_cast<RV8_ParamEnum>(p), 0, eRV8_WRITE_IMAGE), eRV8_INVALID_PARAMETER)
            << p;
    }
    std::uint32_t v = 0;
    for (const std::uint32_t p : {32u, 33u, 41u, 42u, 47u}) {
        EXPECT_EQ(chip->eGetParam(static_cast<RV8_ParamEnum>(p), &v), eRV8_INVALID_PARAMETER) << p;
    }
    chip->data().eSetRamValue(118, 0x5A, false);
    EXPECT_EQ(chip->eGetParam(eRV8_PARAM_35, &v), eRV8_OK);
    EXPECT_EQ(v, 0x5Au);
}

TEST_F(Rv8ChipTest, ParameterWritesByMode) {
    // Without an interface: the image only, or 15.
    EXPECT_EQ(chip->eSetParam(eRV8_PARAM_18, 0x21, eRV8_WRITE_IMAGE), eRV8_OK);
    EXPECT_EQ(image(7), 0x21u);
    EXPECT_EQ(chip->eSetParam(eRV8_PARAM_18, 0x22, eRV8_WRITE_CHIP), eRV8_NO_INTERFACE);
    EXPECT_EQ(chip->eSetParam(eRV8_PARAM_18, 0x100, eRV8_WRITE_IMAGE), eRV8_INVALID_VALUE);
    select();
    EXPECT_EQ(chip->eSetParam(eRV8_PARAM_46, 0x1234, eRV8_WRITE_VERIFY), eRV8_OK);
    EXPECT_EQ(chipRegister(127), 0x12);
    EXPECT_EQ(chipRegister(126), 0x34);
    // The test-mode bits stay when the supply is not at the chip's voltage: 33, the image takes
    // what the chip holds.
    sim_rv8_set_zap_supply(0, 1, 0, 1);
    EXPECT_EQ(chip->eSetParam(eRV8_PARAM_31, 0x5A, eRV8_WRITE_VERIFY), eRV8_TEST_MODE);
    EXPECT_EQ(image(14), chipRegister(14));
    EXPECT_EQ(chip->eSetParam(eRV8_PARAM_34, 1, eRV8_WRITE_VERIFY), eRV8_TEST_MODE);
    EXPECT_EQ(image(15), chipRegister(15));
    sim_rv8_set_zap_supply(0, 1, 0, 0);

    // A failed write runs the sensor set-up, then reports the mapped status.
    failCalls("WriteSlaveRegister", 15);
    clearLog();
    EXPECT_EQ(chip->eSetParam(eRV8_PARAM_18, 0x33, eRV8_WRITE_CHIP), eRV8_COMM_FAILED);
    EXPECT_FALSE(calls("WriteMasterParams").empty());
    link->fault = nullptr;
}

TEST_F(Rv8ChipTest, AReadBackThatDiffersGives11) {
    select();
    // The gain register reads the measured gain, whatever was written to it.
    sim_rv8_set_field_strength(0, 140);
    EXPECT_EQ(chip->eSetRegister(118, 0x00, eRV8_WRITE_VERIFY), eRV8_VERIFY_FAILED);
    EXPECT_EQ(chip->eSetRegister(8, 0x11, eRV8_WRITE_VERIFY), eRV8_OK);
    EXPECT_EQ(chipRegister(8), 0x11);
}

TEST_F(Rv8ChipTest, RegisterWritesAndBlocks) {
    select();
    clearLog();
    // A corrected value is stored in the image but never written.
    EXPECT_EQ(chip->eSetRegister(2, 0x00, eRV8_WRITE_CHIP), eRV8_CORRECTED_REGISTERS);
    EXPECT_TRUE(calls("WriteSlaveRegister").empty());
    EXPECT_EQ(image(2), 0x80u);
    EXPECT_EQ(chip->eSetRegister(261, 1, eRV8_WRITE_CHIP), eRV8_INVALID_ADDRESS);

    std::uint32_t values[129] = {};
    std::uint32_t count = 0;
    EXPECT_EQ(chip->eReadRegister(0, values, &count), eRV8_INVALID_VALUE);
    count = 129;
    EXPECT_EQ(chip->eReadRegister(0, values, &count), eRV8_INVALID_VALUE);
    EXPECT_EQ(chip->eWriteRegister(0, values, &count), eRV8_INVALID_VALUE);
    const std::uint32_t three[3] = {0x0A, 0x0B, 0x0C};
    count = 3;
    EXPECT_EQ(chip->eWriteRegister(40, three, &count), eRV8_OK);
    count = 3;
    EXPECT_EQ(chip->eReadRegister(40, values, &count), eRV8_OK);
    EXPECT_EQ(values[2], 0x0Cu);
    // A failed read counts the registers it read, none here, and leaves the caller's entries.
    values[0] = 99;
    failCalls("ReadSlaveRegister", 15);
    count = 1;
    EXPECT_EQ(chip->eReadRegister(40, values, &count), eRV8_COMM_FAILED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(values[0], 99u);
}

/// Fresh RV8 chips at the slave ids `first` .. `chips` − 1, and none from `chips` up.
void chipsOnTheLine(unsigned first, unsigned chips) {
    for (unsigned id = first; id < 8; ++id) {
        if (id < chips) {
            sim_rv8_attach(id);
        } else {
            sim_biss_detach_slave(id);
        }
    }
}

TEST_F(Rv8ChipTest, ReadParamsProbesTheLine) {
    for (const unsigned chips : {1u, 3u, 8u}) {
        SCOPED_TRACE(chips);
        chipsOnTheLine(1, chips);
        select();
        EXPECT_EQ(cfg(eRV8_SLAVECOUNT), chips);
    }
}

TEST_F(Rv8ChipTest, AutoDetectFrameAsksRegister6OfEachSlaveInTurn) {
    ASSERT_EQ(chip->eSetInterface(eRV8_INTERFACE_RU4Z, ""), eRV8_OK);
    for (const unsigned chips : {0u, 2u, 8u}) {
        SCOPED_TRACE(chips);
        chipsOnTheLine(0, chips);
        chip->data().eSetCfgValue(eRV8_SLAVECOUNT, 5);
        chip->ulConfigBiss(eConfigBissSensor);
        clearLog();
        chip->vAutoDetectFrame();
        EXPECT_EQ(cfg(eRV8_SLAVECOUNT), chips);
        // Ids 0 up to the first that no slave takes, none above 7, in the register-access frame;
        // the line ends there with nothing more sent.
        std::vector<std::string> asked;
        for (unsigned id = 0; id <= chips && id < 8; ++id) {
            asked.push_back("ReadSlaveRegister 0 " + std::to_string(id) + " 6 1");
        }
        EXPECT_EQ(calls("ReadSlaveRegister"), asked);
        EXPECT_EQ(calls("SetFrameParam 0 0 64").size(), 1u);
        EXPECT_TRUE(calls("WriteSlaveRegister").empty());
    }
}

TEST_F(Rv8ChipTest, ReadParamsCorrectsAndReports) {
    ASSERT_EQ(chip->eSetInterface(eRV8_INTERFACE_RU4Z, ""), eRV8_OK);
    sim_biss_set_register(0, 2, 0x05);
    EXPECT_EQ(chip->eReadParams(true), eRV8_CORRECTED_REGISTERS);
    EXPECT_EQ(chipRegister(2), 0x85);  // written back
    std::uint32_t flags[128] = {};
    chip->data().eGetCorrectedRegisters(flags);
    for (int r = 0; r < 128; ++r) {
        EXPECT_EQ(flags[r], r == 2 ? 1u : 0u) << r;
    }
    EXPECT_EQ(internal(eConfigPending), 1u);

    // A failed read of 0..15 is reported and leaves the image alone.
    chip->data().eSetRamValue(5, 0x33, false);
    failCalls("ReadSlaveRegister 0 0 0 16", 15);
    EXPECT_EQ(chip->eReadParams(false), eRV8_COMM_FAILED);
    EXPECT_EQ(image(5), 0x33u);
    // Status 12 on 124..127: the communication is re-initialised.
    failCalls("ReadSlaveRegister 0 0 124 4", 12);
    clearLog();
    EXPECT_EQ(chip->eReadParams(false), eRV8_MASTER_COMM_FAILED);
    EXPECT_EQ(calls("InitBissComm").size(), 1u);
}

TEST_F(Rv8ChipTest, WriteParamsVerifiesTwentyRegisters) {
    select();
    std::uint32_t flags[20] = {};
    EXPECT_EQ(chip->eWriteParams(1, flags), eRV8_OK);
    for (const std::uint32_t f : flags) {
        EXPECT_EQ(f, 1u);
    }
    // The chip keeps register 15 within its rules: 0x81 and bits 1..6 clear. Planting a 0x7E in
    // the image behind the rules gives one register that reads back differently.
    sim_rv8_set_zap_supply(0, 1, 0, 1);  // test-mode bits locked: register 14 keeps its value
    chip->data().eSetRamValue(14, 0x77, false);
    EXPECT_EQ(chip->eWriteParams(1, flags), eRV8_VERIFY_FAILED);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(flags[k], k == 14 ? 0u : 1u) << k;
    }
    sim_rv8_set_zap_supply(0, 1, 0, 0);
}

TEST_F(Rv8ChipTest, CopyStatusGainAndDeviceId) {
    select();
    sim_rv8_set_otp(0, 0, 0x2A);
    sim_rv8_set_otp(0, 15, 0x7F);
    EXPECT_EQ(chip->eReadZapParams(), eRV8_OK);
    EXPECT_EQ(image(16), 0x2Au);
    EXPECT_EQ(image(31), 0x7Fu);
    std::uint32_t v = 0;
    EXPECT_EQ(chip->eGetZapParam(eRV8_PARAM_1, &v), eRV8_OK);
    EXPECT_EQ(v, 0x2Au);
    // A failed copy read stores nothing; status 12 alone re-initialises the communication.
    sim_rv8_set_otp(0, 0, 0x15);
    for (const auto& [status, code, reinitialised] :
         {std::tuple{12, eRV8_MASTER_COMM_FAILED, 1u}, std::tuple{15, eRV8_COMM_FAILED, 0u}}) {
        SCOPED_TRACE(status);
        failCalls("ReadSlaveRegister 0 0 16 16", status);
        clearLog();
        EXPECT_EQ(chip->eReadZapParams(), code);
        EXPECT_EQ(calls("InitBissComm").size(), reinitialised);
        EXPECT_EQ(image(16), 0x2Au);
    }
    sim_rv8_set_status_bits(0, 0x28);
    EXPECT_EQ(chip->eReadStatus(), eRV8_OK);
    EXPECT_EQ(image(119) & 0x78u, 0x28u);
    sim_rv8_set_field_strength(0, 140);
    EXPECT_EQ(chip->eReadGain(), eRV8_OK);
    EXPECT_EQ(param(eRV8_PARAM_35), 140u);  // the field strength at gain range 0
    const std::uint8_t id[4] = {1, 2, 3, 4};
    sim_rv8_set_device_id(0, id);
    std::uint32_t words[4] = {};
    EXPECT_EQ(chip->eReadDevId(words), eRV8_OK);
    EXPECT_EQ(words[3], 4u);
}

}  // namespace
