// The GX29 library loaded at run time as a host loads it: the cost of a handle.
#include <benchmark/benchmark.h>

#include "bench/support/open_cost.h"
#include "gx29_api.h"

namespace {

using test_support::Gx29Api;

const Gx29Api& api() {
    static const Gx29Api loaded(GX29_LIBRARY);
    return loaded;
}

// Handles without an adapter: what GX29_Open and an open handle cost.
const bool openCost = bench_support::registerOpenCost(
    "GX29", [](int* h) { return api().GX29_Open(h); }, [](int h) { return api().GX29_Close(h); });

}  // namespace
