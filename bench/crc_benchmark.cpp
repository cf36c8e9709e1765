// Throughput of the bit-vector CRC and the channel CRC check beside a plain byte-table CRC of the
// same polynomial over a byte array (the yardstick) and the textbook bit-serial division, in bits
// per second. Inputs: a 24-bit and a 64-bit frame with the BiSS CRC x^6 + x + 1, and 1 kbit with
// the 16-bit CRC x^16 + x^15 + x^2 + 1.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "common/bitvector/crc.h"
#include "interface/biss/crc.h"
#include "support/reference_crc.h"

namespace {

using BV = BitVector<unsigned long long>;

struct Input {
    std::uint32_t polynomialWord;
    unsigned degree;
    BV polynomial;
    BV data;
    BV start;
    std::vector<bool> polynomialBits;
    std::vector<bool> stream;
    std::vector<bool> startBits;
    std::vector<std::uint8_t> bytes;  // the stream packed 8 bits a byte, first bit in bit 7
};

Input makeInput(std::uint32_t polynomial, unsigned degree, unsigned dataBits) {
    Input in;
    in.polynomialWord = polynomial;
    in.degree = degree;
    std::mt19937_64 rng(dataBits);
    for (unsigned k = 0; k <= degree; ++k) {
        const bool b = (polynomial >> k) & 1;
        in.polynomial.append(1, b);
        in.polynomialBits.push_back(b);
    }
    in.stream.resize(dataBits);
    in.bytes.assign(dataBits / 8, 0);
    for (unsigned i = 0; i < dataBits; ++i) {
        in.stream[i] = rng() & 1;
        if (in.stream[i]) {
            in.bytes[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
        }
    }
    for (unsigned i = dataBits; i-- > 0;) {
        in.data.append(1, in.stream[i]);
    }
    in.start = BV(degree);
    in.startBits.assign(degree, false);
    return in;
}

/// The textbook table CRC: a register of W bits holding the c-bit CRC in its top bits, one table
/// of 256 entries, one look-up per byte.
template <typename Register>
class PlainTableCrc {
public:
    static constexpr unsigned kWidth = sizeof(Register) * 8;

    PlainTableCrc(std::uint32_t polynomial, unsigned degree) : shift_(kWidth - degree) {
        const auto poly = static_cast<Register>((polynomial & ((1u << degree) - 1)) << shift_);
        for (unsigned i = 0; i < 256; ++i) {
            auto reg = static_cast<Register>(i << (kWidth - 8));
            for (int k = 0; k < 8; ++k) {
                const bool top = (reg >> (kWidth - 1)) & 1;
                reg = static_cast<Register>((reg << 1) ^ (top ? poly : 0));
            }
            table_[i] = reg;
        }
    }

    Register operator()(const std::vector<std::uint8_t>& bytes, Register start) const {
        auto reg = static_cast<Register>(start << shift_);
        for (const std::uint8_t byte : bytes) {
            reg = static_cast<Register>((reg << 8) ^
                                        table_[static_cast<std::uint8_t>(reg >> (kWidth - 8)) ^ byte]);
        }
        return static_cast<Register>(reg >> shift_);
    }

private:
    unsigned shift_;
    std::array<Register, 256> table_{};
};

void setRate(benchmark::State& state, std::size_t dataBits) {
    state.counters["bits/s"] = benchmark::Counter(
        static_cast<double>(dataBits) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Each CRC starts from the previous result, so that the figure is the time of one CRC and not of
// several overlapping in the processor.
void BM_CalculateCrc(benchmark::State& state, const Input& in) {
    BV crc = in.start;
    for (auto _ : state) {
        crc = calculateCRC(in.polynomial, in.data, crc);
        benchmark::DoNotOptimize(crc);
    }
    setRate(state, in.stream.size());
}

void BM_ChannelCrc(benchmark::State& state, const Input& in) {
    std::uint16_t crc = 0;
    for (auto _ : state) {
        crc = biss::calculateCRC(in.polynomialWord, in.data, crc, std::uint16_t{0});
        benchmark::DoNotOptimize(crc);
    }
    setRate(state, in.stream.size());
}

template <typename Register>
void runPlainTable(benchmark::State& state, const Input& in) {
    const PlainTableCrc<Register> table(in.polynomialWord, in.degree);
    Register crc = 0;
    for (auto _ : state) {
        crc = table(in.bytes, crc);
        benchmark::DoNotOptimize(crc);
    }
    setRate(state, in.stream.size());
}

void BM_PlainTable8(benchmark::State& state, const Input& in) {
    runPlainTable<std::uint8_t>(state, in);
}
void BM_PlainTable16(benchmark::State& state, const Input& in) {
    runPlainTable<std::uint16_t>(state, in);
}

void BM_Reference(benchmark::State& state, const Input& in) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(test_support::referenceCrc(in.polynomialBits, in.stream, in.startBits));
    }
    setRate(state, in.stream.size());
}

const Input kBiss6Frame24 = makeInput(0x43, 6, 24);
const Input kBiss6Frame64 = makeInput(0x43, 6, 64);
const Input kCrc16Block1k = makeInput(0x18005, 16, 1024);

BENCHMARK_CAPTURE(BM_CalculateCrc, Biss6_24bit, kBiss6Frame24);
BENCHMARK_CAPTURE(BM_ChannelCrc, Biss6_24bit, kBiss6Frame24);
BENCHMARK_CAPTURE(BM_PlainTable8, Biss6_24bit, kBiss6Frame24);
BENCHMARK_CAPTURE(BM_Reference, Biss6_24bit, kBiss6Frame24);

BENCHMARK_CAPTURE(BM_CalculateCrc, Biss6_64bit, kBiss6Frame64);
BENCHMARK_CAPTURE(BM_ChannelCrc, Biss6_64bit, kBiss6Frame64);
BENCHMARK_CAPTURE(BM_PlainTable8, Biss6_64bit, kBiss6Frame64);
BENCHMARK_CAPTURE(BM_Reference, Biss6_64bit, kBiss6Frame64);

BENCHMARK_CAPTURE(BM_CalculateCrc, Crc16_1kbit, kCrc16Block1k);
BENCHMARK_CAPTURE(BM_ChannelCrc, Crc16_1kbit, kCrc16Block1k);
BENCHMARK_CAPTURE(BM_PlainTable16, Crc16_1kbit, kCrc16Block1k);
BENCHMARK_CAPTURE(BM_Reference, Crc16_1kbit, kCrc16Block1k);

}  // namespace
