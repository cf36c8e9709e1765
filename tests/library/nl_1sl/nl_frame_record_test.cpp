// NL's record of each chip's frame registers (bank 6 and bank 7, registers 8 to 11), filled by
// what the register transfers moved, following the chip's bank register; never by an image.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "library/nl_1sl/nl_frame_record.h"

namespace {

using nl_1sl::FrameRecord;

constexpr std::uint32_t kBank = FrameRecord::kBankRegister;

/// One register transfer of the chip at `slot`.
void transfer(FrameRecord& record, std::uint32_t slot, bool write, std::uint32_t address,
              std::initializer_list<std::uint32_t> values, bool ok = true) {
    record.access(slot, write, address, static_cast<std::uint32_t>(values.size()), values.begin(), ok);
}

std::uint32_t imageValue(const FrameRecord& record, std::uint32_t slot, std::uint32_t index) {
    const NL_DataClass image;
    std::uint32_t value = 0;
    record.decoding(slot, image).eGetRegister(index, &value);
    return value;
}

TEST(NLFrameRecord, TakesTheFrameRegistersOfTheBankTheChipSelected) {
    FrameRecord record;
    // Registers 8 to 11 read before any bank is known to be selected: nobody's.
    transfer(record, 2, false, 8, {1, 2, 3, 4});
    EXPECT_FALSE(record.knows(2, FrameRecord::kBissBank) || record.knows(2, FrameRecord::kSpiBank));
    // Bank 6 selected, then its frame registers read: the BiSS frame of that chip alone.
    transfer(record, 2, true, kBank, {6});
    transfer(record, 2, false, 8, {19, 12, 0x45, 5});
    EXPECT_TRUE(record.knows(2, FrameRecord::kBissBank));
    EXPECT_FALSE(record.knows(2, FrameRecord::kSpiBank));
    EXPECT_FALSE(record.knows(1, FrameRecord::kBissBank));
    EXPECT_EQ(imageValue(record, 2, 456), 19u);
    EXPECT_EQ(imageValue(record, 2, 459), 5u);
    std::uint32_t bank = 0;
    ASSERT_TRUE(record.bankKnown(2, &bank));
    EXPECT_EQ(bank, 6u);
    // Bank 7: the SPI frame, written.
    transfer(record, 2, true, kBank, {7});
    transfer(record, 2, true, 8, {17, 10, 1, 5});
    EXPECT_TRUE(record.knows(2, FrameRecord::kSpiBank));
    EXPECT_EQ(imageValue(record, 2, 520), 17u);
    // Another bank's registers 8 to 11 are none of the frames.
    transfer(record, 2, true, kBank, {3});
    transfer(record, 2, true, 8, {0, 0, 0, 0});
    EXPECT_EQ(imageValue(record, 2, 456), 19u);
    EXPECT_EQ(imageValue(record, 2, 520), 17u);
}

TEST(NLFrameRecord, AWriteWithNoGoodAnswerOrIntoABankNotKnownLeavesItsRegistersUnknown) {
    FrameRecord record;
    transfer(record, 0, true, kBank, {6});
    transfer(record, 0, false, 8, {19, 12, 0, 0});
    transfer(record, 0, true, 9, {11}, false);
    EXPECT_FALSE(record.knows(0, FrameRecord::kBissBank)) << "the chip holds 11 or 12";
    transfer(record, 0, false, 9, {11});
    EXPECT_TRUE(record.knows(0, FrameRecord::kBissBank));
    // A bank selection that got no good answer: which bank a write then reaches is not known.
    transfer(record, 0, true, kBank, {7}, false);
    std::uint32_t bank = 0;
    EXPECT_FALSE(record.bankKnown(0, &bank));
    transfer(record, 0, true, 10, {0});
    EXPECT_FALSE(record.knows(0, FrameRecord::kBissBank));
}

TEST(NLFrameRecord, TheSwitchingCommandsSetTheProtocolTheChipSpeaks) {
    FrameRecord record;
    transfer(record, 1, true, kBank, {6});
    transfer(record, 1, false, 8, {19, 12, 0x00, 0});
    transfer(record, 1, true, FrameRecord::kCommandRegister, {0xC2});
    EXPECT_EQ(imageValue(record, 1, 458), 0x40u) << "parameter 82 set";
    transfer(record, 1, true, FrameRecord::kCommandRegister, {0xC1}, false);
    EXPECT_EQ(imageValue(record, 1, 458), 0x40u) << "a switch the chip did not take";
    transfer(record, 1, true, FrameRecord::kCommandRegister, {0xC1});
    EXPECT_EQ(imageValue(record, 1, 458), 0x00u);
}

TEST(NLFrameRecord, AMoveForgetsEveryChip) {
    FrameRecord record;
    for (std::uint32_t slot = 0; slot < FrameRecord::kSlots; ++slot) {
        transfer(record, slot, true, kBank, {6});
        transfer(record, slot, false, 8, {19, 12, 0, 0});
    }
    record.clear();
    for (std::uint32_t slot = 0; slot < FrameRecord::kSlots; ++slot) {
        std::uint32_t bank = 0;
        EXPECT_FALSE(record.knows(slot, FrameRecord::kBissBank) || record.bankKnown(slot, &bank)) << slot;
    }
}

}  // namespace
