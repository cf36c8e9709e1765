// The analysis exports of an RV-family library on one handle, as the tables of analysis_run.h
// drive them, on the library's calls (library_calls.h).
#pragma once

#include <cstdint>
#include <functional>

#include "support/library_calls.h"

namespace test_support {

/// The libraries number the data arrays (0 raw positions, 2 reference curve, 5 reference
/// positions) and the calibration settings (1 frame code, 2 analysis kind, 3 reference counts of
/// kind 5, 5 step check) alike; `getSpeed` reads the rotation speed of the last analysis and
/// `acquire` acquires that many frames of the addressed slave; `getResult` reads the adjust result of
/// a selector of the library's result export (its selectors 0, 1 and 2 alike: adjust results 0, 1
/// and 3 of the calibration library).
struct AnalysisExports {
    std::function<int(std::uint32_t array, std::uint32_t count, const std::int32_t* data)> setCalData;
    std::function<int(std::uint32_t array, std::uint32_t* count, std::int32_t* data)> getCalData;
    std::function<int(std::uint32_t id, std::int32_t value)> setCalCfg;
    std::function<int()> analyzeData;
    std::function<int(std::int32_t* value)> getSpeed;
    std::function<int(std::uint32_t frames)> acquire;
    std::function<int(std::uint32_t selector, std::int32_t* value)> getResult;
};

/// The analysis exports of the library `calls` describes, on handle `h`.
inline AnalysisExports analysisExports(const LibraryCalls& calls, int h) {
    return {
        [&calls, h](std::uint32_t a, std::uint32_t n, const std::int32_t* d) {
            return calls.setCalData(h, a, n, d);
        },
        [&calls, h](std::uint32_t a, std::uint32_t* n, std::int32_t* d) {
            return calls.getCalData(h, a, n, d);
        },
        [&calls, h](std::uint32_t id, std::int32_t v) { return calls.setCalCfg(h, id, v); },
        [&calls, h] { return calls.analyze(h); },
        [&calls, h](std::int32_t* v) { return calls.getCalParam(h, calls.speedResult, v); },
        [&calls, h](std::uint32_t frames) { return calls.acquire(h, frames); },
        [&calls, h](std::uint32_t selector, std::int32_t* v) { return calls.getCalParam(h, selector, v); }};
}

}  // namespace test_support
