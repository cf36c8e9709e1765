// Intel HEX text: a file that reads gives text that reads back to the same records and the same
// address map; a file that does not read leaves the target as it was.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "interface/intelhex/intel_hex.h"
#include "interface/intelhex/intel_hex_parser.h"
#include "interface/intelhex/intel_hex_text.h"

namespace {

const fileFormat::IntelHex& sentinel() {
    static const fileFormat::IntelHex hex({{0x10, {0xAA, 0x55}}},
                                          fileFormat::intelHex::IntelHexVariant::I32HEX, 16);
    return hex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    fileFormat::IntelHex hex = sentinel();
    try {
        in >> hex;
    } catch (const std::exception&) {
        FUZZ_CHECK(fileFormat::to_string(hex) == fileFormat::to_string(sentinel()));
        return 0;
    }
    const std::string text = fileFormat::to_string(hex);
    std::istringstream again(text);
    fileFormat::IntelHex reread;
    again >> reread;
    FUZZ_CHECK(fileFormat::to_string(reread) == text);
    fileFormat::IntelHex::AddressMap map;
    bool mapped = true;
    try {
        map = hex.getData();
    } catch (const std::exception&) {
        mapped = false;
    }
    if (mapped) {
        FUZZ_CHECK(reread.getData() == map);
    }
    hex.countRecordTypes();
    try {
        hex.identifyIntelHexVariant();
    } catch (const std::exception&) {
    }
    return 0;
}
