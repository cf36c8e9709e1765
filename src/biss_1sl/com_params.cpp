#include "biss_1sl/com_params.h"

namespace biss_1sl {

namespace {

ReadWriteValue::Validator atMost(std::uint32_t limit) {
    return [limit](const std::uint32_t& value) { return value <= limit; };
}

bool isMasterClockCode(const std::uint32_t& value) {
    // Code 16 stands for no master clock.
    return value <= 31 && value != 16;
}

}  // namespace

ComParams::ComParams()
    : Protocol_(atMost(2)),
      FreqScd_(&isMasterClockCode),
      FreqReg_(atMost(7)),
      FreqAgs_(atMost(255)),
      FreqAgsReg_(atMost(255)),
      SlaveId_(atMost(7)),
      RegisterAddress_(atMost(127)),
      Clkeni_(atMost(1)),
      Wnr_(atMost(1)),
      RegisterValue_(atMost(255)) {}

EdsConfig::EdsConfig() : startBank_(atMost(255)) {}

}  // namespace biss_1sl
