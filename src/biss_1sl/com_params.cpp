/*
 * Sets the ranges that the communication parameters and the EDS start bank accept, by giving their
 * values a validator at construction.
 */
#include "biss_1sl/com_params.h"

#include "biss_1sl/com_param_codes.h"

namespace biss_1sl {

namespace {

ReadWriteValue::Validator atMost(std::uint32_t limit) {
    return [limit](const std::uint32_t& value) { return value <= limit; };
}

// Wraps a check that takes its argument by value in the const-reference form that atMost's
// validators have; the check is fixed at compile time.
template <bool (*Takes)(std::uint32_t)>
bool taken(const std::uint32_t& value) {
    return Takes(value);
}

}  // namespace

ComParams::ComParams()
    : Protocol_(atMost(2)),
      FreqScd_(&taken<isMasterClockCode>),
      FreqReg_(atMost(7)),
      FreqAgs_(&taken<isFrameRateCode>),
      FreqAgsReg_(&taken<isFrameRateCode>),
      SlaveId_(atMost(7)),
      RegisterAddress_(atMost(127)),
      Clkeni_(&taken<isClockEnableValue>),
      Wnr_(atMost(1)),
      RegisterValue_(atMost(255)) {}

EdsConfig::EdsConfig() : startBank_(atMost(255)) {}

}  // namespace biss_1sl
