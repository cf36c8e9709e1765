// Multiturn offset analysis: while the encoder turns, pairs of multiturn and single-turn raw values
// are fed in; seven curves run over the stream, each with its statistics, and answer how far the
// single-turn value travelled and which offset aligns the multiturn value with the single-turn one.
// Pure arithmetic: no handle, no chip.
//
// All wrap and step arithmetic runs in 64 bits, so single-turn periods up to 2^31 are exact. The
// bit counts are checked by the caller: single-turn bits at most 31, multiturn bits at most the
// single-turn bits (`validBitCounts`).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mt_offset::analysis {

/// One sample of the encoder: its single-turn and its multiturn raw value.
struct Sample {
    std::uint32_t singleTurn = 0;
    std::uint32_t multiTurn = 0;
};

/// A function of the sample stream; a sample may give no point.
class Curve {
public:
    virtual std::optional<std::int64_t> operator()(const Sample& sample) = 0;
    virtual ~Curve() = default;
};

/// The multiturn value.
class RawMt final : public Curve {
public:
    std::optional<std::int64_t> operator()(const Sample& sample) override;
};

/// The single-turn value.
class RawSt final : public Curve {
public:
    std::optional<std::int64_t> operator()(const Sample& sample) override;
};

/// Signed difference of a value from the previous one, reduced modulo 2^bits into
/// [-2^(bits-1), 2^(bits-1)); no point for the first value.
class WrappedStep {
public:
    explicit WrappedStep(unsigned bits) : bits_(bits) {}
    std::optional<std::int64_t> step(std::uint32_t value);

private:
    std::optional<std::int64_t> previous_;
    unsigned bits_;
};

/// Step of the single-turn value.
class StepSt final : public Curve {
public:
    explicit StepSt(unsigned singleTurnBits) : step_(singleTurnBits) {}
    std::optional<std::int64_t> operator()(const Sample& sample) override;

private:
    WrappedStep step_;
};

/// Step of the multiturn value.
class StepMt final : public Curve {
public:
    explicit StepMt(unsigned multiTurnBits) : step_(multiTurnBits) {}
    std::optional<std::int64_t> operator()(const Sample& sample) override;

private:
    WrappedStep step_;
};

/// Sum of the multiturn steps (0 after the first sample).
class DistanceMt final : public Curve {
public:
    explicit DistanceMt(unsigned multiTurnBits) : step_(multiTurnBits) {}
    std::optional<std::int64_t> operator()(const Sample& sample) override;

private:
    StepMt step_;
    std::int64_t sum_ = 0;
};

/// Sum of the single-turn steps (0 after the first sample).
class DistanceSt final : public Curve {
public:
    explicit DistanceSt(unsigned singleTurnBits) : step_(singleTurnBits) {}
    std::optional<std::int64_t> operator()(const Sample& sample) override;

private:
    StepSt step_;
    std::int64_t sum_ = 0;
};

/// The single-turn value minus the multiturn value scaled to single-turn resolution, reduced into
/// half a single-turn period around 0 and then unwrapped, so consecutive values never jump by more
/// than half a period.
class Deviation final : public Curve {
public:
    Deviation(unsigned singleTurnBits, unsigned multiTurnBits);
    std::optional<std::int64_t> operator()(const Sample& sample) override;

private:
    unsigned singleTurnBits_;
    unsigned multiTurnBits_;
    std::optional<std::int64_t> last_;
    std::int64_t offset_ = 0;
    std::int64_t period_;
};

/// Running statistics of one curve.
struct CurveStatistics {
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
    std::optional<std::int64_t> sum;
    std::optional<double> mean;
    int count = 0;
    std::optional<std::int64_t> last;

    void add(std::int64_t x);
};

/// Curve keys.
enum CurveKey : int {
    kRawMt = 0,
    kRawSt = 1,
    kStepSt = 2,
    kStepMt = 3,
    kDistanceMt = 4,
    kDistanceSt = 5,
    kDeviation = 6,
};

class OffsetAnalysis {
public:
    struct Entry {
        std::unique_ptr<Curve> curve;
        std::vector<std::int64_t> values;
        CurveStatistics statistics;
    };

    /// True for bit counts the arithmetic holds: single-turn bits at most 31, multiturn bits at
    /// most the single-turn bits.
    static bool validBitCounts(std::uint32_t singleTurnBits, std::uint32_t multiTurnBits);

    /// The bit counts must be valid (`validBitCounts`).
    OffsetAnalysis(unsigned singleTurnBits, unsigned multiTurnBits);

    /// Runs every curve on the sample in key order and records each point.
    void addData(const Sample& sample);
    /// Total single-turn distance: the sum of all single-turn steps (0 before the second sample).
    std::int64_t totalDistanceSt() const;
    /// The offset that aligns the multiturn value with the single-turn value, in multiturn units,
    /// in [-2^(m-1), 2^(m-1)).
    std::int32_t calcOffset() const;

    const Entry& curve(CurveKey key) const { return curves_.at(key); }

private:
    unsigned singleTurnBits_;
    unsigned multiTurnBits_;
    std::map<int, Entry> curves_;
};

}  // namespace mt_offset::analysis
