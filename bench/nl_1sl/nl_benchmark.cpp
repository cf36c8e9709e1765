// The NL library loaded at run time as a host loads it: the cost of a handle.
#include <benchmark/benchmark.h>

#include "bench/support/open_cost.h"
#include "nl_api.h"
#include "support/loaded_library.h"

namespace {

const test_support::NlApi& api() {
    return test_support::loadedOnce<test_support::NlApi>(NL_LIBRARY);
}

// Handles without an adapter: what NL_Open and an open handle cost.
const bool openCost = bench_support::registerOpenCost(
    "NL", [](std::int32_t* h) { return api().NL_Open(h); }, [](std::int32_t h) { return api().NL_Close(h); });

}  // namespace
