// Register transfers of a handle over the stand-in BiSS layer, checked at the chip: the bank
// register, single registers by image index, runs of chip registers, blocks and their limits.
#include <array>

#include "nl_link_fixture.h"

namespace {

using nl_link_test::Access;
using nl_link_test::LinkTest;

using Accesses = std::vector<Access>;

Access W(std::uint32_t bank, std::uint32_t address, std::uint32_t value) {
    return {true, bank, address, value};
}
Access R(std::uint32_t bank, std::uint32_t address, std::uint32_t value) {
    return {false, bank, address, value};
}

class NLRegistersTest : public LinkTest {};

TEST_F(NLRegistersTest, BankRegisterTakesBanksUpTo79) {
    select();
    EXPECT_EQ(handle->SwitchToBank(79), eNL_OK);
    EXPECT_EQ(handle->SwitchToBank(79), eNL_OK);
    EXPECT_EQ(chip->log, (Accesses{W(0, 64, 79), W(0, 64, 79)}));
    forget();
    EXPECT_EQ(handle->SwitchToBank(80), eNL_INVALID_VALUE);
    EXPECT_TRUE(link->log.empty());
}

TEST_F(NLRegistersTest, SetRegisterSelectsTheBankOfTheIndex) {
    struct Case {
        std::uint32_t index;
        std::uint32_t mode;
        Accesses expected;
    };
    const Case cases[] = {
        {200, 1, {W(0, 64, 2), W(2, 8, 0x5A)}},
        {10, 1, {W(0, 64, 0), W(0, 10, 0x5A)}},
        {100, 1, {W(0, 64, 0), W(0, 100, 0x5A)}},  // unbanked, and still bank 0 first
        {1087, 1, {W(0, 64, 15), W(15, 63, 0x5A)}},
        {200, 2, {W(0, 64, 2), W(2, 8, 0x5A), W(0, 64, 2), R(2, 8, 0x5A)}},
    };
    select();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        forget();
        EXPECT_EQ(handle->SetRegister(c.index, 0x5A, c.mode), eNL_OK);
        EXPECT_EQ(chip->log, c.expected);
        std::uint32_t image = 0;
        EXPECT_EQ(handle->data().eGetRegister(c.index, &image), eNL_OK);
        EXPECT_EQ(image, 0x5Au);
    }
}

// A bank selection that fails is the result of the transfer it was for, which is not sent: it
// would reach the bank selected before.
TEST_F(NLRegistersTest, ATransferAfterAFailedBankSelectionIsNotSent) {
    select();
    ASSERT_EQ(handle->SwitchToBank(3), eNL_OK);
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "read" : "write");
        forget();
        link->failCalls("WriteSlaveRegister 0 0 64 2", test_support::BusBiss::kCommFailed);
        std::uint32_t value = 0;
        std::uint32_t count = 1;
        const NL_ErrorEnum r = read ? handle->ReadRegisterBlock(200, &value, &count, true, false)
                                    : handle->WriteSingleRegister(200, 0x5A, true);
        EXPECT_NE(r, eNL_OK);
        EXPECT_TRUE(chip->log.empty());
    }
}

TEST_F(NLRegistersTest, SetRegisterRefusals) {
    // Mode 0 needs no interface and sends nothing.
    EXPECT_EQ(handle->SetRegister(300, 7, eNL_WRITE_IMAGE), eNL_OK);
    EXPECT_EQ(handle->SetRegister(300, 8, eNL_WRITE_CHIP), eNL_NO_INTERFACE);
    EXPECT_EQ(handle->SetRegister(1088, 1, eNL_WRITE_IMAGE), eNL_INVALID_ADDRESS);
    EXPECT_EQ(handle->SetRegister(5, 256, eNL_WRITE_IMAGE), eNL_INVALID_VALUE);
    select();
    EXPECT_EQ(handle->SetRegister(1088, 1, eNL_WRITE_CHIP), eNL_INVALID_ADDRESS);
    EXPECT_EQ(handle->SetRegister(5, 256, eNL_WRITE_CHIP), eNL_INVALID_VALUE);
    EXPECT_TRUE(link->log.empty());
    // A read-back that differs: 12, the image keeps the new value.
    chip->stuck.insert({2, 8});
    EXPECT_EQ(handle->SetRegister(200, 0x33, eNL_WRITE_AND_VERIFY), eNL_VERIFY_FAILED);
    std::uint32_t image = 0;
    EXPECT_EQ(handle->data().eGetRegister(200, &image), eNL_OK);
    EXPECT_EQ(image, 0x33u);
}

TEST_F(NLRegistersTest, WriteRegisterRunsOneRegisterAtATimeInTheSelectedBank) {
    select();
    slave().registers().write(64, 3);
    const std::uint32_t values[] = {9, 0x1A5, 7};
    std::uint32_t count = 1;
    EXPECT_EQ(handle->WriteRegister(130, &count, values), eNL_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(chip->log, (Accesses{W(3, 2, 9)}));
    forget();
    // 126, 127, then 128 folded into the window; only the low byte of a value goes out.
    count = 3;
    EXPECT_EQ(handle->WriteRegister(126, &count, values), eNL_OK);
    EXPECT_EQ(chip->log, (Accesses{W(0, 126, 9), W(0, 127, 0xA5), W(3, 0, 7)}));
    EXPECT_EQ(link->calls("WriteSlaveRegister").size(), 3u);
    // A failure stops the run; the count says how many were written.
    forget();
    link->failCalls("WriteSlaveRegister 0 0 12 ", 14);
    count = 3;
    EXPECT_EQ(handle->WriteRegister(11, &count, values), eNL_ACCESS_DENIED);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(chip->log, (Accesses{W(3, 11, 9)}));
}

TEST_F(NLRegistersTest, RunLimits) {
    std::array<std::uint32_t, 130> values{};
    // A write refused before anything is sent has written nothing: its count becomes 0.
    std::uint32_t count = 1;
    EXPECT_EQ(handle->WriteRegister(0, &count, values.data()), eNL_NO_INTERFACE);
    EXPECT_EQ(count, 0u);
    count = 1;
    EXPECT_EQ(handle->ReadRegister(0, &count, values.data()), eNL_NO_INTERFACE);
    EXPECT_EQ(handle->SwitchToBank(1), eNL_NO_INTERFACE);
    select();
    for (const std::uint32_t bad : {0u, 129u, 300u}) {
        count = bad;
        EXPECT_EQ(handle->WriteRegister(0, &count, values.data()), eNL_INVALID_VALUE) << bad;
        EXPECT_EQ(count, 0u);
        count = bad;
        EXPECT_EQ(handle->ReadRegister(0, &count, values.data()), eNL_INVALID_VALUE) << bad;
    }
    EXPECT_TRUE(link->log.empty());
    count = 128;
    EXPECT_EQ(handle->WriteRegister(0, &count, values.data()), eNL_OK);
    EXPECT_EQ(link->calls("WriteSlaveRegister").size(), 128u);
}

TEST_F(NLRegistersTest, ReadRegisterDeliversWhatWasRead) {
    select();
    for (std::uint8_t a = 0; a < 8; ++a) {
        slave().registers().write(a, static_cast<std::uint8_t>(0x10 + a));
    }
    std::array<std::uint32_t, 4> values{};
    std::uint32_t count = 3;
    // Bit 7 of the start folds it into the window.
    EXPECT_EQ(handle->ReadRegister(0x85, &count, values.data()), eNL_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(values, (std::array<std::uint32_t, 4>{0x15, 0x16, 0x17, 0}));
    EXPECT_EQ(link->calls("ReadSlaveRegister"), std::vector<std::string>{"ReadSlaveRegister 0 0 5 3"});
    // A failing read leaves the caller's words it did not read alone.
    values.fill(0xEE);
    link->failCalls("ReadSlaveRegister", 24);
    count = 3;
    EXPECT_EQ(handle->ReadRegister(0, &count, values.data()), eNL_BISS_COMM_FAILED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(values, (std::array<std::uint32_t, 4>{0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(NLRegistersTest, BlocksAndBankRanges) {
    select();
    slave().registers().writeBanked(5, 3, 0x44);
    slave().registers().writeBanked(5, 4, 0x45);
    std::array<std::uint32_t, 2> values{};
    std::uint32_t count = 2;
    EXPECT_EQ(handle->ReadRegisterBlock(6 * 64 + 3, values.data(), &count, true, true), eNL_OK);
    EXPECT_EQ(values, (std::array<std::uint32_t, 2>{0x44, 0x45}));
    EXPECT_EQ(chip->log, (Accesses{W(0, 64, 5), R(5, 3, 0x44), R(5, 4, 0x45)}));
    forget();
    const std::uint32_t block[] = {1, 2, 3};
    EXPECT_EQ(handle->WriteRegisterBlock(3 * 64 + 10, block, true, 3), eNL_OK);
    EXPECT_EQ(chip->log, (Accesses{W(0, 64, 2), W(2, 10, 1), W(2, 11, 2), W(2, 12, 3)}));
    // The bank range goes into the image at base + register, the bank as it is selected.
    forget();
    EXPECT_EQ(handle->ReadBankRange(10, 12, 3 * 64), eNL_OK);
    EXPECT_EQ(chip->log, (Accesses{R(2, 10, 1), R(2, 11, 2), R(2, 12, 3)}));
    for (std::uint32_t r = 10; r <= 12; ++r) {
        EXPECT_EQ(handle->data().image()[3 * 64 + r], r - 9);
    }
    // A chip in SSI answers no register read.
    forget();
    param(82, 1);
    count = 1;
    EXPECT_EQ(handle->ReadRegisterBlock(0, values.data(), &count, false, true), eNL_SSI_MODE);
    EXPECT_EQ(handle->ReadBankRange(0, 1, 0), eNL_SSI_MODE);
    EXPECT_TRUE(chip->log.empty());
}

}  // namespace
