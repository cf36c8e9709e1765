// The host settings of a GX chip that a procedure changes for its own work and gives back, held
// for the chip they were taken from when a give-back fails (library/common/held_settings.h).
#pragma once

#include <cstdint>

#include "library/common/held_settings.h"
#include "library/gx_family/gx_slave_detection.h"

namespace gx {

/// A held setting: the word that holds the chip's SSI mode (the parameter write switches a chip in
/// SSI mode to BiSS for its walk; the value is the host's whole word), or the chip's bank register
/// (GX29's I2C transfers move it).
enum class HeldSetting : std::uint8_t { kSsiModeWord, kBankRegister };
using HeldSettings = chip_library::HeldSettings<HeldSetting, std::uint32_t>;

/// Runs `operation` (→ code) on the chip at `slave` of the line, whichever one the host addresses:
/// the slave index (configuration value 4) is that chip's for the operation and the host's again
/// on every exit.
template <class Data, class Operation>
int onSlave(Data& data, std::uint32_t slave, Operation&& operation) {
    struct Addressed {
        Data& data;
        std::uint32_t slave;
        ~Addressed() { data.SetConfigValue(kConfigSlaveIndex, slave); }
    } host{data, data.config(kConfigSlaveIndex)};
    data.SetConfigValue(kConfigSlaveIndex, slave);
    return operation();
}

}  // namespace gx
