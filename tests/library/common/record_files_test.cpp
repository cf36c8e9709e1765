// The end of a register file and of a parameter file: the end record, its digits in either case.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/common/parameter_file.h"
#include "library/common/register_file.h"
#include "support/temp_folder.h"

namespace {

using test_support::TempFolder;

// Registers 0 to 15 hold 0 to 15.
const std::string kBlock = ":10000000000102030405060708090A0B0C0D0E0F78\r\n";

// The four ways to write the checksum FF in mixed case; the digits before it have no letters.
const char* const kEndRecords[] = {":00000001FF", ":00000001ff", ":00000001fF", ":00000001Ff"};

TEST(RecordFiles, ARegisterFileEndsWithTheEndRecordInEitherCase) {
    TempFolder folder;
    const std::string name = folder.file("registers.hex");
    for (const char* end : kEndRecords) {
        SCOPED_TRACE(end);
        test_support::writeFile(name, kBlock + end + "\r\n");
        chip_library::RegisterFileTable table;
        ASSERT_EQ(chip_library::readRegisterFile(name.c_str(), table), chip_library::RegisterFileStatus::kOk);
        // The block fills registers 0 to 15 without a gap, so the run that starts at register 0 is
        // 16 long.
        EXPECT_EQ(table.leadingRun(), 16u);
        EXPECT_EQ(table.value[15], 15);
        // A file of the end record alone, where the layout takes one.
        test_support::writeFile(name, std::string(end) + "\r\n");
        EXPECT_EQ(chip_library::readRegisterFile(name.c_str(), table, {.emptyAllowed = true}),
                  chip_library::RegisterFileStatus::kOk);
        // The same table was read into again: a run of 0 shows that the 16 registers of the first
        // read are gone.
        EXPECT_EQ(table.leadingRun(), 0u);
    }
}

TEST(RecordFiles, AParameterFileThatNeedsTheEndRecordTakesItInEitherCase) {
    TempFolder folder;
    const std::string name = folder.file("params.hex");
    chip_library::ParameterFileRules rules;
    // Matches the one data record of the block, which fills addresses 0 to 15.
    rules.registers = 16;
    rules.endRecordRequired = true;
    for (const char* end : kEndRecords) {
        SCOPED_TRACE(end);
        test_support::writeFile(name, kBlock + end + "\r\n");
        // Starts at 0xFF, so the 15 found at the end must come from the file; at() throws should
        // the reader hand over an address beyond the 16 registers.
        std::vector<std::uint8_t> image(16, 0xFF);
        const auto store = [&image](std::uint32_t address, std::uint8_t value) {
            image.at(address) = value;
            return true;
        };
        ASSERT_EQ(chip_library::readParameterFile(name.c_str(), rules, store),
                  chip_library::ParameterFileStatus::kOk);
        EXPECT_EQ(image[15], 15);
    }
}

}  // namespace
