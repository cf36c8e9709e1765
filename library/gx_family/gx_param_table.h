// Writing a GX chip's parameter definition table word by word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "library/gx_family/gx_data_class.h"

namespace gx {

/// Fills a table of `Count` definitions from a list of words, each with its fields in ascending
/// parameter numbers.
template <std::size_t Count>
class ParamTableWriter {
public:
    explicit ParamTableWriter(std::span<GxParamDef, Count> table) : table_(table) {}

    struct Field {
        std::uint8_t msb;
        std::uint8_t width;
        bool byteStream = false;
    };

    /// Fields of one word from parameter `first` on.
    void word(std::uint32_t first, std::uint32_t address, std::initializer_list<Field> fields) {
        for (const Field& f : fields) {
            table_[first++] = {address, f.msb, f.width, f.byteStream ? kParamByteStream : kParamBitField};
        }
    }
    /// The same fields in each of several words, numbers continuing from word to word.
    void words(std::uint32_t first, std::initializer_list<std::uint32_t> addresses,
               std::initializer_list<Field> fields) {
        for (const std::uint32_t address : addresses) {
            word(first, address, fields);
            first += static_cast<std::uint32_t>(fields.size());
        }
    }
    /// One field per word over `count` words from `address` up.
    void run(std::uint32_t first, std::uint32_t address, std::uint32_t count, Field field) {
        for (std::uint32_t i = 0; i < count; ++i) {
            word(first + i, address + 2 * i, {field});
        }
    }
    void undefine(std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t p = first; p <= last; ++p) {
            table_[p] = {};
        }
    }
    GxParamDef& operator[](std::uint32_t p) { return table_[p]; }

private:
    std::span<GxParamDef, Count> table_;
};

/// The value rules of the GX register words that limit a word to its low bits or clear a bit:
/// words 0x000C, 0x001E, 0x0022, 0x0200, 0x0400, 0x0704..0x070E (by `revision7123`) and
/// 0x400A..0x4038. True when the value had to change (it is changed in place).
bool limitValue(std::uint32_t address, std::uint16_t& value, bool revision7123);

}  // namespace gx
