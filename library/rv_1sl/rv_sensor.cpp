// The RV chip object's sensor reads: one frame with a register read along in its control bits,
// bursts of frames for the calibration, the decoding of BiSS and SSI words, and the position
// preset.
#include <array>
#include <vector>

#include "library/rv_1sl/rv.h"

namespace {

using namespace chip_library::biss_id;

constexpr std::uint32_t kGainRegister = 118;
constexpr std::uint32_t kStatusRegister = 119;
constexpr std::uint32_t kPresetResolution = 130;  // parameter 16: the full 12-bit position

/// The SSI position of a converted Gray word g (t: the raw word XOR g >> 1) by the resolution
/// setting: the upper bits of g, with the interpolated low part for the middle settings.
std::uint32_t ssiPosition(std::uint32_t g, std::uint32_t t, std::uint32_t resolution) {
    struct Band {
        std::uint32_t last;  // highest setting of the band
        std::uint32_t mask;
        std::uint32_t bias;  // 0: no interpolated part
    };
    static constexpr Band kBands[] = {
        {0, 0xFC00, 0},   {1, 0xFE00, 0},    {3, 0xFF00, 6},     {7, 0xFF80, 14},  {15, 0xFFC0, 30},
        {31, 0xFFE0, 62}, {63, 0xFFF0, 126}, {127, 0xFFF8, 254}, {128, 0xFFFC, 0}, {129, 0xFFFE, 0},
    };
    for (const Band& b : kBands) {
        if (resolution <= b.last) {
            return b.bias == 0 ? g & b.mask : (g & b.mask) + 2u * t - b.bias;
        }
    }
    return g;
}

}  // namespace

void RVClass::vDecodeSensor(std::uint32_t raw, bool ssi, std::uint32_t resolution, std::uint32_t* position,
                            std::uint32_t* status) {
    if (!ssi) {
        *position = raw >> 2;
        *status = (raw & 1u) * 2u + ((raw >> 1) & 1u);
        return;
    }
    *status = 0;
    std::uint32_t g = raw & 0xF000u;
    for (int k = 11; k >= 0; --k) {
        g |= (((raw >> k) ^ (g >> (k + 1))) & 1u) << k;
    }
    *position = ssiPosition(g, raw ^ (g >> 1), resolution);
}

RV_ErrorEnum RVClass::eSensorChannel(std::uint32_t* channel) const {
    const std::uint32_t slaves = config(eRV_SLAVECOUNT);
    const std::uint32_t slave = config(eRV_SENSID);
    if (slaves == 0) {
        return eRV_COMM_FAILED;
    }
    // Only a slave on the line has a data channel in the frame.
    if (slave >= slaves || slaves > kMaxSlaves) {
        return eRV_INVALID_VALUE;
    }
    *channel = slaves - 1 - slave;
    return eRV_OK;
}

RV_ErrorEnum RVClass::learnDecoding() {
    std::uint32_t unused = 0;
    if (eSensorChannel(&unused) != eRV_OK) {
        return eRV_OK;  // no chip of the line to read: the set-up refuses the read after it
    }
    std::uint32_t image5 = 0;
    data_.eGetRamValue(chip_library::RvDecodingRecord::kOutputRegister, &image5);
    const int status =
        decoding_.learn(config(eRV_SENSID), true, image5, [&](chip_library::RvDecodingRecord::Run run) {
            if (const std::uint32_t setup = ulConfigBiss(eConfigRegisterAccess); setup != 0) {
                return static_cast<int>(setup);
            }
            std::array<std::uint32_t, 2> values{};
            return readRegisters(run.first, run.count, values.data());
        });
    return status == 0 ? eRV_OK : mapped(status);
}

RV_ErrorEnum RVClass::eSensorSetUp(bool* ssi, std::uint32_t* resolution, std::uint32_t* channel) {
    if (interface_ == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    // A sensor frame of more slaves than the master decodes data channels (three on the ZI3V)
    // cannot be read on this interface.
    if (!masterChannels_.carry(config(eRV_SLAVECOUNT))) {
        return eRV_INVALID_INTERFACE;
    }
    // The addressed chip is read as it holds its output and resolution, whatever the image says.
    if (const RV_ErrorEnum r = learnDecoding(); r != eRV_OK) {
        return r;
    }
    std::uint32_t image5 = 0;
    std::uint32_t image6 = 0;
    data_.eGetRamValue(chip_library::RvDecodingRecord::kOutputRegister, &image5);
    data_.eGetRamValue(6, &image6);
    *ssi = decoding_.sendsSsi(config(eRV_SENSID), image5);
    *resolution = decoding_.value(config(eRV_SENSID), 6, image6);
    if (const std::uint32_t r = ulConfigBiss(*ssi ? eConfigSsiSensor : eConfigBissSensor); r != 0) {
        return mapped(static_cast<int>(r));
    }
    return eSensorChannel(channel);
}

RV_ErrorEnum RVClass::eReadSens(std::uint32_t* position, std::uint32_t* status) {
    bool ssi = false;
    std::uint32_t resolution = 0;
    std::uint32_t channel = 0;
    if (const RV_ErrorEnum r = eSensorSetUp(&ssi, &resolution, &channel); r != eRV_OK) {
        return r;
    }
    if (const int s = biss_->SetComParam(handle_, kSlaveId, config(eRV_SENSID)); s != 0) {
        return mapped(s);
    }
    if (const int s = biss_->SetComParam(handle_, kWnr, 0); s != 0) {
        return mapped(s);
    }

    // The register read along in the control bits: gain and status in turn, or the one enabled.
    const bool gainEnabled = config(eRV_READ_GAIN_ENABLE) != 0;
    const bool statusEnabled = config(eRV_READ_STATUS_ENABLE) != 0;
    const bool readingEnabled = config(eRV_READ_STATUS_ENABLE) == 1 || config(eRV_READ_GAIN_ENABLE) == 1;
    if (ssi) {
        scdRequest_ = 0;
        if (!readingEnabled) {
            reinit_ = false;
        }
    } else {
        reinit_ = true;
        if (!readingEnabled) {
            scdRequest_ = 0;
            reinit_ = false;
        } else if (scdRequest_ != 0) {
            if (scdAddress_ != kGainRegister && scdAddress_ != kStatusRegister) {
                scdAddress_ = kGainRegister;
            }
            if (scdAddress_ == kGainRegister && !gainEnabled) {
                scdAddress_ = kStatusRegister;
            } else if (scdAddress_ == kStatusRegister && !statusEnabled) {
                scdAddress_ = kGainRegister;
            }
        }
    }
    biss_->SetComParam(handle_, kRegisterAddress, scdAddress_);

    std::array<std::uint32_t, kMaxSlaves> high{};
    std::array<std::uint32_t, kMaxSlaves> low{};
    std::array<std::uint32_t, kMaxSlaves> crcOk{};
    std::uint32_t done = 0;
    const std::uint32_t slave = config(eRV_SENSID);
    if (scdRequest_ != 0) {
        carriedRead_.asked(slave, scdAddress_);
    }
    const int readStatus = biss_->ReadSCD(handle_, high.data(), low.data(), crcOk.data(), scdRequest_, &done);
    // A completed read along is stored only for the slave it was read from; the register of a
    // dropped one is asked of the addressed slave next.
    carriedRead_.frameRead(
        {.addressed = slave, .read = readStatus == 0, .done = done != 0, .biss = !ssi},
        {scdRequest_, scdAddress_, scdCounter_}, *biss_, handle_,
        [](std::uint32_t address) { return address == kStatusRegister ? kGainRegister : address + 1; },
        [this](std::uint32_t address, std::uint32_t value) { host_.storeRead(address, value & 0xFFu); });
    // A frame read that failed read no frame: the outputs stay as they were.
    if (const RV_ErrorEnum r = mapped(readStatus); r != eRV_OK) {
        return r;
    }
    std::uint32_t p = 0;
    std::uint32_t s = 0;
    vDecodeSensor(low[channel], ssi, resolution, &p, &s);
    if (position != nullptr) {
        *position = p;
    }
    if (status != nullptr) {
        *status = s;
    }
    return eRV_OK;
}

RV_ErrorEnum RVClass::eReadSensCycles(std::uint32_t* positions, std::uint32_t* statuses,
                                      std::uint32_t count) {
    bool ssi = false;
    std::uint32_t resolution = 0;
    std::uint32_t channel = 0;
    if (const RV_ErrorEnum r = eSensorSetUp(&ssi, &resolution, &channel); r != eRV_OK) {
        return r;
    }
    std::vector<std::uint32_t> burstHigh(count);
    std::vector<std::uint32_t> burstLow(count);
    std::vector<std::uint32_t> stamps(count);
    std::vector<std::uint32_t> words(count);
    if (const int s = biss_->ReadSCDFrames(handle_, count, burstHigh.data(), burstLow.data(), stamps.data(),
                                           words.data());
        s != 0) {
        return mapped(s);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::array<std::uint32_t, kMaxSlaves> high{};
        std::array<std::uint32_t, kMaxSlaves> low{};
        std::uint32_t stamp = 0;
        std::uint32_t fourth = 0;
        if (const int s = biss_->GetSCDFrame(handle_, i, high.data(), low.data(), &stamp, &fourth); s != 0) {
            return mapped(s);
        }
        vDecodeSensor(low[channel], ssi, resolution, &positions[i], &statuses[i]);
    }
    return eRV_OK;
}

RV_ErrorEnum RVClass::ePresetPos(std::uint32_t position) {
    if (position >= 256) {
        return eRV_INVALID_VALUE;
    }
    // The resolution, the offset and the direction (registers 6 to 8) are the chip's.
    HostSettings::ChipRegisters own(host_);
    if (const RV_ErrorEnum r = own.load({{6, 3}}); r != eRV_OK) {
        return r;
    }
    // The new offset moves the one the chip measures with, which a failed write may have left
    // other than the image says: it is read from the chip before the position.
    if (const RV_ErrorEnum r = host_.refreshUnsure(eRV_PARAM_17); r != eRV_OK) {
        return r;
    }
    const std::uint32_t direction = param(eRV_PARAM_19);
    const std::uint32_t resolution = param(eRV_PARAM_16);
    RV_ErrorEnum result = eSetParam(eRV_PARAM_19, 0, eRV_WRITE_CHIP);
    if (result == eRV_OK) {
        result = eSetParam(eRV_PARAM_16, kPresetResolution, eRV_WRITE_CHIP);
    }
    std::uint32_t read = 0;
    if (result == eRV_OK) {
        std::uint32_t status = 0;
        result = eReadSens(&read, &status);
    }
    if (result == eRV_OK) {
        // The position is the host's: it counts in the host's direction, also while the chip's
        // calibration runs it in the calibration's.
        const std::uint32_t q =
            calibration_.hostValueOf(eRV_PARAM_19, direction) == 1 ? 255 - position : position;
        const std::uint32_t offset = param(eRV_PARAM_17);
        const std::uint32_t newOffset = ((read >> 4) + offset - q) & 0xFFu;
        result = eSetParam(eRV_PARAM_17, newOffset, eRV_WRITE_CHIP);
        if (result != eRV_OK) {
            // A write that failed may or may not have reached the chip: the old offset goes back,
            // so that image and chip agree on it.
            host_.giveBack({{eRV_PARAM_17, offset}});
        } else {
            // The new offset is the host's: a calibration active on the chip gives it back.
            calibration_.hostSetParam(eRV_PARAM_17, newOffset);
        }
    }
    // The forced settings go back whatever happened; the first failure is reported.
    const RV_ErrorEnum restored = host_.giveBack({{eRV_PARAM_19, direction}, {eRV_PARAM_16, resolution}});
    return result != eRV_OK ? result : restored;
}
