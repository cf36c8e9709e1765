// What a table compares after an operation: named values read from the chips, the library's image
// and the link, side by side with the same values after a run that went right.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

/// One value of what a table compares.
struct Value {
    std::string what;
    std::int64_t value;
};
using State = std::vector<Value>;

/// Whether two states agree; a failure names the values that differ (the first 24 of them).
inline testing::AssertionResult sameState(const State& got, const State& wanted) {
    if (got.size() != wanted.size()) {
        return testing::AssertionFailure() << got.size() << " values, not " << wanted.size();
    }
    testing::Message wrong;
    int differences = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i].value != wanted[i].value && ++differences <= 24) {
            wrong << "\n"
                  << got[i].what << ": 0x" << std::hex << got[i].value << ", not 0x" << wanted[i].value
                  << std::dec;
        }
    }
    if (differences == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << differences << " values differ:" << wrong;
}

inline void add(State& state, std::string what, std::int64_t value) {
    state.push_back({std::move(what), value});
}

}  // namespace test_support
