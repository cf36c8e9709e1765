// Long runs of the host pattern of host_pattern.h (a position read, then a register read) on one
// handle per simulated adapter: what a monitoring host that runs for days would see. Reported per
// run: the resident memory of the process after a warm-up and at the end, the heap growth per
// round, and the time per round (wall clock, the library's sleeps included, and CPU).
//
// The heap is read from the C library's allocator statistics (glibc's mallinfo2, which also see
// the allocations of the loaded library; a build with the address sanitizer reports 0). The
// simulators keep logs of the traffic they saw: they are emptied every kTrimRounds rounds, the
// readings taken right after, so that what grows between the first reading (after kWarmUpRounds
// rounds) and the last is the library's own.
//
// Rounds per run: BISS_SOAK_ROUNDS from the environment, else a few dozen (the brief run of CI).
// For the long run:
//   BISS_SOAK_ROUNDS=20000 bench_rv16_1sl --benchmark_filter=Soak
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/host_pattern.h"
#include "bench/support/open_cost.h"
#include "sim/control.h"
#include "support/sim_adapters.h"

namespace bench_support {

inline constexpr std::int64_t kDefaultSoakRounds = 60;
/// The logs are emptied every kTrimRounds rounds, and the first reading follows the first
/// emptying: by then they have reached the most room they take (emptying keeps it).
inline constexpr std::int64_t kTrimRounds = 20;
inline constexpr std::int64_t kWarmUpRounds = kTrimRounds;

inline std::int64_t soakRounds() {
    const char* text = std::getenv("BISS_SOAK_ROUNDS");
    const long long rounds = text != nullptr ? std::atoll(text) : 0;
    return rounds > kWarmUpRounds ? rounds : kDefaultSoakRounds;
}

/// Resident memory of the process, bytes.
inline double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

/// A handle to soak: how to open its session over its adapter, and how to empty the traffic logs
/// of its simulated adapter and chip.
struct SoakSubject {
    std::string adapter;
    std::function<std::unique_ptr<HostSession>()> open;
    std::function<void()> trimLogs;
};

/// The traffic logs of a simulated BiSS adapter: the ZI3V bridge's call and write logs, the
/// RU4Z/VO5Z request log (with the adapters' counters, which the soak does not report).
inline void trimAdapterLogs(const test_support::SimAdapter& adapter) {
    adapter.clearCounters();
    if (adapter.interfaceNumber != test_support::kZi3v.interfaceNumber) {
        sim_usb_clear_requests(test_support::sim_adapters::usbAdapter);
    }
}

inline void runSoak(benchmark::State& state, const SoakSubject& subject) {
    const std::int64_t rounds = soakRounds();
    const std::unique_ptr<HostSession> session = subject.open();
    if (!session) {
        state.SkipWithError("set-up failed");
        return;
    }
    auto round = [&] { return session->sensorRead() && session->registerRead(); };
    double residentAfterWarmUp = 0;
    double heapAfterWarmUp = 0;
    double heapAtEnd = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        for (std::int64_t r = 0; r < kWarmUpRounds; ++r) {
            if (!round()) {
                state.SkipWithError("call failed");
                return;
            }
        }
        subject.trimLogs();
        heapAfterWarmUp = heapInUse();
        residentAfterWarmUp = residentBytes();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        for (std::int64_t r = kWarmUpRounds; r < rounds; ++r) {
            if (!round()) {
                state.SkipWithError(("call failed in round " + std::to_string(r)).c_str());
                return;
            }
            if ((r + 1) % kTrimRounds == 0) {
                subject.trimLogs();
            }
        }
        cpuSeconds = threadCpuSeconds() - cpuStart;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        subject.trimLogs();
        heapAtEnd = heapInUse();
    }
    const auto measured = static_cast<double>(rounds - kWarmUpRounds);
    state.counters["rounds"] = static_cast<double>(rounds);
    state.counters["rss_start_kib"] = residentAfterWarmUp / 1024.0;
    state.counters["rss_end_kib"] = residentBytes() / 1024.0;
    state.counters["heap_growth_per_round"] = (heapAtEnd - heapAfterWarmUp) / measured;
    state.counters["us_per_round"] = seconds / measured * 1e6;
    state.counters["cpu_us_per_round"] = cpuSeconds / measured * 1e6;
}

/// Registers <library>_Soak/<adapter> for each subject, one iteration of soakRounds() rounds.
/// Returns true, for use in a namespace-scope initialiser.
inline bool registerSoak(const char* library, const std::vector<SoakSubject>& subjects) {
    for (const SoakSubject& subject : subjects) {
        benchmark::RegisterBenchmark((std::string(library) + "_Soak/" + subject.adapter).c_str(),
                                     [subject](benchmark::State& state) { runSoak(state, subject); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}

/// A subject on another adapter (the GX HID adapter, the FTDI bridge's SPI port): a `Session`
/// made from `args` (held by value; std::cref for references).
template <class Session, class... Args>
SoakSubject soakSubject(std::string adapter, std::function<void()> trimLogs, Args... args) {
    return {std::move(adapter),
            [args...]() -> std::unique_ptr<HostSession> {
                auto session = std::make_unique<Session>(args...);
                return session->ok() ? std::move(session) : nullptr;
            },
            std::move(trimLogs)};
}

/// A subject for each simulated BiSS adapter the library drives (all when `drives` is null),
/// with sessions of type `Session` (see host_pattern.h) and `trimChip` emptying the chip's logs.
template <class Session>
std::vector<SoakSubject> soakSubjects(bool (*drives)(const test_support::SimAdapter&) = nullptr,
                                      void (*trimChip)() = nullptr) {
    std::vector<SoakSubject> subjects;
    for (const test_support::SimAdapter& each : test_support::kSimAdapters) {
        const test_support::SimAdapter* adapter = &each;
        if (drives && !drives(each)) {
            continue;
        }
        subjects.push_back({adapter->name, [adapter] { return openHostSession<Session>(*adapter); },
                            [adapter, trimChip] {
                                trimAdapterLogs(*adapter);
                                if (trimChip != nullptr) {
                                    trimChip();
                                }
                            }});
    }
    return subjects;
}

}  // namespace bench_support
