/*
 * Exercises the run-time loader from opening a file through resolving and calling a function to
 * closing it, then the helpers that decide where a library is looked for. Handles pass from
 * openLibrary to loadFunctionSymbol and closeLibrary, with null as the failure value at each
 * stage. Path building and folder extraction are checked as plain string work, without loading
 * anything.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "interface/dynamic_library/dynamic_library.h"
#include "support/tree_path.h"

namespace {

namespace dl = dynamic_library;

TEST(DynamicLibrary, LoadsAFileAndResolvesPresentAndMissingSymbols) {
    dl::Handle module = dl::openLibrary(test_support::treePath(DYNLIB_FIXTURE_PATH));
    ASSERT_NE(module, nullptr);
    using Answer = int (*)();
    // The cast is unchecked, so Answer must match the fixture's C signature. The plain name
    // resolves because the fixture is compiled as C and its symbol is not mangled.
    auto answer = reinterpret_cast<Answer>(dl::loadFunctionSymbol(module, "fixture_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(dl::loadFunctionSymbol(module, "fixture_missing"), nullptr);
    // Nonzero means closed; a null handle gives 0 instead, as the next test shows.
    EXPECT_NE(dl::closeLibrary(module), 0);
}

TEST(DynamicLibrary, MissingFileGivesNull) {
    EXPECT_EQ(dl::openLibrary("libdoes-not-exist-anywhere.so"), nullptr);
    EXPECT_EQ(dl::openLibrary("/nonexistent/folder/libx.so"), nullptr);
    EXPECT_EQ(dl::closeLibrary(nullptr), 0);
    EXPECT_EQ(dl::loadFunctionSymbol(nullptr, "fixture_answer"), nullptr);
}

TEST(DynamicLibrary, DefaultFoldersAreTheSearchOrderThenThisModulesFolder) {
    const auto& folders = dl::defaultLibraryDirectoryPaths();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_TRUE(folders[0].empty());
    // Linked statically into this test, so "this module" is the test program.
    EXPECT_TRUE(std::filesystem::equivalent(folders[1],
                                            std::filesystem::read_symlink("/proc/self/exe").parent_path()));
    // Both calls must return the same object, so references to the list stay comparable by
    // address.
    EXPECT_EQ(&dl::defaultLibraryDirectoryPaths(), &folders);
}

TEST(DynamicLibrary, CandidatePathsFolderOuterNameInner) {
    const auto paths = dl::candidatePaths({"", "/opt/lib"}, {"liba.so", "libb.so"});
    ASSERT_EQ(paths.size(), 4u);
    // Joining an empty folder adds no separator, which leaves the bare name for the system's own
    // search.
    EXPECT_EQ(paths[0], std::filesystem::path("liba.so"));
    EXPECT_EQ(paths[1], std::filesystem::path("libb.so"));
    EXPECT_EQ(paths[2], std::filesystem::path("/opt/lib/liba.so"));
    EXPECT_EQ(paths[3], std::filesystem::path("/opt/lib/libb.so"));
}

TEST(DynamicLibrary, FoundThroughTheFolderList) {
    const std::filesystem::path fixture(test_support::treePath(DYNLIB_FIXTURE_PATH));
    const auto paths = dl::candidatePaths({"", fixture.parent_path()}, {DYNLIB_FIXTURE_NAME});
    // The bare name is not on the search path; the folder entry finds it.
    EXPECT_EQ(dl::openLibrary(paths[0]), nullptr);
    dl::Handle module = dl::openLibrary(paths[1]);
    ASSERT_NE(module, nullptr);
    dl::closeLibrary(module);
}

TEST(DynamicLibrary, FolderOfModuleFileOnBothStyles) {
    using W = std::wstring;
    EXPECT_EQ(dl::folderOfModuleFile(W(L"C:\\Tools\\lib\\sensor.dll"), L'\\'), W(L"C:\\Tools\\lib"));
    // The cut drops the last separator too, so a file in the drive root gives "C:" without a
    // backslash.
    EXPECT_EQ(dl::folderOfModuleFile(W(L"C:\\sensor.dll"), L'\\'), W(L"C:"));
    // With no separator present the input comes back whole, not as an empty folder.
    EXPECT_EQ(dl::folderOfModuleFile(W(L"sensor.dll"), L'\\'), W(L"sensor.dll"));
    // Wide characters are kept, and long paths are not cut.
    const W longFolder = L"C:\\" + W(300, L'\u00E9') + L"\\\u4E2D";
    // The folder has 3 + 300 + 2 = 305 characters, more than the 260 of Windows' MAX_PATH.
    EXPECT_EQ(dl::folderOfModuleFile(longFolder + L"\\x.dll", L'\\'), longFolder);
    EXPECT_EQ(dl::folderOfModuleFile(std::string("/usr/lib/x86_64/libRV16.so"), '/'), "/usr/lib/x86_64");
    EXPECT_EQ(dl::folderOfModuleFile(std::string(""), '/'), "");
}

TEST(DynamicLibrary, ExceptionTexts) {
    EXPECT_STREQ(dl::UnableToLoadSymbolException("FT_Open").what(),
                 "Unable to load dynamic library symbol: FT_Open");
    EXPECT_STREQ(dl::LibraryFileNotFoundException("ftd2xx.dll").what(),
                 "Unable to open dynamic library file: ftd2xx.dll");
    EXPECT_STREQ(dl::LibraryNotFoundException().what(), "");
    try {
        // Catching by the base type shows that one handler covers both exceptions and still gets
        // the specific text.
        throw dl::LibraryFileNotFoundException("x");
    } catch (const dl::LibraryNotFoundException& e) {
        EXPECT_STREQ(e.what(), "Unable to open dynamic library file: x");
    }
}

}  // namespace
