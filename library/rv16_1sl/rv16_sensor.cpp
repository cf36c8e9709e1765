// The RV16 chip object's sensor data: positions from single-cycle frames in BiSS and SSI mode
// with the status registers read along in the frames' control bits, series of positions for the
// calibration, the gain range adjustment and the position preset.
#include <algorithm>
#include <array>
#include <bit>
#include <tuple>
#include <vector>

#include "library/rv16_1sl/rv16.h"

namespace {

using namespace chip_library::biss_id;

RV16_ErrorEnum mapped(std::uint32_t status) {
    return RV16ErrorLog::eConvertBissError(status);
}

constexpr std::uint32_t kPorts = 117;
/// Registers 0 and 1: the gain range and the gain measurement switch, each beside other fields.
constexpr chip_library::RegisterRun kGainRegisters{0, 2};
constexpr std::uint32_t kGain = 118;
constexpr std::uint32_t kStatus = 119;

template <class T>
void put(T* array, std::uint32_t index, std::uint32_t value) {
    if (array != nullptr) {
        array[index] = value;
    }
}

}  // namespace

std::uint32_t RV16::resolutionBits(std::uint32_t setting) {
    // ceil(log2((setting + 1) * 4)); the setting has 10 bits, so at most 12.
    const std::uint32_t counts = (std::min<std::uint32_t>(setting, 1023) + 1) * 4;
    return static_cast<std::uint32_t>(std::bit_width(counts - 1));
}

std::uint32_t RV16::grayToBinary12(std::uint32_t value) {
    std::uint32_t result = value & 0x800u;
    for (int k = 10; k >= 0; --k) {
        const std::uint32_t bit = ((value >> k) ^ (result >> (k + 1))) & 1u;
        result |= bit << k;
    }
    return result | (value & ~0xFFFu);
}

std::uint32_t RV16::resolutionOf(std::uint32_t slave) const {
    std::uint32_t image6 = 0;
    std::uint32_t image7 = 0;
    data_.eGetRamValue(6, &image6);
    data_.eGetRamValue(7, &image7);
    return decoding_.value(slave, 6, image6) + 256u * (decoding_.value(slave, 7, image7) & 3u);
}

bool RV16::chipSendsSsi(std::uint32_t slave) const {
    std::uint32_t image5 = 0;
    data_.eGetRamValue(chip_library::RvDecodingRecord::kOutputRegister, &image5);
    return decoding_.sendsSsi(slave, image5);
}

RV16_ErrorEnum RV16::learnDecoding(std::uint32_t slave, bool output) {
    std::uint32_t image5 = 0;
    data_.eGetRamValue(chip_library::RvDecodingRecord::kOutputRegister, &image5);
    const int status = decoding_.learn(slave, output, image5, [&](chip_library::RvDecodingRecord::Run run) {
        if (const std::uint32_t setup = ulConfigBiss(eConfigRegisterAccess); setup != 0) {
            return static_cast<int>(setup);
        }
        std::array<std::uint32_t, 3> values{};
        std::uint32_t count = run.count;
        return guardedRead(slave, run.first, &count, values.data());
    });
    return status == 0 ? eRV16_OK : mapped(static_cast<std::uint32_t>(status));
}

RV16_ErrorEnum RV16::readStatusRegister(std::uint32_t address) {
    if (interface_ == eRV16_INTERFACE_NONE) {
        return eRV16_NO_INTERFACE;
    }
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    if (const RV16_ErrorEnum r = eReadRegister(address, &value, &count); r != eRV16_OK) {
        return r;
    }
    return host_.storeRead(address, value);
}

RV16_ErrorEnum RV16::eReadStatus() {
    return readStatusRegister(kStatus);
}

RV16_ErrorEnum RV16::eReadGain() {
    return readStatusRegister(kGain);
}

RV16_ErrorEnum RV16::eReadPorts() {
    return readStatusRegister(kPorts);
}

RV16_ErrorEnum RV16::eWritePorts() {
    if (interface_ == eRV16_INTERFACE_NONE) {
        return eRV16_NO_INTERFACE;
    }
    std::uint32_t value = 0;
    if (const RV16_ErrorEnum r = data_.eGetRamValue(kPorts, &value); r != eRV16_OK) {
        return r;
    }
    std::uint32_t count = 1;
    return eWriteRegister(kPorts, &value, &count);
}

RV16_ErrorEnum RV16::eReadSens(std::uint32_t* positions, std::uint32_t* errorBits, std::uint32_t* warningBits,
                               std::uint32_t* status, std::uint32_t* ports, std::uint32_t* gain,
                               bool addressedOnly) {
    const std::uint32_t readStatus = config(eRV16_CFG_READ_STATUS);
    const std::uint32_t readPorts = config(eRV16_CFG_READ_PORTS);
    const std::uint32_t readGain = config(eRV16_CFG_READ_GAIN);
    const bool any = readStatus == 1 || readPorts == 1 || readGain == 1;
    if (interface_ == eRV16_INTERFACE_NONE) {
        return eRV16_NO_INTERFACE;
    }
    // A sensor frame of more slaves than the master decodes data channels (three on the ZI3V)
    // cannot be read on this interface.
    if (!masterChannels_.carry(lineSlaves())) {
        return eRV16_INVALID_INTERFACE;
    }
    std::uint32_t slave = config(eRV16_CFG_SLAVE_ID);
    std::uint32_t slaves = std::min(config(eRV16_CFG_SLAVE_COUNT), kMaxSlaves);
    // Each chip is read as it holds it: the addressed chip's output sets the frame up, and a BiSS
    // frame gives every chip's position at that chip's resolution. What no access told the
    // library is read from the chip first.
    if (slave < slaves) {
        if (const RV16_ErrorEnum e = learnDecoding(slave, true); e != eRV16_OK) {
            return e;
        }
        if (!chipSendsSsi(slave) && !addressedOnly) {
            for (std::uint32_t s = 0; s < slaves; ++s) {
                if (const RV16_ErrorEnum e = learnDecoding(s, false); e != eRV16_OK) {
                    return e;
                }
            }
        }
    }
    const bool ssi = chipSendsSsi(slave);
    std::uint32_t r = ulConfigBiss(ssi ? eConfigSsiSensor : eConfigBissSensor);
    if (slaves == 0) {
        return eRV16_COMM_FAILED;
    }
    // The addressed slave must be on the line (channel n − 1 − s): the frame has no chip for a
    // slave number beyond it, and the read along the frames would ask none.
    if (slave >= slaves) {
        return eRV16_INVALID_VALUE;
    }
    biss_->SetComParam(handle_, kSlaveId, slave);
    biss_->SetComParam(handle_, kWnr, 0);

    std::array<std::uint32_t, kMaxSlaves> high{};
    std::array<std::uint32_t, kMaxSlaves> low{};
    std::uint32_t ssiValue = 0;
    if (r == 0) {
        slave = config(eRV16_CFG_SLAVE_ID);
        slaves = std::min(config(eRV16_CFG_SLAVE_COUNT), kMaxSlaves);
        if (ssi) {
            scdRequest_ = 0;
        } else {
            reinit_ = true;
        }
        if (!any) {
            scdRequest_ = 0;
            reinit_ = false;
        } else if (scdRequest_ != 0) {
            // The register of the coming read: the next one of 117, 118, 119 whose option is on.
            if (scdAddress_ < kPorts || scdAddress_ > kStatus) {
                scdAddress_ = kPorts;
            }
            if (scdAddress_ == kPorts && readPorts == 0) {
                scdAddress_ = readGain != 0 ? kGain : kStatus;
            }
            if (scdAddress_ == kGain && readGain == 0) {
                scdAddress_ = readStatus != 0 ? kStatus : kPorts;
            }
            if (scdAddress_ == kStatus && readStatus == 0) {
                scdAddress_ = readPorts != 0 ? kPorts : kGain;
            }
        }
        biss_->SetComParam(handle_, kRegisterAddress, scdAddress_);
        std::uint32_t crcOk = 0;
        std::uint32_t done = 0;
        if (scdRequest_ != 0) {
            carriedRead_.asked(slave, scdAddress_);
        }
        r = static_cast<std::uint32_t>(
            biss_->ReadSCD(handle_, high.data(), low.data(), &crcOk, scdRequest_, &done));
        // A completed read along is stored only for the slave it was read from; the register of a
        // dropped one is asked of the addressed slave next.
        carriedRead_.frameRead(
            {.addressed = slave, .read = r == 0, .done = done != 0, .biss = !ssi},
            {scdRequest_, scdAddress_, scdFrameCounter_}, *biss_, handle_,
            [](std::uint32_t address) { return address == kStatus ? kPorts : address + 1; },
            [this](std::uint32_t address, std::uint32_t value) { host_.storeRead(address, value & 0xFFu); });
        // Channel n − 1 − s carries slave s; a slave number beyond the line addresses none.
        ssiValue = slave < slaves ? low[slaves - 1 - slave] : 0;
    }
    // A set-up or a frame read that failed read no frame: the outputs stay as they were.
    if (r != 0) {
        return mapped(r);
    }

    auto imageValue = [this](std::uint32_t address) {
        std::uint32_t value = 0;
        data_.eGetRamValue(address, &value);
        return value;
    };
    if (!ssi) {
        for (std::uint32_t i = 0; i < slaves; ++i) {
            const std::uint32_t w = low[i];
            const std::uint32_t s = slaves - 1 - i;
            put(errorBits, i, (w >> 1) & 1u);
            put(warningBits, i, w & 1u);
            put(positions, i, ((w >> 2) & 0xFFFu) >> (12 - resolutionBits(resolutionOf(s))));
        }
        put(status, 0, imageValue(kStatus));
        put(ports, 0, imageValue(kPorts));
        put(gain, 0, imageValue(kGain));
    } else {
        // The addressed chip's own resolution, whichever chip's settings the image holds.
        const std::uint32_t bits = resolutionBits(resolutionOf(slave));
        put(positions, 0, grayToBinary12(ssiValue & 0xFFFu) >> (12 - bits));
        put(errorBits, 0, 0);
        put(warningBits, 0, 0);
        put(status, 0, 0);
        put(ports, 0, 0);
        put(gain, 0, 0);
    }
    return eRV16_OK;
}

RV16_ErrorEnum RV16::eReadSensCycles(std::uint32_t* positions, std::uint32_t* errorFlags,
                                     std::uint32_t count) {
    if (interface_ == eRV16_INTERFACE_NONE) {
        return eRV16_NO_INTERFACE;
    }
    if (!masterChannels_.carry(lineSlaves())) {
        return eRV16_INVALID_INTERFACE;
    }
    // The addressed chip's positions, read and decoded as it holds its output and resolution.
    if (const std::uint32_t addressed = config(eRV16_CFG_SLAVE_ID);
        addressed < std::min(config(eRV16_CFG_SLAVE_COUNT), kMaxSlaves)) {
        if (const RV16_ErrorEnum e = learnDecoding(addressed, true); e != eRV16_OK) {
            return e;
        }
    }
    const bool ssi = chipSendsSsi(config(eRV16_CFG_SLAVE_ID));
    if (const std::uint32_t r = ulConfigBiss(ssi ? eConfigSsiSensor : eConfigBissSensor); r != 0) {
        return mapped(r);
    }
    const std::uint32_t slaves = std::min(config(eRV16_CFG_SLAVE_COUNT), kMaxSlaves);
    const std::uint32_t slave = config(eRV16_CFG_SLAVE_ID);
    if (slave >= slaves || positions == nullptr || count == 0) {
        return eRV16_INVALID_VALUE;  // no channel carries the addressed slave
    }
    const std::uint32_t channel = slaves - 1 - slave;
    std::vector<std::uint32_t> high(count);
    std::vector<std::uint32_t> low(count);
    const int r = biss_->ReadSCDFrames(handle_, count, high.data(), low.data(), nullptr, nullptr);
    const std::uint32_t bits = resolutionBits(resolutionOf(slave));
    std::uint32_t sticky = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::array<std::uint32_t, kMaxSlaves> frameHigh{};
        std::array<std::uint32_t, kMaxSlaves> frameLow{};
        biss_->GetSCDFrame(handle_, i, frameHigh.data(), frameLow.data(), nullptr, nullptr);
        const std::uint32_t w = frameLow[channel];
        if (ssi) {
            positions[i] = grayToBinary12(w & 0xFFFu) >> (12 - bits);
        } else {
            if ((w >> 1) & 1u) {
                sticky = 1;
            }
            positions[i] = ((w >> 2) & 0xFFFu) >> (12 - bits);
        }
        put(errorFlags, i, sticky);
    }
    return r != 0 ? mapped(static_cast<std::uint32_t>(r)) : eRV16_OK;
}

std::pair<std::uint32_t, RV16_ErrorEnum> RV16::currentGain() {
    const RV16_ErrorEnum r = eReadGain();
    return {valueOf(eRV16_PARAM_36), r};
}

std::pair<std::uint32_t, RV16_ErrorEnum> RV16::measureCurrentGain() {
    if (const RV16_ErrorEnum r = writeParameter(eRV16_PARAM_3, 1); r != eRV16_OK) {
        return {0, r};
    }
    if (const RV16_ErrorEnum r = writeParameter(eRV16_PARAM_1, 0); r != eRV16_OK) {
        return {0, r};
    }
    return currentGain();
}

std::uint32_t RV16::optimalGainRangeSetting(std::uint32_t gain) {
    if (gain > 212) {
        return 2;
    }
    return gain > 153 ? 1 : 0;
}

bool RV16::isGainWithinLimits(std::uint32_t gain) {
    return gain >= 8 && gain <= 245;
}

RV16_ErrorEnum RV16::writeParameter(RV16_ParamEnum id, std::uint32_t value) {
    return eSetParam(id, value, eRV16_WRITE_CHIP);
}

RV16_ErrorEnum RV16::determineOptimalGainRange(std::uint32_t* range) {
    // Parameters 3 and 1 and the bits beside them in registers 0 and 1 are the chip's.
    HostSettings::ChipRegisters own(host_);
    if (const RV16_ErrorEnum r = own.load({kGainRegisters}); r != eRV16_OK) {
        return r;
    }
    const std::uint32_t p3 = valueOf(eRV16_PARAM_3);
    const std::uint32_t p1 = valueOf(eRV16_PARAM_1);
    const auto [gain, r] = measureCurrentGain();
    if (r == eRV16_OK && range != nullptr) {
        *range = optimalGainRangeSetting(gain);
    }
    // Parameters 3 and 1 go back on every exit; the first failure is reported.
    const RV16_ErrorEnum restored = host_.giveBack({{eRV16_PARAM_3, p3}, {eRV16_PARAM_1, p1}});
    return r != eRV16_OK ? r : restored;
}

RV16_ErrorEnum RV16::eAdjustGain() {
    HostSettings::ChipRegisters own(host_);
    if (const RV16_ErrorEnum r = own.load({kGainRegisters}); r != eRV16_OK) {
        return r;
    }
    const std::uint32_t p3 = valueOf(eRV16_PARAM_3);
    const std::uint32_t p1 = valueOf(eRV16_PARAM_1);
    auto [gain, r] = measureCurrentGain();
    if (r == eRV16_OK) {
        r = writeParameter(eRV16_PARAM_1, optimalGainRangeSetting(gain));
    }
    std::uint32_t adjusted = 0;
    if (r == eRV16_OK) {
        std::tie(adjusted, r) = currentGain();
    }
    if (r != eRV16_OK) {
        // A failed step leaves the host's gain range and parameter 3 as they were.
        host_.giveBack({{eRV16_PARAM_3, p3}, {eRV16_PARAM_1, p1}});
        return r;
    }
    const RV16_ErrorEnum restored = host_.giveBack({{eRV16_PARAM_3, p3}});
    clearStatus();
    eReadStatus();
    if (restored != eRV16_OK) {
        return restored;
    }
    return isGainWithinLimits(adjusted) ? eRV16_OK : eRV16_CAL_GAIN_LIMIT;
}

RV16_ErrorEnum RV16::ePresetPos(std::uint32_t position) {
    if (position > 4095) {
        return eRV16_INVALID_VALUE;
    }
    // The direction, the resolution and the offset (registers 6 to 9) are the chip's.
    HostSettings::ChipRegisters own(host_);
    if (const RV16_ErrorEnum r = own.load({{6, 4}}); r != eRV16_OK) {
        return r;
    }
    // The new offset moves the one the chip measures with, which a failed write may have left
    // other than the image says: it is read from the chip before the position.
    if (const RV16_ErrorEnum r = host_.refreshUnsure(eRV16_PARAM_22); r != eRV16_OK) {
        return r;
    }
    const std::uint32_t p20 = valueOf(eRV16_PARAM_20);
    const std::uint32_t p17 = valueOf(eRV16_PARAM_17);
    // The position is the host's: it counts in the host's direction, also while the chip's
    // calibration runs it in the calibration's.
    if (calibration_.hostValueOf(eRV16_PARAM_20, p20) == 1) {
        position = 4095 - position;
    }
    // The direction and the resolution go back to the user's settings whether or not the
    // measurement and the new offset succeeded; the first failure is reported.
    RV16_ErrorEnum result = eSetParam(eRV16_PARAM_20, 0, eRV16_WRITE_CHIP);
    if (result == eRV16_OK) {
        result = eSetParam(eRV16_PARAM_17, 1023, eRV16_WRITE_CHIP);
    }
    std::array<std::uint32_t, kMaxSlaves> positions{};
    std::array<std::uint32_t, kMaxSlaves> errorBits{};
    std::array<std::uint32_t, kMaxSlaves> warningBits{};
    std::uint32_t status = 0;
    std::uint32_t ports = 0;
    std::uint32_t gain = 0;
    if (result == eRV16_OK) {
        // Only the addressed chip's position is taken: the read reaches no other chip.
        result =
            eReadSens(positions.data(), errorBits.data(), warningBits.data(), &status, &ports, &gain, true);
    }
    if (result == eRV16_OK) {
        // The frame holds every slave of the line, slave s in entry n − 1 − s (in SSI mode the
        // read gives the addressed slave's alone, in entry 0). A slave number beyond the line
        // has no position to preset from.
        const std::uint32_t slave = config(eRV16_CFG_SLAVE_ID);
        const std::uint32_t slaves = std::min(config(eRV16_CFG_SLAVE_COUNT), kMaxSlaves);
        const bool ssi = chipSendsSsi(slave);
        if (slave >= slaves) {
            result = eRV16_INVALID_VALUE;
        } else {
            const std::uint32_t measured = positions[ssi ? 0 : slaves - 1 - slave];
            const std::uint32_t offset = valueOf(eRV16_PARAM_22);
            const std::uint32_t newOffset = (measured + offset - position) & 0xFFFu;
            result = eSetParam(eRV16_PARAM_22, newOffset, eRV16_WRITE_CHIP);
            if (result != eRV16_OK) {
                // The offset spans registers 8 and 9: one written without the other would be
                // neither offset. The old one goes back whole.
                host_.giveBack({{eRV16_PARAM_22, offset}});
            } else {
                // The new offset is the host's: a calibration active on the chip gives it back.
                calibration_.hostSetParam(eRV16_PARAM_22, newOffset);
            }
        }
    }
    const RV16_ErrorEnum restored = host_.giveBack({{eRV16_PARAM_20, p20}, {eRV16_PARAM_17, p17}});
    return result != eRV16_OK ? result : restored;
}
