// The RV16, RV8 and RV libraries as the tables of this folder drive them: their calls
// (support/library_calls.h), each library loaded as a host loads it, once per program and kept, as
// a host keeps its chip library; a stand of one chip; and the rows of a table, one library over one
// adapter each.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/control.h"
#include "support/library_calls_rv.h"
#include "support/library_calls_rv16.h"
#include "support/library_calls_rv8.h"
#include "support/rv_family_session.h"
#include "support/sim_adapters.h"

namespace rv_family {

using test_support::kClock;
using test_support::kFrameRate;
using test_support::kRv16Calls;
using test_support::kRv8Calls;
using test_support::kRvCalls;
using test_support::LibraryCalls;
using test_support::LinkCode;
using test_support::prepareStand;

/// A parameter of a library and a value of it.
struct ParamValue {
    std::uint32_t id;
    std::uint32_t value;
};

/// Whether a host tells the library the slave count of its line: RV16 and RV8, whose parameter read
/// counts the line from it; the RV library counts its slaves itself when it re-initialises the link.
inline bool toldTheLine(const LibraryCalls& calls) {
    return std::string_view(calls.countLineName) == "ReadParams";
}

/// Tells a fresh handle a line of `chips`, where the library is told it (toldTheLine).
inline int tellLine(const LibraryCalls& calls, int h, unsigned chips) {
    return toldTheLine(calls) ? calls.tellSlaveCount(h, chips) : 0;
}

/// Reads the addressed chip's parameters, the RV library counting the slaves of the line first.
inline int readParamsCounting(const LibraryCalls& calls, int h) {
    if (!toldTheLine(calls)) {
        std::uint32_t found = 0;
        if (const int r = calls.countLine(h, &found); r != 0) {
            return r;
        }
    }
    return calls.readParams(h);
}

/// A row of a table: one library as the table describes it (a `ChipLibrary` with its `calls`),
/// over one adapter.
template <class ChipLibrary>
struct OnAdapter {
    const ChipLibrary* library;
    test_support::SimAdapter adapter;

    friend void PrintTo(const OnAdapter& row, std::ostream* out) {
        *out << row.library->calls->name << " over " << row.adapter.name;
    }
};

/// Every library of `libraries` over every adapter of `adapters`, in that order.
template <class ChipLibrary, class Adapters>
std::vector<OnAdapter<ChipLibrary>> rowsOver(std::initializer_list<const ChipLibrary*> libraries,
                                             const Adapters& adapters) {
    std::vector<OnAdapter<ChipLibrary>> rows;
    for (const ChipLibrary* library : libraries) {
        for (const test_support::SimAdapter& adapter : adapters) {
            rows.push_back({library, adapter});
        }
    }
    return rows;
}

/// A row's test name: the library's, then the adapter's.
template <class ChipLibrary>
std::string rowName(const ::testing::TestParamInfo<OnAdapter<ChipLibrary>>& info) {
    return std::string(info.param.library->calls->name) + "_" + info.param.adapter.name;
}

}  // namespace rv_family
