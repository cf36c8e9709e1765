/*
 * Checks that a whole-file write replaces the old contents, and that a write that cannot succeed
 * returns false and changes nothing, counting the folder's entries afterwards so that a leftover
 * temporary would show.
 */
#include "library/common/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace {

using test_support::readFile;
using test_support::TempFolder;

TEST(WriteFileWhole, ReplacesTheFileAndLeavesNoTemporary) {
    TempFolder dir;
    const std::string name = dir.file("out.txt");
    test_support::writeFile(name, "old contents that are longer");
    ASSERT_TRUE(chip_library::writeFileWhole(name.c_str(), "new\r\n"));
    EXPECT_EQ(readFile(name), "new\r\n");
    // A default-constructed directory_iterator marks the end, so the distance is the number of
    // entries.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WriteFileWhole, FailureKeepsWhatWasThere) {
    TempFolder dir;
    const std::string folder = dir.file("sub");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(chip_library::writeFileWhole(folder.c_str(), "x"));  // the name is a folder
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(chip_library::writeFileWhole(dir.file("missing/out.txt").c_str(), "x"));
    EXPECT_FALSE(chip_library::writeFileWhole(nullptr, "x"));
    EXPECT_FALSE(chip_library::writeFileWhole("", "x"));
    // The one entry left is sub itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
