// What a handle of a chip library costs: heap held per open handle and CPU time per open, and the
// heap left behind by open/close cycles. Heap is read from the C library's allocator statistics
// (glibc's mallinfo2), which also see the allocations made inside the loaded library.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace bench_support {

/// Heap in use, bytes: the arena's blocks and the blocks mapped on their own (large ones).
inline double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// state.range(0) handles opened, then closed, per iteration. Reports heap_per_handle (bytes
/// held while open) and us_per_open (CPU time of the opens alone). The heap figure needs a build
/// without the address sanitizer, whose allocator glibc's statistics do not see.
template <class Open, class Close>
void runOpenCost(benchmark::State& state, Open open, Close close) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<int> handles(count);
    double heap = 0;
    double cpu = 0;
    // One open and close first, so that loading the library and its first allocations are not
    // counted.
    if (open(handles.data()) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    close(handles[0]);
    for (auto _ : state) {
        const double heapBefore = heapInUse();
        const double cpuBefore = threadCpuSeconds();
        for (int& h : handles) {
            if (open(&h) != 0) {
                state.SkipWithError("open failed");
                return;
            }
        }
        cpu += threadCpuSeconds() - cpuBefore;
        heap += heapInUse() - heapBefore;
        // Newest first: a table that takes back handle numbers only from the top then has every
        // number free again.
        for (auto h = handles.rbegin(); h != handles.rend(); ++h) {
            close(*h);
        }
    }
    const double opens = static_cast<double>(state.iterations()) * static_cast<double>(count);
    state.counters["heap_per_handle"] =
        benchmark::Counter(heap / opens, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["us_per_open"] = cpu / opens * 1e6;
}

/// state.range(0) open/close cycles after one cycle to warm up; reports heap_growth, the heap in
/// use after the cycles less before (bytes; 0 when nothing is left behind).
template <class Open, class Close>
void runOpenCloseCycles(benchmark::State& state, Open open, Close close) {
    const auto cycles = state.range(0);
    double growth = 0;
    for (auto _ : state) {
        int h = 0;
        if (open(&h) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        close(h);
        const double before = heapInUse();
        for (std::int64_t i = 0; i < cycles; ++i) {
            if (open(&h) != 0) {
                state.SkipWithError("open failed");
                return;
            }
            close(h);
        }
        growth += heapInUse() - before;
    }
    state.counters["heap_growth"] = benchmark::Counter(growth, benchmark::Counter::kAvgIterations);
}

/// Registers <library>_Open/1, /10 and /256 (runOpenCost) and <library>_OpenCloseCycles/1000
/// (runOpenCloseCycles). Returns true, for use in a namespace-scope initialiser.
template <class Open, class Close>
bool registerOpenCost(const char* library, Open open, Close close) {
    const std::string prefix(library);
    benchmark::RegisterBenchmark((prefix + "_Open").c_str(),
                                 [open, close](benchmark::State& state) { runOpenCost(state, open, close); })
        ->Arg(1)
        ->Arg(10)
        ->Arg(256);
    benchmark::RegisterBenchmark(
        (prefix + "_OpenCloseCycles").c_str(),
        [open, close](benchmark::State& state) { runOpenCloseCycles(state, open, close); })
        ->Arg(1000)
        ->Iterations(1);
    return true;
}

}  // namespace bench_support
