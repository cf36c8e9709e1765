// Sensor data of the RV8 chip object: the position read with the register read carried in its
// control bits, the frame series of the acquisition, the position preset and the gain.
#include <array>
#include <vector>

#include "library/rv8_1sl/rv8.h"

namespace {

namespace bid = chip_library::biss_id;

RV8_ErrorEnum mapped(std::uint32_t status) {
    return RV8ErrorLog::eConvertBissError(status);
}
RV8_ErrorEnum mapped(int status) {
    return RV8ErrorLog::eConvertBissError(static_cast<std::uint32_t>(status));
}

constexpr std::uint32_t kGainRegister = 118;
constexpr std::uint32_t kStatusRegister = 119;
/// Registers 0 and 1: the gain range and the gain measurement switch, each beside other fields.
constexpr chip_library::RegisterRun kGainRegisters{0, 2};

}  // namespace

std::uint32_t RV8::grayToBinary12(std::uint32_t value) {
    std::uint32_t decoded = value & 0xF000u;
    std::uint32_t previous = (value >> 12) & 1u;
    for (int k = 11; k >= 0; --k) {
        const std::uint32_t bit = ((value >> k) & 1u) ^ previous;
        decoded |= bit << k;
        previous = bit;
    }
    return decoded;
}

std::uint32_t RV8::ssiClearedBits(std::uint32_t parameter17) {
    // 2 clears nothing (not two bits), and neither do 0 and 11..15.
    if (parameter17 == 1 || (parameter17 >= 3 && parameter17 <= 10)) {
        return parameter17;
    }
    return 0;
}

RV8_ErrorEnum RV8::learnDecoding(bool* ssi) {
    const std::uint32_t slave = config(eRV8_SENSID);
    std::uint32_t image5 = 0;
    data_.eGetRamValue(chip_library::RvDecodingRecord::kOutputRegister, &image5);
    *ssi = decoding_.sendsSsi(slave, image5);
    // A read the frame cannot carry, or of a slave beyond the line, is refused before anything is
    // sent.
    const std::uint32_t slaves = config(eRV8_SLAVECOUNT);
    if (!masterChannels_.carry(slaves) || slave >= slaves) {
        return eRV8_OK;
    }
    const int status = decoding_.learn(slave, true, image5, [&](chip_library::RvDecodingRecord::Run run) {
        if (const std::uint32_t setup = ulConfigBiss(eConfigRegisterAccess); setup != 0) {
            return static_cast<int>(setup);
        }
        std::array<std::uint32_t, 2> values{};
        std::uint32_t count = run.count;
        return access(false, slave, run.first, &count, values.data());
    });
    *ssi = decoding_.sendsSsi(slave, image5);
    return status == 0 ? eRV8_OK : mapped(status);
}

void RV8::decode(std::uint32_t raw, bool ssi, std::uint32_t* position, std::uint32_t* status) const {
    if (!ssi) {
        *position = raw >> 2;
        *status = ((raw & 1u) << 1) | ((raw >> 1) & 1u);
        return;
    }
    // Parameter 17 (register 6 bits 3..0) as the addressed chip holds it.
    std::uint32_t image6 = 0;
    data_.eGetRamValue(6, &image6);
    const std::uint32_t k = decoding_.value(config(eRV8_SENSID), 6, image6) & 0x0Fu;
    *position = grayToBinary12(raw) & ~((std::uint32_t{1} << ssiClearedBits(k)) - 1u);
    *status = 0;
}

RV8_ErrorEnum RV8::eSensorFrames(bool ssi) {
    // A sensor frame of more slaves than the master decodes data channels (three on the ZI3V)
    // cannot be read on this interface.
    if (!masterChannels_.carry(config(eRV8_SLAVECOUNT))) {
        return eRV8_INVALID_INTERFACE;
    }
    return mapped(ulConfigBiss(ssi ? eConfigSsiSensor : eConfigBissSensor));
}

RV8_ErrorEnum RV8::eReadSens(std::uint32_t* position, std::uint32_t* status) {
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    if (position == nullptr || status == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    const bool statusEnabled = config(eRV8_READ_STATUS_ENABLE) != 0;
    const bool gainEnabled = config(eRV8_READ_GAIN_ENABLE) != 0;
    // The addressed chip is read as it holds its output and resolution; what no access told the
    // library is read from the chip first.
    bool ssi = false;
    if (const RV8_ErrorEnum r = learnDecoding(&ssi); r != eRV8_OK) {
        return r;
    }
    // A failed set-up reads no frame: the outputs are left alone.
    if (const RV8_ErrorEnum r = eSensorFrames(ssi); r != eRV8_OK) {
        return r;
    }
    const std::uint32_t n = config(eRV8_SLAVECOUNT);
    if (n == 0) {
        return eRV8_COMM_FAILED;
    }
    // The slave id must name one of the channels on the line (channel n − 1 − id).
    const std::uint32_t s = config(eRV8_SENSID);
    if (s >= n) {
        return eRV8_INVALID_VALUE;
    }
    for (const auto& [id, value] : {std::pair{bid::kSlaveId, s}, std::pair{bid::kWnr, 0u}}) {
        if (const RV8_ErrorEnum r = mapped(biss_->SetComParam(handle_, id, value)); r != eRV8_OK) {
            return r;
        }
    }
    const bool carry = config(eRV8_READ_STATUS_ENABLE) == 1 || config(eRV8_READ_GAIN_ENABLE) == 1;
    if (ssi) {
        scdRegisterRequest_ = 0;
        if (!carry) {
            initPending_ = false;
        }
    } else {
        // A BiSS read leaves the chip's control-bit state to the carried read: the next register
        // access re-initialises the communication first.
        initPending_ = true;
        if (!carry) {
            scdRegisterRequest_ = 0;
            initPending_ = false;
        } else if (scdRegisterRequest_ != 0) {
            if (scdRegisterAddress_ != kGainRegister && scdRegisterAddress_ != kStatusRegister) {
                scdRegisterAddress_ = kGainRegister;
            } else if (scdRegisterAddress_ == kGainRegister) {
                scdRegisterAddress_ = gainEnabled ? kGainRegister : kStatusRegister;
            } else {
                scdRegisterAddress_ = statusEnabled ? kStatusRegister : kGainRegister;
            }
        }
    }
    biss_->SetComParam(handle_, bid::kRegisterAddress, scdRegisterAddress_);
    std::uint32_t high[kMaxSlaves] = {};
    std::uint32_t low[kMaxSlaves] = {};
    std::uint32_t crc[kMaxSlaves] = {};
    std::uint32_t done = 0;
    if (scdRegisterRequest_ != 0) {
        carriedRead_.asked(s, scdRegisterAddress_);
    }
    const int t = biss_->ReadSCD(handle_, high, low, crc, scdRegisterRequest_, &done);
    // A completed read along is stored only for the slave it was read from; the register of a
    // dropped one is asked of the addressed slave next.
    carriedRead_.frameRead(
        {.addressed = s, .read = t == 0, .done = done != 0, .biss = !ssi},
        {scdRegisterRequest_, scdRegisterAddress_, scdReadCount_}, *biss_, handle_,
        [](std::uint32_t address) { return address == kStatusRegister ? kGainRegister : address + 1; },
        [this](std::uint32_t address, std::uint32_t value) { host_.storeRead(address, value); });
    // A frame read that failed read no frame: the outputs stay as they were.
    if (const RV8_ErrorEnum r = mapped(t); r != eRV8_OK) {
        return r;
    }
    decode(low[n - 1 - s], ssi, position, status);
    return eRV8_OK;
}

RV8_ErrorEnum RV8::eReadSensCycles(std::uint32_t* positions, std::uint32_t* statuses, std::uint32_t n) {
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    bool ssi = false;
    if (const RV8_ErrorEnum r = learnDecoding(&ssi); r != eRV8_OK) {
        return r;
    }
    if (const RV8_ErrorEnum r = eSensorFrames(ssi); r != eRV8_OK) {
        return r;
    }
    const std::uint32_t c = config(eRV8_SLAVECOUNT);
    const std::uint32_t s = config(eRV8_SENSID);
    if (c == 0) {
        return eRV8_COMM_FAILED;
    }
    if (s >= c) {
        return eRV8_INVALID_VALUE;
    }
    int t = 0;
    {
        // The frames stay stored in the BiSS layer; these copies are not needed.
        std::vector<std::uint32_t> scratchHigh(n);
        std::vector<std::uint32_t> scratchLow(n);
        std::vector<std::uint32_t> scratchTime(n);
        std::vector<std::uint32_t> scratchStatus(n);
        t = biss_->ReadSCDFrames(handle_, n, scratchHigh.data(), scratchLow.data(), scratchTime.data(),
                                 scratchStatus.data());
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        // Each frame carries eight channels, whatever the line holds.
        std::uint32_t high[kMaxSlaves] = {};
        std::uint32_t low[kMaxSlaves] = {};
        biss_->GetSCDFrame(handle_, i, high, low, nullptr, nullptr);
        decode(low[c - 1 - s], ssi, &positions[i], &statuses[i]);
    }
    return mapped(t);
}

RV8_ErrorEnum RV8::ePresetPos(std::uint32_t position) {
    if (position > 255) {
        return eRV8_INVALID_VALUE;
    }
    // The new offset moves the one the chip measures with, which a failed write may have left
    // other than the image says: it is read from the chip before the position. Where the image
    // holds another chip's settings, the chip's offset (register 7) is read after the position,
    // so that a line the master cannot carry is refused before anything is sent.
    HostSettings::ChipRegisters own(host_);
    if (host_.imageHoldsAddressed()) {
        if (const RV8_ErrorEnum r = host_.refreshUnsure(eRV8_PARAM_18); r != eRV8_OK) {
            return r;
        }
    }
    std::uint32_t x = 0;
    std::uint32_t st = 0;
    if (const RV8_ErrorEnum r = eReadSens(&x, &st); r != eRV8_OK) {
        return r;
    }
    if (const RV8_ErrorEnum r = own.load({{7, 1}}); r != eRV8_OK) {
        return r;
    }
    const std::uint32_t offset = valueOf(eRV8_PARAM_18);
    const std::uint32_t newOffset = (position + offset - (x >> 4) - 1u) & 0xFFu;
    const RV8_ErrorEnum r = writeParameter(eRV8_PARAM_18, newOffset);
    if (r != eRV8_OK) {
        // A write that failed may or may not have reached the chip: the old offset goes back, so
        // that image and chip agree on it.
        host_.giveBack({{eRV8_PARAM_18, offset}});
    } else {
        // The new offset is the host's: a calibration active on the chip gives it back.
        calibration_.hostSetParam(eRV8_PARAM_18, newOffset);
    }
    return r;
}

std::uint32_t RV8::optimalGainRangeSetting(std::uint32_t gain) {
    if (gain > 212) {
        return 3;
    }
    if (gain > 188) {
        return 2;
    }
    if (gain > 153) {
        return 1;
    }
    return 0;
}

bool RV8::isGainWithinLimits(std::uint32_t gain) {
    return gain >= 8 && gain <= 245;
}

RV8_ErrorEnum RV8::currentGain(std::uint32_t* gain) {
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    if (const RV8_ErrorEnum r = eReadRegister(kGainRegister, &value, &count); r != eRV8_OK) {
        return r;
    }
    if (const RV8_ErrorEnum r = host_.storeRead(kGainRegister, value); r != eRV8_OK) {
        return r;
    }
    *gain = valueOf(eRV8_PARAM_35);
    return eRV8_OK;
}

RV8_ErrorEnum RV8::measureCurrentGain(std::uint32_t* gain) {
    if (const RV8_ErrorEnum r = writeParameter(eRV8_PARAM_2, 1); r != eRV8_OK) {
        return r;
    }
    if (const RV8_ErrorEnum r = writeParameter(eRV8_PARAM_0, 0); r != eRV8_OK) {
        return r;
    }
    return currentGain(gain);
}

RV8_ErrorEnum RV8::determineOptimalGainRange(std::uint32_t* range) {
    if (range == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    // Parameters 2 and 0 and the bits beside them in registers 0 and 1 are the chip's.
    HostSettings::ChipRegisters own(host_);
    if (const RV8_ErrorEnum r = own.load({kGainRegisters}); r != eRV8_OK) {
        return r;
    }
    const std::uint32_t kept2 = valueOf(eRV8_PARAM_2);
    const std::uint32_t kept0 = valueOf(eRV8_PARAM_0);
    // Every exit writes parameters 2 and 0 back and reports the first failure.
    std::uint32_t gain = 0;
    const RV8_ErrorEnum first = measureCurrentGain(&gain);
    if (first == eRV8_OK) {
        *range = optimalGainRangeSetting(gain);
    }
    const RV8_ErrorEnum restored = host_.giveBack({{eRV8_PARAM_2, kept2}, {eRV8_PARAM_0, kept0}});
    return first != eRV8_OK ? first : restored;
}

RV8_ErrorEnum RV8::eAdjustGain() {
    HostSettings::ChipRegisters own(host_);
    if (const RV8_ErrorEnum r = own.load({kGainRegisters}); r != eRV8_OK) {
        return r;
    }
    const std::uint32_t kept2 = valueOf(eRV8_PARAM_2);
    const std::uint32_t kept0 = valueOf(eRV8_PARAM_0);
    // Every exit writes parameter 2 back (and, after a failure, the gain range) and reports the
    // first failure.
    std::uint32_t gain = 0;
    RV8_ErrorEnum result = measureCurrentGain(&gain);
    if (result == eRV8_OK) {
        result = writeParameter(eRV8_PARAM_0, optimalGainRangeSetting(gain));
    }
    std::uint32_t adjusted = 0;
    if (result == eRV8_OK) {
        result = currentGain(&adjusted);
    }
    if (result != eRV8_OK) {
        host_.giveBack({{eRV8_PARAM_2, kept2}, {eRV8_PARAM_0, kept0}});
        return result;
    }
    if (const RV8_ErrorEnum restore = host_.giveBack({{eRV8_PARAM_2, kept2}}); restore != eRV8_OK) {
        return restore;
    }
    eReadStatus();
    eReadStatus();
    return isGainWithinLimits(adjusted) ? eRV8_OK : eRV8_CAL_GAIN_LIMIT;
}
