// The GX29 and GX39 libraries loaded at run time as a host loads them: the cost of a handle.
#include <benchmark/benchmark.h>

#include "bench/support/open_cost.h"
#include "gx29_api.h"
#include "gx39_api.h"
#include "support/loaded_library.h"

namespace {

const test_support::Gx29Api& gx29() {
    return test_support::loadedOnce<test_support::Gx29Api>(GX29_LIBRARY);
}

const test_support::Gx39Api& gx39() {
    return test_support::loadedOnce<test_support::Gx39Api>(GX39_LIBRARY);
}

// Handles without an adapter: what <chip>_Open and an open handle cost.
const bool gx29OpenCost = bench_support::registerOpenCost(
    "GX29", [](int* h) { return gx29().GX29_Open(h); }, [](int h) { return gx29().GX29_Close(h); });
const bool gx39OpenCost = bench_support::registerOpenCost(
    "GX39", [](int* h) { return gx39().GX39_Open(h); }, [](int h) { return gx39().GX39_Close(h); });

}  // namespace
