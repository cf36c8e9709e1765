// The allocation-failure table of a chip library: inside each export of the table, allocations of
// the library are made to fail one at a time (support/allocation_failure.h). The export must then
// either report a failure or have done its whole work (an allocation that its result did not
// need), and the same handle must work at once afterwards. No exception may leave an export.
//
// The failure points of an export are taken from one undisturbed call: the first allocation of
// every site (the library's frames on its stack) and, beside them, allocations spread evenly over
// the call, at most kMaxPoints in all. A library gives, per adapter, its exports: the set-up of a
// round, the call and the check that the round's work was done.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/allocation_failure.h"
#include "support/temp_folder.h"

namespace test_support::allocation {

/// One export of a table: `prepare` sets up round `round` (unarmed), `call` is the export, and
/// `done` tells whether the work of that round has been done.
struct Export {
    std::string name;
    std::function<void(int round)> prepare;
    std::function<int()> call;
    std::function<bool(int round)> done;
};

/// Failure points tried per export at most.
inline constexpr std::uint64_t kMaxPoints = 120;

/// How many failure points an export gets.
struct Limits {
    std::uint64_t maxPoints = kMaxPoints;
    /// When not 0: a call of many allocations gets fewer points, about this many allocations
    /// over all of them (each point repeats the call up to its failure), but never fewer than
    /// kMinPoints.
    std::uint64_t allocationBudget = 0;
    static constexpr std::uint64_t kMinPoints = 4;

    std::uint64_t pointsFor(std::uint64_t allocations) const {
        if (allocationBudget == 0 || allocations == 0) {
            return maxPoints;
        }
        return std::min(maxPoints, std::max(kMinPoints, allocationBudget / allocations));
    }
};

/// The allocations (numbered from 1) to fail in a call whose allocations had these sites: the
/// first of each site, then evenly spread ones, `maxPoints` at most, in order.
inline std::vector<std::uint64_t> failurePoints(const std::vector<std::uint64_t>& sites,
                                                std::uint64_t maxPoints) {
    std::set<std::uint64_t> points;
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::uint64_t> firsts;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        if (seen.insert(sites[i]).second) {
            firsts.push_back(i + 1);
        }
    }
    // More sites than points: every k-th site.
    const std::size_t siteStep = std::max<std::size_t>(1, (firsts.size() + maxPoints - 1) / maxPoints);
    for (std::size_t i = 0; i < firsts.size() && points.size() < maxPoints; i += siteStep) {
        points.insert(firsts[i]);
    }
    const std::uint64_t total = sites.size();
    const std::uint64_t room = maxPoints - points.size();
    if (room > 0 && total > 0) {
        const std::uint64_t step = std::max<std::uint64_t>(1, total / room);
        for (std::uint64_t point = 1; point <= total && points.size() < maxPoints; point += step) {
            points.insert(point);
        }
    }
    return {points.begin(), points.end()};
}

/// Runs the table's check over one export; `where` names the adapter in the report line.
inline void expectEveryFailureHonest(const Export& e, const std::string& where, Limits limits = {}) {
    e.prepare(0);
    record();
    const int first = e.call();
    const std::uint64_t total = disarm();
    ASSERT_EQ(first, 0) << "the undisturbed call";
    ASSERT_TRUE(e.done(0)) << "the undisturbed call";
    const std::vector<std::uint64_t> points = failurePoints(sites(), limits.pointsFor(total));
    const std::size_t distinct = std::unordered_set<std::uint64_t>(sites().begin(), sites().end()).size();
    int silent = 0;
    for (const std::uint64_t point : points) {
        const int round = static_cast<int>(point);
        SCOPED_TRACE("allocation " + std::to_string(point) + " of " + std::to_string(total));
        e.prepare(round);
        arm(point);
        const int code = e.call();
        disarm();
        if (!failed()) {
            continue;  // this call made fewer allocations
        }
        if (code == 0) {
            ++silent;
            EXPECT_TRUE(e.done(round)) << "0 for work not done";
        }
        // The same handle at once, undisturbed.
        e.prepare(round + 1);
        EXPECT_EQ(e.call(), 0) << "the call after the failure";
        EXPECT_TRUE(e.done(round + 1)) << "the call after the failure";
    }
    std::printf("%s %s: %llu allocations at %zu sites, %zu failure points, %d without a failure code\n",
                where.c_str(), e.name.c_str(), static_cast<unsigned long long>(total), distinct, points.size(),
                silent);
}

/// The `done` of an export that writes a file: the file there, as the undisturbed call wrote it.
inline std::function<bool(int)> sameFileEachTime(const std::string& path) {
    auto first = std::make_shared<std::optional<std::string>>();
    return [path, first](int) {
        const std::string text = readFile(path);
        if (!first->has_value()) {
            *first = text;
        }
        return !text.empty() && text == **first;
    };
}

/// The export of `all` with this name; fails the test when there is none.
inline const Export* findExport(const std::vector<Export>& all, const std::string& name) {
    const auto found = std::find_if(all.begin(), all.end(), [&](const Export& e) { return e.name == name; });
    EXPECT_NE(found, all.end()) << "no export " << name << " in the table";
    return found == all.end() ? nullptr : &*found;
}

/// One row of a table: an adapter (anything with a `name`) and an export's name.
template <class Adapter>
struct Case {
    Adapter adapter;
    const char* exportName;
};

template <class Adapter>
void PrintTo(const Case<Adapter>& c, std::ostream* out) {
    *out << c.adapter.name << " " << c.exportName;
}

/// Each adapter with each of the export names.
template <class Adapters>
auto cases(const Adapters& adapters, const std::vector<const char*>& names) {
    std::vector<Case<std::decay_t<decltype(*std::begin(adapters))>>> all;
    for (const auto& adapter : adapters) {
        for (const char* name : names) {
            all.push_back({adapter, name});
        }
    }
    return all;
}

/// The test name of a row: <adapter>_<export>.
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return std::string(info.param.adapter.name) + "_" + info.param.exportName;
    }
};

}  // namespace test_support::allocation
