// A CDM-level master for tests: every call of the control-communication emulation becomes
// frames on the simulated BiSS bus, and every call is recorded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "interface/biss/controlCommunication/package_based_multi_cycle_data_i.h"
#include "sim/biss/bus.h"

namespace test_support {

class SimBusMaster : public biss::PackageBasedMultiCycleDataI {
public:
    enum class Kind { Single, Reduced, ChoiceBurst, CdsBurst };
    struct Call {
        Kind kind;
        std::uint32_t frames;
        bool operator==(const Call&) const = default;
    };

    explicit SimBusMaster(sim::biss::Bus& bus) : bus_(bus) {}

    void sendCDSDependentedCDM(bool cdmIfCDSLow, bool cdmIfCDSHigh) override {
        record(Kind::Single, 1);
        lastCds_ = frame(cdmIfCDSLow, cdmIfCDSHigh);
    }
    bool getLastCDS() override { return lastCds_; }
    void sendReducedFrameCDM(bool cdm) override {
        record(Kind::Reduced, 1);
        frame(cdm, cdm);
    }
    void sendCDMBurst(std::tuple<bool, bool>* choices, unsigned int count) override {
        record(Kind::ChoiceBurst, count);
        for (unsigned int k = 0; k < count; ++k) {
            frame(std::get<0>(choices[k]), std::get<1>(choices[k]));
        }
    }
    std::uint32_t sendCdsIndependentCDMBurst(unsigned char const* cdm, unsigned char* cds,
                                             unsigned int count) override {
        record(Kind::CdsBurst, count);
        // A master may carry out fewer frames than asked (or claim more): the knob says how many.
        const std::uint32_t answered = answerBurst ? answerBurst(count) : count;
        for (std::uint32_t k = 0; k < std::min<std::uint32_t>(answered, count); ++k) {
            cds[k] = frame(cdm[k] != 0, cdm[k] != 0) ? 1 : 0;
        }
        return answered;
    }

    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    /// Every CDM sent, as "0"/"1" text.
    const std::string& cdmSent() const { return cdm_; }

    /// Frames the next burst answers for a requested count (unset: all).
    std::function<std::uint32_t(std::uint32_t)> answerBurst;
    /// Called before every frame; may throw to stand for an adapter failure.
    std::function<void()> beforeFrame;

private:
    void record(Kind kind, std::uint32_t frames) { calls_.push_back({kind, frames}); }
    bool frame(bool low, bool high) {
        if (beforeFrame) {
            beforeFrame();
        }
        const bool cds = bus_.controlFrame(low, high);
        cdm_ += (cds ? high : low) ? '1' : '0';
        return cds;
    }

    sim::biss::Bus& bus_;
    bool lastCds_ = false;
    std::vector<Call> calls_;
    std::string cdm_;
};

}  // namespace test_support
