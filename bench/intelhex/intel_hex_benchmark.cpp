// Intel HEX throughput in data bytes per second: writing records from an address map, printing
// them, reading text back and merging the records into runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interface/intelhex/intel_hex.h"
#include "interface/intelhex/intel_hex_parser.h"
#include "interface/intelhex/intel_hex_text.h"

namespace {

using fileFormat::IntelHex;
using fileFormat::intelHex::IntelHexVariant;

// One contiguous image from 0x8000, crossing 64 KiB windows when large.
IntelHex::AddressMap image(std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return {{0x8000, std::move(bytes)}};
}

void BM_Write(benchmark::State& state) {
    const auto data = image(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        IntelHex hex(data, IntelHexVariant::I32HEX, 16);
        benchmark::DoNotOptimize(hex.getRecords().data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ToString(benchmark::State& state) {
    const IntelHex hex(image(static_cast<std::size_t>(state.range(0))), IntelHexVariant::I32HEX, 16);
    for (auto _ : state) {
        std::string text = fileFormat::to_string(hex);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Read(benchmark::State& state) {
    const std::string text = fileFormat::to_string(
        IntelHex(image(static_cast<std::size_t>(state.range(0))), IntelHexVariant::I32HEX, 16));
    for (auto _ : state) {
        std::istringstream in(text);
        IntelHex hex;
        in >> hex;
        benchmark::DoNotOptimize(hex.getRecords().data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_GetData(benchmark::State& state) {
    const IntelHex hex(image(static_cast<std::size_t>(state.range(0))), IntelHexVariant::I32HEX, 16);
    for (auto _ : state) {
        auto runs = hex.getData();
        benchmark::DoNotOptimize(runs.size());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A register image, a 64 KiB window and a 1 MiB firmware image.
BENCHMARK(BM_Write)->Arg(128)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_ToString)->Arg(128)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_Read)->Arg(128)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_GetData)->Arg(128)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace
