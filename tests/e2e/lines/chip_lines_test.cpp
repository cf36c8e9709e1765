// The RV16, RV8, RV and GX29 libraries, loaded as hosts load them, on lines of several simulated
// chips: lines longer than the ZI3V's master decodes, and lines moved between the adapters
// (line_scenarios.h), each library through its line adapter (library_line_chips.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_line_chips.h"
#include "line_scenarios.h"
#include "support/sim_adapters.h"

namespace {

using test_lines::kChips;
using test_support::LineChip;
using test_support::SimAdapter;

std::string adapterName(const SimAdapter& adapter) {
    return adapter.name;
}

// ---- Long lines ---------------------------------------------------------------------------------

struct LongLineCase {
    const LineChip* chip;
    const SimAdapter* adapter;
    test_support::LongLine line;
};

std::string lineName(const test_support::LongLine& line) {
    return std::to_string(line.chips) + (line.detected ? "_chips_detected" : "_chips_set");
}

void PrintTo(const LongLineCase& c, std::ostream* out) {
    *out << c.chip->name() << " on the " << c.adapter->name << ", " << lineName(c.line);
}

class LongLines : public ::testing::TestWithParam<LongLineCase> {};

// Lines of three, four and eight chips on each adapter: the ZI3V's master decodes three data
// channels, the RU4Z's and VO5Z's eight.
TEST_P(LongLines, EveryChipAnswersAndTheMasterCarriesWhatItCan) {
    test_support::runLongLine(*GetParam().chip, *GetParam().adapter, GetParam().line);
}

std::vector<LongLineCase> longLineCases() {
    std::vector<LongLineCase> cases;
    for (const LineChip* chip : kChips) {
        for (const SimAdapter& adapter : test_support::kSimAdapters) {
            for (const test_support::LongLine line : test_support::kLongLines) {
                // A library that learns its line by detecting the slaves alone has no lines
                // whose slave count the host sets.
                if (!line.detected && chip->detectsLine()) {
                    continue;
                }
                cases.push_back({chip, &adapter, line});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Libraries, LongLines, ::testing::ValuesIn(longLineCases()),
                         [](const ::testing::TestParamInfo<LongLineCase>& info) {
                             return std::string(info.param.chip->name()) + "_" +
                                    adapterName(*info.param.adapter) + "_" + lineName(info.param.line);
                         });

// ---- Lines moved between adapters --------------------------------------------------------------

class LineMoves : public ::testing::TestWithParam<test_support::Move> {};

// A handle that read the positions of a line of three, four or eight chips over the RU4Z or VO5Z
// selects the ZI3V without closing, and then its first adapter again: on each it does what a fresh
// handle does there.
TEST_P(LineMoves, SelectAsAFreshHandleDoes) {
    test_support::runMove(GetParam());
}

std::vector<test_support::Move> moves() {
    std::vector<test_support::Move> rows;
    for (const LineChip* chip : kChips) {
        for (const unsigned chips : {3u, 4u, 8u}) {
            for (const SimAdapter* from : {&test_support::kRu4z, &test_support::kVo5z}) {
                rows.push_back({chip, chips, from});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, LineMoves, ::testing::ValuesIn(moves()),
                         [](const ::testing::TestParamInfo<test_support::Move>& info) {
                             return std::string(info.param.chip->name()) + "_" +
                                    std::to_string(info.param.chips) + "_chips_from_" +
                                    adapterName(*info.param.from);
                         });

}  // namespace
