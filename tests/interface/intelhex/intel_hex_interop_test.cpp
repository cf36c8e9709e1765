// Cross-checks against srecord's srec_cat, an independent Intel HEX implementation: it must
// read what we write, and we must read what it writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "interface/intelhex/intel_hex.h"
#include "interface/intelhex/intel_hex_parser.h"
#include "interface/intelhex/intel_hex_text.h"

namespace {

using fileFormat::IntelHex;
using fileFormat::intelHex::IntelHexVariant;
namespace fs = std::filesystem;

// Each test gets its own temporary folder, named after the test and the process id, so that tests
// run side by side in several processes don't overwrite each other's files.
class IntelHexInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(SREC_CAT).empty()) {
            GTEST_SKIP() << "srec_cat not found";
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() /
                  ("intelhex_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when folder_ was not yet set, so nothing may
        // be removed then.
        if (!folder_.empty()) {
            fs::remove_all(folder_);
        }
    }

    static void run(const std::string& arguments) {
        const std::string command = std::string(SREC_CAT) + " " + arguments;
        // A fatal assertion needs a function returning void, and it leaves just run, not the test
        // that called it.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static std::string slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void spill(const fs::path& path, const std::string& bytes) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before srec_cat opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path folder_;
};

struct InteropCase {
    IntelHexVariant variant;
    const char* addressLength;  // srec_cat's name for the variant
    std::uint32_t start;
    std::size_t length;
};

// The two longer images start shortly before a 64 KiB boundary and cross two of them. For example
// 0x1FFF3 + 70000 = 0x31163, which passes 0x20000 after 13 bytes and later 0x30000.
const InteropCase cases[] = {
    {IntelHexVariant::I08HEX, "2", 0x0123, 3000},
    {IntelHexVariant::I16HEX, "3", 0x1FFF3, 70000},
    {IntelHexVariant::I32HEX, "4", 0x2FFF7, 70000},
};

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(random());
    }
    return bytes;
}

TEST_F(IntelHexInterop, SrecCatReadsWhatWeWrite) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addressLength);
        const std::string bytes = randomBytes(c.length, c.start);
        const IntelHex hex({{c.start, std::vector<std::uint8_t>(bytes.begin(), bytes.end())}}, c.variant, 32);
        spill(folder_ / "ours.hex", fileFormat::to_string(hex));
        // Raw binary has no addresses, so the negative offset moves the image down to 0. Without
        // it the output would begin with c.start bytes of filler and could not equal bytes.
        run((folder_ / "ours.hex").string() + " -intel -offset -" + std::to_string(c.start) + " -o " +
            (folder_ / "back.bin").string() + " -binary");
        EXPECT_EQ(slurp(folder_ / "back.bin"), bytes);
    }
}

TEST_F(IntelHexInterop, WeReadWhatSrecCatWrites) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addressLength);
        const std::string bytes = randomBytes(c.length, c.start + 1);
        spill(folder_ / "in.bin", bytes);
        run((folder_ / "in.bin").string() + " -binary -offset " + std::to_string(c.start) + " -o " +
            (folder_ / "theirs.hex").string() + " -intel -address-length=" + c.addressLength + " -obs=32");
        std::ifstream in(folder_ / "theirs.hex", std::ios::binary);
        IntelHex hex;
        in >> hex;
        // A single run is expected, so the reader must join the short records again and apply the
        // address records between them.
        EXPECT_EQ(hex.getData(),
                  (IntelHex::AddressMap{{c.start, std::vector<std::uint8_t>(bytes.begin(), bytes.end())}}));
    }
}

}  // namespace
