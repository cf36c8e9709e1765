// Throughput of the bit-vector CRC beside the textbook bit-serial division, in bits per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/bitvector/crc.h"
#include "support/reference_crc.h"

namespace {

using BV = BitVector<unsigned long long>;

struct Input {
    BV polynomial;
    BV data;
    BV start;
    std::vector<bool> polynomialBits;
    std::vector<bool> stream;
    std::vector<bool> startBits;
};

Input makeInput(std::uint64_t polynomial, unsigned degree, unsigned dataBits) {
    Input in;
    std::mt19937_64 rng(dataBits);
    for (unsigned k = 0; k <= degree; ++k) {
        const bool b = (polynomial >> k) & 1;
        in.polynomial.append(1, b);
        in.polynomialBits.push_back(b);
    }
    in.stream.resize(dataBits);
    for (unsigned i = 0; i < dataBits; ++i) {
        in.stream[i] = rng() & 1;
    }
    for (unsigned i = dataBits; i-- > 0;) {
        in.data.append(1, in.stream[i]);
    }
    in.start = BV(degree);
    in.startBits.assign(degree, false);
    return in;
}

void setRate(benchmark::State& state, unsigned dataBits) {
    state.counters["bits/s"] = benchmark::Counter(
        static_cast<double>(dataBits) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A BiSS single-cycle CRC: x^6 + x + 1 over a 64-bit frame.
void BM_CalculateCrc_Biss6_64bit(benchmark::State& state) {
    const Input in = makeInput(0x43, 6, 64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(calculateCRC(in.polynomial, in.data, in.start));
    }
    setRate(state, 64);
}

void BM_Reference_Biss6_64bit(benchmark::State& state) {
    const Input in = makeInput(0x43, 6, 64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(test_support::referenceCrc(in.polynomialBits, in.stream, in.startBits));
    }
    setRate(state, 64);
}

// A 16-bit CRC (x^16 + x^15 + x^2 + 1) over 1 kbit.
void BM_CalculateCrc_Crc16_1kbit(benchmark::State& state) {
    const Input in = makeInput(0x18005, 16, 1024);
    for (auto _ : state) {
        benchmark::DoNotOptimize(calculateCRC(in.polynomial, in.data, in.start));
    }
    setRate(state, 1024);
}

void BM_Reference_Crc16_1kbit(benchmark::State& state) {
    const Input in = makeInput(0x18005, 16, 1024);
    for (auto _ : state) {
        benchmark::DoNotOptimize(test_support::referenceCrc(in.polynomialBits, in.stream, in.startBits));
    }
    setRate(state, 1024);
}

BENCHMARK(BM_CalculateCrc_Biss6_64bit);
BENCHMARK(BM_Reference_Biss6_64bit);
BENCHMARK(BM_CalculateCrc_Crc16_1kbit);
BENCHMARK(BM_Reference_Crc16_1kbit);

}  // namespace
