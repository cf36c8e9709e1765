// What the NL chip sees of a whole-area parameter transfer, written out from the chip's bank
// table: per bank the bank register, the bank's parameter area, its checksum register 16 where
// the area ends below it, and the registers outside the areas that the transfers also move.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace nl_parameter_area {

/// write, bank selected (0 for the unbanked addresses from 64), address.
using Place = std::tuple<bool, std::uint32_t, std::uint32_t>;

/// In order: the accesses of the whole-area read (`write` false) or write of banks 0 to lastBank.
inline std::vector<Place> transfer(bool write, std::uint32_t lastBank) {
    struct Range {
        std::uint32_t bank, first, last;
    };
    constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 16> areas{{
        {0, 16},
        {0, 11},
        {0, 10},
        {0, 1},
        {0, 6},
        {0, 3},
        {0, 11},
        {0, 11},
        {0, 3},
        {0, 8},
        {0, 7},
        {0, 3},
        {0, 3},
        {0, 4},
        {1, 16},
        {0, 23},
    }};
    constexpr Range reads[] = {{0, 64, 94}, {0, 96, 127}, {1, 32, 43}, {2, 32, 47},
                               {4, 8, 9},   {15, 28, 30}, {15, 32, 46}};
    constexpr Range writes[] = {{0, 64, 64}, {0, 77, 77},  {0, 80, 93}, {0, 96, 115},
                                {4, 8, 9},   {15, 30, 30}, {15, 32, 46}};
    std::vector<Place> out;
    for (std::uint32_t bank = 0; bank <= lastBank; ++bank) {
        out.emplace_back(true, 0, 64);
        auto add = [&](std::uint32_t first, std::uint32_t last) {
            for (std::uint32_t r = first; r <= last; ++r) {
                out.emplace_back(write, r < 64 ? bank : 0, r);
            }
        };
        add(areas[bank].first, areas[bank].second);
        if (areas[bank].second < 16) {
            add(16, 16);
        }
        for (const Range& extra : write ? writes : reads) {
            if (extra.bank == bank) {
                add(extra.first, extra.last);
            }
        }
    }
    return out;
}

}  // namespace nl_parameter_area
