// The simulated BiSS line: up to eight slaves in a chain, driven one frame at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "sim/biss/slave.h"

namespace sim::biss {

/// What one slave sent in a frame.
struct SlaveAnswer {
    std::uint8_t id = 0;
    bool cds = false;
    ScdWord scd;
};

/// The answers of the slaves in one frame, at most one per id, kept in place: a master runs a
/// frame for every CDM bit, so a frame result never reaches the heap.
class SlaveAnswers {
public:
    static constexpr std::size_t kCapacity = 8;

    void push_back(const SlaveAnswer& answer) {
        if (count_ == kCapacity) {
            throw std::length_error("more than eight slaves in a frame");
        }
        answers_[count_++] = answer;
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const SlaveAnswer& operator[](std::size_t index) const { return answers_[index]; }
    const SlaveAnswer& at(std::size_t index) const {
        if (index >= count_) {
            throw std::out_of_range("no slave answer at this index");
        }
        return answers_[index];
    }
    const SlaveAnswer* begin() const { return answers_.data(); }
    const SlaveAnswer* end() const { return answers_.data() + count_; }

private:
    std::array<SlaveAnswer, kCapacity> answers_{};
    std::size_t count_ = 0;
};

/// The bits the slaves sent in a frame, one after the other as a master takes them off the line:
/// each slave's data, then its CRC, in the order of the answers. Past the last bit the line
/// reads 0.
class FrameBitReader {
public:
    explicit FrameBitReader(const SlaveAnswers& slaves) : slaves_(slaves) {}
    /// The next `count` bits, the first one highest (of more than 64, the last 64).
    std::uint64_t take(std::uint32_t count);
    /// Whether a take asked for bits past the last one.
    bool ranOut() const { return ranOut_; }

private:
    const SlaveAnswers& slaves_;
    std::size_t slave_ = 0;
    bool inCrc_ = false;      // in the current slave's CRC, else in its data
    std::uint32_t used_ = 0;  // bits of that field taken
    bool ranOut_ = false;
};

/// One frame as the master sees it.
struct FrameResult {
    /// The CDS the master reads: the slaves' CDS bits ORed. Outside the IDL bits of a header
    /// (where every slave answers in its own frame) only the addressed slave answers.
    bool cds = false;
    /// The CDM the master sent at the end of the frame.
    bool cdm = false;
    /// Every present slave in the order of transmission: the highest id first, slave 0 last.
    SlaveAnswers slaves;
};

/// Not thread-safe: the simulated adapters and the tests drive it from one thread.
class Bus {
public:
    /// Puts a new slave at an id (0 to 7), replacing one that was there.
    Slave& attach(std::uint8_t id);
    void detach(std::uint8_t id);
    /// The slave at an id, or null.
    Slave* slave(std::uint8_t id) const;
    /// Removes all slaves and zeroes the counter.
    void reset();

    /// One frame whose CDM is `cdmIfCdsLow` or `cdmIfCdsHigh` by the CDS the slaves send in it.
    FrameResult frame(bool cdmIfCdsLow, bool cdmIfCdsHigh);
    FrameResult frame(bool cdm) { return frame(cdm, cdm); }
    /// The same without the single-cycle data, for control bits: returns the CDS.
    bool controlFrame(bool cdmIfCdsLow, bool cdmIfCdsHigh);

    std::uint64_t frameCount() const { return frames_; }

private:
    bool exchange(bool cdmIfCdsLow, bool cdmIfCdsHigh, FrameResult* result);

    std::array<std::unique_ptr<Slave>, 8> slaves_;
    std::uint64_t frames_ = 0;
};

/// The one bus of the process, shared by every simulated adapter and by the tests.
Bus& defaultBus();

}  // namespace sim::biss
