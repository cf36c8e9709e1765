/*
 * Checks that writing a file whole either replaces the target completely or fails without leaving
 * anything behind. Both tests count the entries of a fresh folder to find leftovers.
 */
#include "common/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace {

using zemo::FileWriteResult;

// Counts direct entries only; a subfolder counts as one, whatever it holds.
std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(WholeFile, ReplacesTheTargetAndLeavesNoTemporary) {
    test_support::TempFolder dir;
    const std::string name = dir.file("out.hex");
    test_support::writeFile(name, "old contents, longer than the new ones");
    EXPECT_EQ(zemo::writeFileWhole(name, ":00000001FF\r\n"), FileWriteResult::written);
    EXPECT_EQ(test_support::readFile(name), ":00000001FF\r\n");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(WholeFile, RefusedTargetsStayAsTheyWere) {
    test_support::TempFolder dir;
    const std::string folder = dir.file("sub");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(zemo::writeFileWhole(folder, "x"), FileWriteResult::cannotOpen);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(zemo::writeFileWhole("", "x"), FileWriteResult::cannotOpen);
    EXPECT_EQ(zemo::writeFileWhole(dir.file("missing/out.hex"), "x"), FileWriteResult::cannotOpen);
    // Only the folder made above remains, so the missing parent was not created.
    EXPECT_EQ(entries(dir.path()), 1u);
}

}  // namespace
