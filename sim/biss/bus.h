// The simulated BiSS line: up to eight slaves in a chain, driven one frame at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/biss/slave.h"

namespace sim::biss {

/// What one slave sent in a frame.
struct SlaveAnswer {
    std::uint8_t id = 0;
    bool cds = false;
    ScdWord scd;
};

/// One frame as the master sees it.
struct FrameResult {
    /// The CDS the master reads: the slaves' CDS bits ORed. Outside the IDL bits of a header
    /// (where every slave answers in its own frame) only the addressed slave answers.
    bool cds = false;
    /// The CDM the master sent at the end of the frame.
    bool cdm = false;
    /// Every present slave in the order of transmission: the highest id first, slave 0 last.
    std::vector<SlaveAnswer> slaves;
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
