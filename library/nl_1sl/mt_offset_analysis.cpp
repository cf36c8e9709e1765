/*
 * Turns a stream of raw encoder samples into derived curves and condenses them into a travelled
 * distance and a multiturn offset. OffsetAnalysis hands each sample to every curve, and a returned
 * point goes into that curve's list and statistics. The stateful curves keep their own history, so
 * the distance curves own a private step object instead of reading the step curve's entry. Samples
 * must therefore arrive in measuring order, and a value must move by less than half its period
 * between two samples, because a wrap is recognised only by taking the shorter way round.
 */
#include "library/nl_1sl/mt_offset_analysis.h"

namespace mt_offset::analysis {

namespace {

constexpr unsigned kMaxSingleTurnBits = 31;

std::uint64_t mask(unsigned bits) {
    return (std::uint64_t{1} << bits) - 1u;
}

/// (value mod 2^bits) taken into [-2^(bits-1), 2^(bits-1)); 0 for bits 0.
std::int64_t centred(std::uint64_t value, unsigned bits) {
    // Adding half before the mask and taking it off after moves the cut from 0 to half. With 4
    // bits, 13 becomes (13 + 8) & 15 = 5, then 5 - 8 = -3, while 8 itself becomes -8.
    const std::uint64_t half = (std::uint64_t{1} << bits) / 2u;
    return static_cast<std::int64_t>((value + half) & mask(bits)) - static_cast<std::int64_t>(half);
}

}  // namespace

std::optional<std::int64_t> RawMt::operator()(const Sample& sample) {
    return std::int64_t{sample.multiTurn};
}

std::optional<std::int64_t> RawSt::operator()(const Sample& sample) {
    return std::int64_t{sample.singleTurn};
}

std::optional<std::int64_t> WrappedStep::step(std::uint32_t value) {
    const std::int64_t a = static_cast<std::int64_t>(value & mask(bits_));
    std::optional<std::int64_t> result;
    if (previous_) {
        // A negative difference converts modulo 2^64, which keeps its value modulo 2^bits. With 12
        // bits, going from 4090 to 5 gives -4085, which reduces to a step of +11 across the wrap.
        result = centred(static_cast<std::uint64_t>(a - *previous_), bits_);
    }
    previous_ = a;
    return result;
}

std::optional<std::int64_t> StepSt::operator()(const Sample& sample) {
    return step_.step(sample.singleTurn);
}

std::optional<std::int64_t> StepMt::operator()(const Sample& sample) {
    return step_.step(sample.multiTurn);
}

std::optional<std::int64_t> DistanceMt::operator()(const Sample& sample) {
    // The first sample has no step and counts as 0, so this curve gives a point for every sample.
    sum_ += step_(sample).value_or(0);
    return sum_;
}

std::optional<std::int64_t> DistanceSt::operator()(const Sample& sample) {
    sum_ += step_(sample).value_or(0);
    return sum_;
}

Deviation::Deviation(unsigned singleTurnBits, unsigned multiTurnBits)
    : singleTurnBits_(singleTurnBits),
      multiTurnBits_(multiTurnBits),
      period_(std::int64_t{1} << singleTurnBits) {}

std::optional<std::int64_t> Deviation::operator()(const Sample& sample) {
    const unsigned s = singleTurnBits_;
    // The shift needs multiturn bits no larger than single-turn bits. With 12 and 4 bits a
    // multiturn value of 3 becomes 768, and a single-turn value of 700 then deviates by -68.
    const std::uint64_t scaledMt = std::uint64_t{sample.multiTurn} << (s - multiTurnBits_);
    const std::int64_t b = centred((sample.singleTurn & mask(s)) - (scaledMt & mask(s)), s);
    // The first sample is its own reference, so the gap is 0 and no period is added.
    const std::int64_t reference = last_.value_or(b);
    const std::int64_t halfPeriod = period_ / 2;
    // The gap to the last value decides how many whole periods to add. With 4 bits, a last value
    // of 7 and a new b of -8 give a gap of 15, so offset_ grows by 16 and the value becomes 8.
    std::int64_t g = reference - (b + offset_);
    while (g > halfPeriod) {
        offset_ += period_;
        g -= period_;
    }
    while (g < -halfPeriod) {
        offset_ -= period_;
        g += period_;
    }
    const std::int64_t value = b + offset_;
    last_ = value;
    return value;
}

void CurveStatistics::add(std::int64_t x) {
    if (!minimum || x < *minimum) {
        minimum = x;
    }
    if (!maximum || x > *maximum) {
        maximum = x;
    }
    // The sum wraps in 64 bits rather than overflowing.
    sum =
        sum ? static_cast<std::int64_t>(static_cast<std::uint64_t>(*sum) + static_cast<std::uint64_t>(x)) : x;
    last = x;
    ++count;
    mean = static_cast<double>(static_cast<long double>(*sum) / count);
}

bool OffsetAnalysis::validBitCounts(std::uint32_t singleTurnBits, std::uint32_t multiTurnBits) {
    // The second condition keeps the shifts by the difference of the two bit counts from going
    // negative.
    return singleTurnBits <= kMaxSingleTurnBits && multiTurnBits <= singleTurnBits;
}

OffsetAnalysis::OffsetAnalysis(unsigned singleTurnBits, unsigned multiTurnBits)
    : singleTurnBits_(singleTurnBits), multiTurnBits_(multiTurnBits) {
    curves_[kRawMt].curve = std::make_unique<RawMt>();
    curves_[kRawSt].curve = std::make_unique<RawSt>();
    curves_[kStepMt].curve = std::make_unique<StepMt>(multiTurnBits);
    curves_[kStepSt].curve = std::make_unique<StepSt>(singleTurnBits);
    curves_[kDistanceMt].curve = std::make_unique<DistanceMt>(multiTurnBits);
    curves_[kDistanceSt].curve = std::make_unique<DistanceSt>(singleTurnBits);
    curves_[kDeviation].curve = std::make_unique<Deviation>(singleTurnBits, multiTurnBits);
}

void OffsetAnalysis::addData(const Sample& sample) {
    for (auto& [key, entry] : curves_) {
        // A curve without a point adds nothing to its list or its statistics, so the step curves
        // hold one entry fewer than there were samples.
        if (const std::optional<std::int64_t> point = (*entry.curve)(sample)) {
            entry.values.push_back(*point);
            entry.statistics.add(*point);
        }
    }
}

std::int64_t OffsetAnalysis::totalDistanceSt() const {
    return curves_.at(kStepSt).statistics.sum.value_or(0);
}

std::int32_t OffsetAnalysis::calcOffset() const {
    const CurveStatistics& deviation = curves_.at(kDeviation).statistics;
    const std::int64_t sum = deviation.maximum.value_or(0) + deviation.minimum.value_or(0);
    // The shift rounds towards minus infinity, so a sum of -3 gives -2. With no samples both
    // extremes count as 0 and the offset is 0.
    const std::int64_t mid = sum >> 1;
    // The midpoint is in single-turn units: bring it to multiturn units first, then reduce it
    // modulo the multiturn period.
    const std::int64_t inMultiTurnUnits = mid >> (singleTurnBits_ - multiTurnBits_);
    // With 12 and 4 bits, extremes of 300 and 220 give a midpoint of 260, which is 1 in multiturn
    // units.
    return static_cast<std::int32_t>(centred(static_cast<std::uint64_t>(inMultiTurnUnits), multiTurnBits_));
}

}  // namespace mt_offset::analysis
