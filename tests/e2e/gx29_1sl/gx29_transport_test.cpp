// Register words through the GX29 library, loaded at run time, to a simulated GX29 chip behind
// the simulated HID adapters and behind the simulated ZI3V, RU4Z and VO5Z.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "e2e/gx29_1sl/gx29_sim_fixture.h"
#include "sim/control_hid.h"

namespace {

using test_support::Gx29SimTest;

// Sends register words through the library and checks both ends: the return codes and images on
// the handle, and the words the simulated chip holds, which the tests set and read directly
// through the sim_ calls. The parameterized tests take handle and chip from the fixture and run
// once per adapter and access. The HID test puts two chips behind one adapter of its own, so it
// has to reset the simulation before and after itself.
test_support::Gx29Api& api() {
    return test_support::gx29Api();
}

using GX29TransportE2e = Gx29SimTest;

TEST_P(GX29TransportE2e, RunsAndSingleWords) {
    const int words[2] = {0x1234, 0x5678};
    // The count is in words while addresses advance by two, so two words from 0x406A land at
    // 0x406A and 0x406C.
    int count = 2;
    ASSERT_EQ(api().GX29_WriteRegister(h_, 0x406A, &count, words), 0);
    EXPECT_EQ(word(0x406A), 0x1234);
    EXPECT_EQ(word(0x406C), 0x5678);

    sim_gx_set_word(chip_, 0x4048, 0xA1A2);
    sim_gx_set_word(chip_, 0x404A, 0xB1B2);
    int read[2] = {};
    ASSERT_EQ(api().GX29_ReadRegister(h_, 0x4048, &count, read), 0);
    EXPECT_EQ(read[0], 0xA1A2);
    EXPECT_EQ(read[1], 0xB1B2);
    // The bank still selected on the chip after the read shows that the words travelled in bank
    // access; the values alone would look the same in either access.
    if (GetParam().bank) {
        std::uint8_t bank = 0;
        sim_gx_get_bank(chip_, &bank);
        EXPECT_EQ(bank, 13);
    }
    // A run across a high-byte boundary.
    sim_gx_set_word(chip_, 0x00FE, 0x0C0D);
    sim_gx_set_word(chip_, 0x0100, 0x0E0F);
    if (!GetParam().bank) {  // 0x00FE lies in no bank
        ASSERT_EQ(api().GX29_ReadRegister(h_, 0x00FE, &count, read), 0);
        EXPECT_EQ(read[0], 0x0C0D);
        EXPECT_EQ(read[1], 0x0E0F);
    }

    ASSERT_EQ(api().GX29_SetRegister(h_, 0x0402, 0x0077, eGX29_WRITE_VERIFY), 0);
    EXPECT_EQ(word(0x0402), 0x0077);
    int image = 0;
    ASSERT_EQ(api().GX29_GetRegister(h_, 0x0402, &image), 0);
    EXPECT_EQ(image, 0x0077);
    // An assignment yields its left operand as an lvalue in C++, so &(count = 1) sets the count
    // and passes its address in one expression.
    ASSERT_EQ(api().GX29_ReadRegister(h_, 0x42, &(count = 1), read), 0);
    // The identification words come from the chip in either access.
    ASSERT_EQ(api().GX29_ReadRegister(h_, 0xE000, &(count = 2), read), 0);
    EXPECT_EQ(read[0], SIM_GX29_ID);
    EXPECT_EQ(read[1], SIM_GX29_REVISION);
}

TEST_P(GX29TransportE2e, RefusedRequestsChangeNothing) {
    const std::uint16_t before = word(0x000C);
    EXPECT_EQ(api().GX29_SetRegister(h_, 0x000C, 0x0013, eGX29_WRITE), 21);
    EXPECT_EQ(word(0x000C), before);
    EXPECT_EQ(api().GX29_SetRegister(h_, 0x0402, 1, 3), 5);
    int values[2] = {};
    int count = -1;
    EXPECT_EQ(api().GX29_ReadRegister(h_, 0x0400, &count, values), 7);
    EXPECT_EQ(api().GX29_WriteRegister(h_, 0x0400, &count, values), 7);
    count = 2;
    EXPECT_EQ(api().GX29_ReadRegister(h_, 0x0401, &count, values), 6);
    // The start address is even, but the second of the two words would lie at 0x10000, beyond 16
    // bits.
    EXPECT_EQ(api().GX29_ReadRegister(h_, 0xFFFE, &count, values), 6);
    EXPECT_EQ(api().GX29_ReadRegister(h_, 0x0400, nullptr, values), 5);
    EXPECT_EQ(api().GX29_ReadRegister(h_, 0x0400, &count, nullptr), 5);
    count = 1;
    EXPECT_EQ(api().GX29_WriteRegister(h_, 0x0600, &count, values), GetParam().bank ? 6 : 0);
    // The last error outlives a successful call: in window access the write above returned 0, so
    // the code is still 5 from the null-pointer read, while in bank access that write itself left
    // 6.
    int code = 0;
    api().GX29_GetLastError(h_, &code, nullptr, nullptr);
    EXPECT_EQ(code, GetParam().bank ? 6 : 5);
}

INSTANTIATE_TEST_SUITE_P(Adapters, GX29TransportE2e, ::testing::ValuesIn(test_support::gx29Accesses()),
                         test_support::gx29AccessName);

// ---- The HID adapter --------------------------------------------------------------------------------

TEST(GX29TransportHid, WordsReachTheSensorOfTheSlaveIndex) {
    sim_hid_reset();
    sim_gx_reset();
    const int adapter = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000001");
    sim_hid_set_channels(adapter, 2);
    const int first = sim_gx29_attach_hid(adapter, 0);
    const int second = sim_gx29_attach_hid(adapter, 1);
    int h = 0;
    api().GX29_Open(&h);
    ASSERT_EQ(api().GX29_SetInterface(h, eGX29_INTERFACE_HID_MODE1, ""), 0);
    ASSERT_EQ(api().GX29_SetConfig(h, eGX29_CONFIG_SLAVE_COUNT, 2), 0);
    struct Case {
        int index;
        int chip;
    };
    for (const Case c : {Case{0, first}, Case{1, second}}) {
        ASSERT_EQ(api().GX29_SetConfig(h, eGX29_CONFIG_SLAVE_INDEX, c.index), 0);
        int count = 1;
        // Each chip gets its own value, 0x4000 or 0x4001, so a word sent to the wrong slave would
        // not match.
        const int value = 0x4000 + c.index;
        ASSERT_EQ(api().GX29_WriteRegister(h, 0x0402, &count, &value), 0);
        std::uint16_t stored = 0;
        sim_gx_get_word(c.chip, 0x0402, &stored);
        EXPECT_EQ(stored, value);
        int back = 0;
        ASSERT_EQ(api().GX29_ReadRegister(h, 0x0402, &count, &back), 0);
        EXPECT_EQ(back, value);
    }
    // A slave index at or above the slave count reaches nothing.
    ASSERT_EQ(api().GX29_SetConfig(h, eGX29_CONFIG_SLAVE_INDEX, 2), 0);
    int count = 1;
    int value = 0;
    // Emptying the log here makes the zero count below speak for the refused read alone, without
    // the exchanges of the loop above.
    sim_hid_clear_log(adapter);
    EXPECT_EQ(api().GX29_ReadRegister(h, 0x0402, &count, &value), 15);
    EXPECT_EQ(sim_hid_log_count(adapter), 0u);
    EXPECT_EQ(api().GX29_Close(h), 0);
    sim_hid_reset();
    sim_gx_reset();
}

}  // namespace
