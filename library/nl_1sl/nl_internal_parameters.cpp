/*
 * Builds the fixed list of banked parameters and turns register bytes read from the chip into
 * parameter values. The constructor describes each parameter as areas whose bit-range texts are
 * parsed once into index lists; value() later pairs those lists bit by bit. Nothing here accesses
 * the chip: a caller takes bank and register from the areas, reads them, and passes the results
 * back in the same order.
 */
#include "library/nl_1sl/nl_internal_parameters.h"

#include <regex>

namespace zemo::chip {

std::vector<int> ParameterWithBank::parseBitRange(const std::string& text) {
    static const std::regex kRange("^([0-9]+)(\\:?[0-9]+)?$", std::regex::ECMAScript);
    if (!std::regex_match(text, kRange)) {
        throw InvalidBitRange(text);
    }
    const auto colon = text.find(':');
    const int a = std::stoi(text.substr(0, colon));
    const int b = colon == std::string::npos ? a : std::stoi(text.substr(colon + 1));
    std::vector<int> bits;
    const int step = a >= b ? 1 : -1;
    // The end test follows the push, so equal ends still give one bit. "7:6" starts at 6 and steps
    // up to give 6, 7; "0:3" starts at 3 and steps down to 0.
    for (int bit = b;; bit += step) {
        bits.push_back(bit);
        if (bit == a) {
            break;
        }
    }
    return bits;
}

ParameterWithBank& ParameterWithBank::addArea(const std::string& valueBits, std::uint8_t bank, int reg,
                                              const std::string& registerBits) {
    // Both texts are parsed before the append, so a bad one throws with the parameter's areas
    // unchanged.
    Area area{parseBitRange(valueBits), bank, reg, parseBitRange(registerBits)};
    areas_.push_back(std::move(area));
    return *this;
}

std::bitset<64> ParameterWithBank::value(const std::vector<std::uint32_t>& registerValues) const {
    std::bitset<64> result;
    for (std::size_t i = 0; i < registerValues.size(); ++i) {
        const Area& area = areas_.at(i);
        const std::uint32_t byte = registerValues[i] & 0xFFu;
        // Bits pair by position, and the surplus of a longer list is ignored. For parameter 0,
        // bytes 0x80 and 0x05 give 2 from the first area and 5 << 2 = 20 from the second, together
        // 22.
        for (std::size_t k = 0; k < area.valueBits.size() && k < area.registerBits.size(); ++k) {
            const int from = area.registerBits[k];
            // The range test keeps the shift defined; register bits 8 to 31 read as 0 because of
            // the mask above.
            result.set(static_cast<std::size_t>(area.valueBits[k]),
                       from >= 0 && from < 32 && ((byte >> from) & 1u) != 0);
        }
    }
    return result;
}

}  // namespace zemo::chip

namespace NL_1SL {

// The order of addArea calls matters, since value() matches register values to areas by index.
InternalParameters::InternalParameters() {
    // Adjustment results (banks 1 and 2).
    add(0).addArea("1:0", 1, 32, "7:6").addArea("9:2", 1, 33, "7:0");
    add(1).addArea("1:0", 1, 34, "7:6").addArea("9:2", 1, 35, "7:0");
    add(2).addArea("1:0", 1, 36, "7:6").addArea("9:2", 1, 37, "7:0");
    add(3).addArea("1:0", 1, 38, "7:6").addArea("9:2", 1, 39, "7:0");
    add(4).addArea("1:0", 1, 40, "7:6").addArea("9:2", 1, 41, "7:0");
    add(5).addArea("0", 1, 42, "7").addArea("8:1", 1, 43, "7:0");
    add(6)
        .addArea("7:0", 2, 32, "7:0")
        .addArea("15:8", 2, 33, "7:0")
        .addArea("23:16", 2, 34, "7:0")
        .addArea("31:24", 2, 35, "7:0")
        .addArea("39:32", 2, 36, "7:0")
        .addArea("47:40", 2, 37, "7:0");
    add(7)
        .addArea("7:0", 2, 38, "7:0")
        .addArea("15:8", 2, 39, "7:0")
        .addArea("23:16", 2, 40, "7:0")
        .addArea("31:24", 2, 41, "7:0")
        .addArea("39:32", 2, 42, "7:0")
        .addArea("47:40", 2, 43, "7:0");
    add(8)
        .addArea("7:0", 2, 44, "7:0")
        .addArea("15:8", 2, 45, "7:0")
        .addArea("23:16", 2, 46, "7:0")
        .addArea("31:24", 2, 47, "7:0");
    // Unbanked registers (bank 32: no bank selection).
    add(9).addArea("7:0", 32, 65, "7:0");
    add(10).addArea("7:0", 32, 67, "7:0");
    add(11).addArea("7:0", 32, 66, "7:0");
    add(12).addArea("7:0", 32, 68, "7:0");
    add(13).addArea("7:0", 32, 69, "7:0");
    add(14).addArea("7:0", 32, 70, "7:0");
    add(15).addArea("7:0", 32, 71, "7:0");
    add(16)
        .addArea("7:0", 32, 72, "7:0")
        .addArea("15:8", 32, 73, "7:0")
        .addArea("23:16", 32, 74, "7:0")
        .addArea("31:24", 32, 75, "7:0");
    // Parameters 17 and 18 share register 76: a byte of 0xA3 gives 10 for 17 and 3 for 18.
    add(17).addArea("3:0", 32, 76, "7:4");
    add(18).addArea("3:0", 32, 76, "3:0");
    add(19).addArea("1:0", 32, 77, "3:2");
    add(20).addArea("3:0", 32, 94, "3:0");
    add(21).addArea("7:0", 32, 78, "7:0").addArea("15:8", 32, 79, "7:0");
    add(22).addArea("7:0", 32, 116, "7:0").addArea("15:8", 32, 117, "7:0");
    add(23).addArea("7:0", 32, 118, "7:0");
    // Register addresses fall as the numbers rise from 24 to 29, so an address cannot be derived
    // by counting up from the first.
    add(24).addArea("7:0", 32, 125, "7:0");
    add(25).addArea("7:0", 32, 124, "7:0");
    add(26).addArea("7:0", 32, 123, "7:0");
    add(27).addArea("7:0", 32, 122, "7:0");
    add(28).addArea("7:0", 32, 121, "7:0");
    add(29).addArea("7:0", 32, 120, "7:0");
    add(30).addArea("7:0", 32, 127, "7:0");
    add(31).addArea("7:0", 32, 126, "7:0");
}

const InternalParameters& InternalParameters::shared() {
    // Initialization of a local static is thread-safe, so concurrent first callers get the same
    // finished list.
    static const InternalParameters list;
    return list;
}

}  // namespace NL_1SL
