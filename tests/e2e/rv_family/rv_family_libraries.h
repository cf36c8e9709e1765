// The RV16, RV8 and RV libraries as the tables of this folder drive them: each loaded as a host
// loads it, once per program and kept, as a host keeps its chip library; the calls of each stand
// (support/rv_family_session.h), declared once for every table; and the rows of a table, one
// library over one adapter each.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "rv16_api.h"
#include "rv8_api.h"
#include "rv_api.h"
#include "support/rv_family_session.h"
#include "support/sim_adapters.h"
#include "support/loaded_library.h"

namespace rv_family {

inline test_support::Rv16Api& rv16() {
    return test_support::loadedOnce<test_support::Rv16Api>(RV16_LIBRARY);
}
inline test_support::Rv8Api& rv8() {
    return test_support::loadedOnce<test_support::Rv8Api>(RV8_LIBRARY);
}
inline test_support::RvApi& rv() {
    return test_support::loadedOnce<test_support::RvApi>(RV_LIBRARY);
}

/// The calls every library's stand offers, on the library as `Api()` loaded it.
template <class Library, auto Api>
struct Stand {
    using Calls = test_support::StandCalls<Library>;
    static int prepare(const test_support::SimAdapter& adapter) {
        return test_support::prepareStand<Library>(adapter);
    }
    static int open(int* h) { return Calls::open(Api(), h); }
    static int close(int h) { return Calls::close(Api(), h); }
    static int select(int h, const test_support::SimAdapter& adapter) {
        return Library::select(Api(), h, adapter);
    }
    static bool readParams(int h) { return Library::paramsRead(Calls::readParams(Api(), h)); }
    static std::string lastError(int h) {
        std::string text;
        const int code = Calls::lastError(Api(), h, text);
        return std::to_string(code) + " " + text;
    }
};

using Rv16Stand = Stand<test_support::Rv16Library, rv16>;
using Rv8Stand = Stand<test_support::Rv8Library, rv8>;
using RvStand = Stand<test_support::RvLibrary, rv>;

/// The calls of a library's stand as a table's description of the library holds them (its
/// `stand`), beside the calls of its own.
struct LibraryStand {
    /// Puts the stand on the desk with a chip at slave 0.
    int (*prepare)(const test_support::SimAdapter& adapter);
    int (*open)(int* h);
    int (*close)(int h);
    int (*select)(int h, const test_support::SimAdapter& adapter);
    bool (*readParams)(int h);
    /// "<code> <text>".
    std::string (*lastError)(int h);
};

/// The calls of a `Stand`.
template <class S>
constexpr LibraryStand libraryStand() {
    return {S::prepare, S::open, S::close, S::select, S::readParams, S::lastError};
}

inline constexpr LibraryStand kRv16Stand = libraryStand<Rv16Stand>();
inline constexpr LibraryStand kRv8Stand = libraryStand<Rv8Stand>();
inline constexpr LibraryStand kRvStand = libraryStand<RvStand>();

/// A row of a table: one library as the table describes it (a `ChipLibrary` with a `name`), over
/// one adapter.
template <class ChipLibrary>
struct OnAdapter {
    const ChipLibrary* library;
    test_support::SimAdapter adapter;

    friend void PrintTo(const OnAdapter& row, std::ostream* out) {
        *out << row.library->name << " over " << row.adapter.name;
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
    return std::string(info.param.library->name) + "_" + info.param.adapter.name;
}

}  // namespace rv_family
