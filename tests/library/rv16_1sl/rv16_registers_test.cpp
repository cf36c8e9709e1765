// The RV16 chip object's register and parameter access against a simulated RV16 chip.
#include <gtest/gtest.h>

#include <array>

#include "library/rv16_1sl/chip_fixture.h"

namespace {

using test_support::ChipTest;

// Checks register and parameter access at three levels: raw register blocks, single registers and
// parameters kept in an image beside the chip, and whole-set reads and writes. Tests drive the
// chip object, then compare its image with the simulated chip's registers, so a value that reached
// only one side shows up. Failures are injected by matching the text of logged link calls, and the
// same log proves which accesses were made, in what order, and which were not. An interface has to
// be selected before anything reaches the chip; image-only writes work without one.
TEST_F(ChipTest, RawAccessNeedsAnInterfaceAndACountOfOneTo128) {
    // One entry more than the largest legal count, so that the rejected count of 129 still lies
    // within the buffer.
    std::array<std::uint32_t, 129> values{};
    std::uint32_t count = 1;
    EXPECT_EQ(chip->eReadRegister(0, values.data(), &count), eRV16_NO_INTERFACE);
    select();
    link->log.clear();
    for (std::uint32_t bad : {0u, 129u}) {
        count = bad;
        EXPECT_EQ(chip->eReadRegister(0, values.data(), &count), eRV16_INVALID_VALUE);
        EXPECT_EQ(chip->eWriteRegister(0, values.data(), &count), eRV16_INVALID_VALUE);
    }
    EXPECT_TRUE(link->log.empty());

    count = 4;
    const std::uint32_t written[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(chip->eWriteRegister(40, written, &count), eRV16_OK);
    // Values go to consecutive addresses from the start: 40 takes 0x11, so 41 holds 0x22.
    EXPECT_EQ(chipRegister(41), 0x22);
    count = 4;
    EXPECT_EQ(chip->eReadRegister(40, values.data(), &count), eRV16_OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(values[3], 0x44u);
    // A slave that does not answer: the mapped status.
    chip->data().eSetCfgValue(eRV16_CFG_SLAVE_ID, 5);
    EXPECT_EQ(chip->eReadRegister(40, values.data(), &count), eRV16_COMM_FAILED);
}

// The BiSS layer ends what a failed access left running in the master; the chip object adds no
// re-initialisation of its own (only a sensor read in BiSS mode marks one as pending).
TEST_F(ChipTest, AfterAFailedAccessTheNextOneWorksWithoutAReinitialisation) {
    select();
    std::array<std::uint32_t, 4> values{};
    std::uint32_t count = 4;
    // Only one call fails, with status 15; the writes that follow reach the chip normally.
    failCalls("ReadSlaveRegister", 15, 1);
    link->log.clear();
    EXPECT_EQ(chip->eReadRegister(40, values.data(), &count), eRV16_COMM_FAILED);
    for (int access = 0; access < 2; ++access) {
        // The count is passed by pointer, so it is set afresh for each access instead of relying
        // on what the failed read left there.
        count = 4;
        EXPECT_EQ(chip->eWriteRegister(40, values.data(), &count), eRV16_OK);
    }
    EXPECT_TRUE(calls("InitBissComm").empty());
}

TEST_F(ChipTest, SetRegisterStoresInTheImageAndWritesAndVerifiesByMode) {
    EXPECT_EQ(chip->eSetRegister(200, 5, eRV16_WRITE_IMAGE), eRV16_INVALID_ADDRESS);
    EXPECT_EQ(chip->eSetRegister(261, 5, eRV16_WRITE_IMAGE), eRV16_INVALID_ADDRESS);
    EXPECT_EQ(image(5), 0u);  // no aliasing of 261 onto 5
    EXPECT_EQ(chip->eSetRegister(40, 5, eRV16_WRITE_CHIP), eRV16_NO_INTERFACE);
    EXPECT_EQ(image(40), 5u);  // the image goes first
    select();
    EXPECT_EQ(chip->eSetRegister(40, 0x5A, eRV16_WRITE_IMAGE), eRV16_OK);
    // An image-only write reports success while the chip still holds 0; the next call, with the
    // same value, is what brings the two together.
    EXPECT_EQ(chipRegister(40), 0);
    EXPECT_EQ(chip->eSetRegister(40, 0x5A, eRV16_WRITE_VERIFY), eRV16_OK);
    EXPECT_EQ(chipRegister(40), 0x5A);
    // A corrected value is a notice and is not written.
    EXPECT_EQ(chip->eSetRegister(4, 0x00, eRV16_WRITE_CHIP), eRV16_CORRECTED_REGISTERS);
    // 0x00 is not a legal content for register 4: the image takes the corrected 0x20, and the
    // caller learns of it from the notice.
    EXPECT_EQ(image(4), 0x20u);
    // The device id registers do not take writes: the read-back differs.
    EXPECT_EQ(chip->eSetRegister(120, 0x01, eRV16_WRITE_VERIFY), eRV16_VERIFY_FAILED);
    failCalls("WriteSlaveRegister", 8);
    EXPECT_EQ(chip->eSetRegister(40, 1, eRV16_WRITE_CHIP), eRV16_USB_ERROR);
}

TEST_F(ChipTest, SetParamWritesExactlyTheRegistersOfTheFieldInRisingOrder) {
    select();
    link->log.clear();
    // The field spans two registers, with its low eight bits in register 6 and the upper ones in
    // register 7. Each register is read back before the next is written.
    EXPECT_EQ(chip->eSetParam(eRV16_PARAM_17, 1023, eRV16_WRITE_VERIFY), eRV16_OK);
    EXPECT_EQ(calls("WriteSlaveRegister").size(), 2u);
    const std::vector<std::string> access = [&] {
        std::vector<std::string> out;
        for (const std::string& c : link->log) {
            if (c.find("SlaveRegister") != std::string::npos) {
                // Shortens a logged call to its name and register address. Offset 4 into " 0 0 "
                // is its last space, so two characters give the space and one digit:
                // "WriteSlaveRegister 0 0 6 ..." becomes "WriteSlaveRegister 6". This works for
                // addresses below 10 only.
                out.push_back(c.substr(0, c.find(' ')) + c.substr(c.find(" 0 0 ") + 4, 2));
            }
        }
        return out;
    }();
    EXPECT_EQ(access, (std::vector<std::string>{"WriteSlaveRegister 6", "ReadSlaveRegister 6",
                                                "WriteSlaveRegister 7", "ReadSlaveRegister 7"}));
    EXPECT_EQ(chip->eSetParam(eRV16_PARAM_8, 16, eRV16_WRITE_CHIP), eRV16_INVALID_VALUE);
    EXPECT_EQ(chip->eSetParam(static_cast<RV16_ParamEnum>(51), 0, eRV16_WRITE_CHIP), eRV16_INVALID_PARAMETER);
    // This field is stored high byte first: 0x12 in register 126, 0x34 in 127.
    EXPECT_EQ(chip->eSetParam(eRV16_PARAM_49, 0x1234, eRV16_WRITE_CHIP), eRV16_OK);
    EXPECT_EQ(chipRegister(126), 0x12);
    EXPECT_EQ(chipRegister(127), 0x34);
}

TEST_F(ChipTest, SwitchToSsiOutputToleratesTheWriteThatTheChipCannotFinish) {
    select();
    // A chip that has changed to SSI output no longer answers register accesses, so status 15 on
    // the write to register 5 is expected when the parameter becomes 1. The same failure is
    // reported when it becomes 0.
    failCalls("WriteSlaveRegister 0 0 5", 15);
    EXPECT_EQ(chip->eSetParam(eRV16_PARAM_16, 1, eRV16_WRITE_CHIP), eRV16_OK);
    failCalls("WriteSlaveRegister 0 0 5", 15);
    EXPECT_EQ(chip->eSetParam(eRV16_PARAM_16, 0, eRV16_WRITE_CHIP), eRV16_COMM_FAILED);
}

TEST_F(ChipTest, TestModeBitsThatDoNotTakeBringTheImageBackAndGive34) {
    select();
    // With the lock set the simulated chip does not take these bits, so the read-back differs and
    // the image must return to 0 to match the chip.
    sim0.zap().testModeLocked = true;
    EXPECT_EQ(chip->eSetParam(eRV16_PARAM_27, 1, eRV16_WRITE_VERIFY), eRV16_TEST_MODE);
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_27), 0u);
    EXPECT_EQ(chip->eSetParam(eRV16_PARAM_25, 0x5A, eRV16_WRITE_VERIFY), eRV16_TEST_MODE);
    EXPECT_EQ(chip->valueOf(eRV16_PARAM_25), 0u);
    // Other parameters that do not read back give 11.
    EXPECT_EQ(chip->eSetParam(eRV16_PARAM_44, 1, eRV16_WRITE_VERIFY), eRV16_OK);
    // Puts a bit into the image that the chip does not keep. Clearing the parameter then sends the
    // whole register as 0x02, which reads back as 0x00.
    chip->data().eSetRamValue(124, 0x02, false);
    EXPECT_EQ(chip->eSetParam(eRV16_PARAM_44, 0, eRV16_WRITE_VERIFY), eRV16_VERIFY_FAILED);
}

TEST_F(ChipTest, ReadParamsCorrectsRegisterFourInImageAndChipWithANotice) {
    setChipRegister(4, 0x00);
    setChipRegister(9, 0x47);
    setChipRegister(126, 0xAB);
    setChipRegister(124, 0xFF);
    ASSERT_EQ(chip->eSetInterface(eRV16_INTERFACE_RU4Z, ""), eRV16_OK);
    EXPECT_EQ(chip->eReadParams(true), eRV16_CORRECTED_REGISTERS);
    EXPECT_EQ(image(4), 0x20u);
    EXPECT_EQ(chipRegister(4), 0x20);
    EXPECT_EQ(image(9), 0x47u);
    EXPECT_EQ(image(126), 0xABu);
    // The chip was given 0xFF, yet the image holds 0x01, and the flags below show that this does
    // not count as a correction.
    EXPECT_EQ(image(124), 0x01u);
    std::array<std::uint32_t, 128> flags{};
    chip->data().eGetCorrectedRegisters(flags.data());
    for (std::uint32_t r = 0; r < 128; ++r) {
        EXPECT_EQ(flags[r], r == 4 ? 1u : 0u) << r;
    }
    chip->eSetErrorLog(eRV16_CORRECTED_REGISTERS, false, eRV16_ERRTYPE_NONE, "");
    EXPECT_EQ(
        chip->errorLog().newest().text,
        "Corrected invalid RAM value according to the chip's specification. Corrected registers: \n 0x04 ");
    // A second read finds nothing to correct.
    EXPECT_EQ(chip->eReadParams(false), eRV16_OK);
}

TEST_F(ChipTest, ReadParamsRetriesOnceAndMapsBlockFailures) {
    ASSERT_EQ(chip->eSetInterface(eRV16_INTERFACE_RU4Z, ""), eRV16_OK);
    // The pattern matches the block of 16 registers starting at address 0. A single failure is
    // absorbed by the retry, and the caller sees success.
    failCalls("ReadSlaveRegister 0 0 0 16", 15, 1);
    EXPECT_EQ(chip->eReadParams(false), eRV16_OK);
    const std::pair<int, RV16_ErrorEnum> cases[] = {{12, eRV16_MASTER_COMM_FAILED},
                                                    {8, eRV16_USB_ERROR},
                                                    {14, eRV16_ACCESS_DENIED},
                                                    {15, eRV16_COMM_FAILED}};
    for (const auto& [status, code] : cases) {
        EXPECT_EQ(chip->eReadParams(false), eRV16_OK);  // nothing left over from the last case
        // Two failures use up both the first attempt and the retry, so the mapped status reaches
        // the caller.
        failCalls("ReadSlaveRegister 0 0 0 16", status, 2);
        link->log.clear();
        EXPECT_EQ(chip->eReadParams(false), code) << status;
        // Status 12 re-initialises the communication once more after the retry.
        EXPECT_EQ(calls("InitBissComm").size(), status == 12 ? 2u : 1u) << status;
    }
}

// The 20 flags cover registers 0 to 15 in entries 0 to 15 and registers 124 to 127 in entries 16
// to 19; 1 means that the read-back matched.
TEST_F(ChipTest, WriteParamsVerifiesBothBlocksAndTellsWhichRegistersDiffer) {
    select();
    std::array<std::uint32_t, 20> flags{};
    EXPECT_EQ(chip->eWriteParams(1, flags.data()), eRV16_OK);
    EXPECT_EQ(flags,
              (std::array<std::uint32_t, 20>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));

    // Register 14 is locked: 34. Register 15 bit 0 fires a pulse and reads 0: after 14, 11.
    sim0.zap().testModeLocked = true;
    chip->eSetRegister(14, 0x33, eRV16_WRITE_IMAGE);
    EXPECT_EQ(chip->eWriteParams(1, flags.data()), eRV16_TEST_MODE);
    EXPECT_EQ(flags[14], 0u);
    EXPECT_EQ(flags[15], 1u);
    chip->eSetRegister(15, 0x01, eRV16_WRITE_IMAGE);
    // Registers 14 and 15 now both differ, and the general verify error takes precedence over the
    // test mode one.
    EXPECT_EQ(chip->eWriteParams(1, flags.data()), eRV16_VERIFY_FAILED);
    EXPECT_EQ(flags[15], 0u);
    // Both registers go back to values that verify, so the next failure can come from register 124
    // alone.
    chip->eSetRegister(15, 0x00, eRV16_WRITE_IMAGE);
    chip->eSetRegister(14, 0x00, eRV16_WRITE_IMAGE);
    // Register 124 keeps only bit 0.
    chip->eSetRegister(124, 0x02, eRV16_WRITE_IMAGE);
    EXPECT_EQ(chip->eWriteParams(1, flags.data()), eRV16_VERIFY_FAILED);
    EXPECT_EQ(flags[16], 0u);
    EXPECT_EQ(flags[17], 1u);
    // Without verify nothing is read back and the flags stay.
    flags.fill(7);
    link->log.clear();
    EXPECT_EQ(chip->eWriteParams(0, flags.data()), eRV16_OK);
    EXPECT_TRUE(calls("ReadSlaveRegister").empty());
    EXPECT_EQ(flags[0], 7u);
    failCalls("WriteSlaveRegister 0 0 0 ", 12);
    link->log.clear();
    EXPECT_EQ(chip->eWriteParams(1, flags.data()), eRV16_MASTER_COMM_FAILED);
    EXPECT_EQ(calls("InitBissComm").size(), 1u);
    // A failure in the first block ends the call before the block at 124 is sent.
    EXPECT_TRUE(calls("WriteSlaveRegister 0 0 124").empty());
}

TEST_F(ChipTest, ZapParamsReadTheOtpCopyAndStopAtACorrectedRegister15) {
    select();
    // OTP entry i lands in image register 16 + i: entry 2 in register 18, entry 14 in register 30.
    sim0.setOtp(2, 0x42);
    sim0.setOtp(14, 0x99);
    EXPECT_EQ(chip->eReadZapParams(), eRV16_OK);
    EXPECT_EQ(image(18), 0x42u);
    EXPECT_EQ(image(30), 0x99u);
    std::uint32_t value = 0;
    EXPECT_EQ(chip->eGetZapParam(eRV16_PARAM_4, &value), eRV16_OK);
    EXPECT_EQ(value, 0x42u);
    EXPECT_EQ(chip->eGetZapParam(eRV16_PARAM_48, &value), eRV16_OK);
    EXPECT_EQ(value, 0x99u);

    sim0.setOtp(2, 0x43);
    // Register 15 is read ahead of the OTP copies; correcting its 0x02 to 0x00 ends the call, so
    // the new 0x43 never arrives.
    setChipRegister(15, 0x02);
    EXPECT_EQ(chip->eReadZapParams(), eRV16_CORRECTED_REGISTERS);
    EXPECT_EQ(image(15), 0x00u);
    EXPECT_EQ(image(18), 0x42u);  // not reached
}

TEST_F(ChipTest, ZapParamsReadEveryOtpCopyIntoItsRegister) {
    select();
    // A different value in every OTP copy (registers 16..32); registers 14 and 33 stay as they are.
    chip->data().eSetRamValue(14, 0x5A, false);
    chip->data().eSetRamValue(33, 0xA5, false);
    // The chip's values differ from the image's on both sides of the range, so a read that strays
    // to 14 or 33 would change the image and be noticed.
    setChipRegister(14, 0x11);
    setChipRegister(33, 0x22);
    setChipRegister(15, 0x81);
    for (std::uint32_t i = 0; i < 17; ++i) {
        // Steps of 7 keep all 17 values distinct and within a byte: the last is 0x30 + 112 = 0xA0.
        // A swapped or shifted copy therefore cannot pass.
        sim0.setOtp(i, static_cast<std::uint8_t>(0x30 + 7 * i));
    }
    ASSERT_EQ(chip->eReadZapParams(), eRV16_OK);
    for (std::uint32_t i = 0; i < 17; ++i) {
        EXPECT_EQ(image(16 + i), 0x30u + 7 * i) << 16 + i;
    }
    EXPECT_EQ(image(15), 0x81u);
    EXPECT_EQ(image(14), 0x5Au);
    EXPECT_EQ(image(33), 0xA5u);
}

TEST_F(ChipTest, DeviceIdIsRegisters120To123) {
    select();
    // The call takes no count, so the buffer must have room for all four registers.
    std::array<std::uint32_t, 4> id{};
    EXPECT_EQ(chip->eReadDevId(id.data()), eRV16_OK);
    EXPECT_EQ(id, (std::array<std::uint32_t, 4>{0x52, 0x56, 0x31, 0x36}));
}

}  // namespace
