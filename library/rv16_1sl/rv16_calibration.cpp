// The RV16 chip object's calibration: switch the chip and the link to calibration settings,
// acquire positions of the turning encoder, restore the settings, analyse the positions with
// the calibration object and add the corrections to the offset, GCC and HARMCAL parameters.
#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "library/rv16_1sl/rv16.h"
#include "library/rv_family/rv_family_calibration.h"

namespace {

namespace rc = chip_library::rv_calibration;

RV16_ErrorEnum calMapped(std::uint32_t code) {
    return RV16ErrorLog::eConvertCalError(code);
}

// RV16_CalDataEnum → CAL_DataEnum.
constexpr CAL_DataEnum kCalKind[6] = {CAL_DATA_RAW,       CAL_DATA_CONTINUOUS,   CAL_DATA_REFERENCE_CURVE,
                                      CAL_DATA_DEVIATION, CAL_DATA_ADJUST_CURVE, CAL_DATA_REFERENCE};

// Sign-magnitude and two's-complement codings of the adjusted parameters.
std::int64_t fromSignMagnitude(std::uint32_t value, unsigned signBit) {
    const auto magnitude = static_cast<std::int64_t>(value & ((1u << signBit) - 1));
    return (value >> signBit) & 1u ? -magnitude : magnitude;
}
std::uint32_t toSignMagnitude(std::int64_t value, unsigned signBit) {
    return value < 0 ? (1u << signBit) | static_cast<std::uint32_t>(-value)
                     : static_cast<std::uint32_t>(value);
}

}  // namespace

RV16::Adjusted RV16::adjustSignMagnitude(std::uint32_t code, std::int64_t correction, unsigned signBit) {
    const std::int64_t limit = (std::int64_t{1} << signBit) - 1;
    const std::int64_t sum = fromSignMagnitude(code, signBit) + correction;
    const std::int64_t value = std::clamp(sum, -limit, limit);
    return {toSignMagnitude(value, signBit), value != sum};
}

RV16::Adjusted RV16::adjustTwosComplement7(std::uint32_t code, std::int64_t correction) {
    const std::int64_t current =
        (code & 0x40u) != 0 ? static_cast<std::int64_t>(code & 0x7Fu) - 128 : code & 0x3Fu;
    const std::int64_t sum = current + correction;
    const std::int64_t value = std::clamp<std::int64_t>(sum, -64, 63);
    return {static_cast<std::uint32_t>(value) & 0x7Fu, value != sum};
}

std::uint32_t RV16::calChannel() const {
    return std::min(config(eRV16_CFG_SLAVE_ID), kMaxSlaves - 1);
}

RV16_ErrorEnum RV16::checkCalInterface() {
    RV16_InterfaceEnum current = eRV16_INTERFACE_NONE;
    if (eGetInterface(&current, true) != eRV16_OK ||
        (current != eRV16_INTERFACE_RU4Z && current != eRV16_INTERFACE_VO5Z)) {
        return eRV16_INVALID_INTERFACE;
    }
    return eRV16_OK;
}

RV16_ErrorEnum RV16::eSetCalCfg(RV16_CalCfgEnum id, std::int32_t value) {
    // A clock or frame-rate code no master takes is refused here, the old value kept; the codes
    // 124..127 are the activation's to refuse.
    if (!rc::settingTaken(static_cast<std::uint32_t>(id), value, false)) {
        return eRV16_INVALID_VALUE;
    }
    return data_.eSetCalCfg(id, value);
}

RV16_ErrorEnum RV16::eGetCalCfg(RV16_CalCfgEnum id, std::int32_t* value) const {
    return data_.eGetCalCfg(id, value);
}

RV16_ErrorEnum RV16::eActivateCalCfg() {
    if (const RV16_ErrorEnum r = checkCalInterface(); r != eRV16_OK) {
        return r;
    }
    // The host's settings are kept as the chip holds them: a read that fails activates nothing.
    if (const RV16_ErrorEnum r = eReadParams(false); r != eRV16_OK && r != eRV16_CORRECTED_REGISTERS) {
        return r;
    }
    // The kept settings are the host's from the activation that forced the calibration settings
    // until the deactivation gives them back: a later activation, accepted or refused, keeps them.
    calibration_.keep();
    // From here on a failure gives the host's settings back into image, chip and link before the
    // activation returns; a refused frame code or timing leaves the calibration settings active,
    // for the deactivation to give back.
    const auto failed = [this](RV16_ErrorEnum r) {
        calibration_.giveBackAddressed();
        return r;
    };
    for (const auto& f : calibration_.forced()) {
        if (const RV16_ErrorEnum r = eSetParam(f.id, f.value, eRV16_WRITE_CHIP); r != eRV16_OK) {
            return failed(r);
        }
    }
    std::int32_t repetition = 0;
    std::int32_t clock = 0;
    data_.eGetCalCfg(eRV16_CAL_FREQ_AGS, &repetition);
    data_.eGetCalCfg(eRV16_CAL_FREQ_SCD, &clock);
    if (repetition > 123 && repetition <= 127) {
        return eRV16_CAL_INVALID_FREQUENCY;
    }
    // The RV16 ends its frame after a time-out of k clock periods, not after a fixed time.
    std::uint64_t k = 4;
    if (valueOf(eRV16_PARAM_9) == 1) {
        k = 3;
    } else if (valueOf(eRV16_PARAM_44) == 1) {
        k = 20;
    }
    const std::uint64_t t = rc::clockPeriodTicks(clock);
    if (25 * t + k * t >= rc::framePeriodTicks(repetition)) {
        return eRV16_CAL_FAILED;
    }
    for (const auto& [id, code] :
         {std::pair{eRV16_CFG_FREQ_AGS, repetition}, std::pair{eRV16_CFG_FREQ_SCD, clock}}) {
        if (const RV16_ErrorEnum r = data_.eSetCfgValue(id, static_cast<std::uint32_t>(code));
            r != eRV16_OK) {
            return failed(r);
        }
    }
    for (int read = 0; read < 2; ++read) {
        if (const RV16_ErrorEnum r = eReadStatus(); r != eRV16_OK) {
            return failed(r);
        }
    }
    return eRV16_OK;
}

RV16_ErrorEnum RV16::eAcquire(std::uint32_t samples) {
    // The calibration object holds fewer than 2^29 samples per channel.
    if (samples < 64 || samples >= kMaxSamples) {
        return eRV16_INVALID_VALUE;
    }
    if (const RV16_ErrorEnum r = checkCalInterface(); r != eRV16_OK) {
        return r;
    }
    std::vector<std::uint32_t> positions(samples);
    std::vector<std::uint32_t> errorFlags(samples);
    const RV16_ErrorEnum r = eReadSensCycles(positions.data(), errorFlags.data(), samples);
    if (r == eRV16_OK) {
        // Positions have at most 12 bits, so they fit the calibration object's signed samples.
        std::vector<std::int32_t> raw(positions.begin(), positions.end());
        eSetCalData(eRV16_CALDATA_RAW, samples, raw.data());
        acquisitionLength_ = samples;
    }
    return r;
}

RV16_ErrorEnum RV16::eDeactivateCalCfg() {
    if (const RV16_ErrorEnum r = checkCalInterface(); r != eRV16_OK) {
        return r;
    }
    if (!calibration_.deactivates()) {
        return eRV16_INVALID_PARAMETER;
    }
    // Every chip's kept settings go back into that chip, whichever one is addressed, and every
    // calibration ends; what does not go back stays owed to its chip (the next call that reaches
    // it, or the next deactivation, gives it back).
    if (const RV16_ErrorEnum r = calibration_.giveBackAll(); r != eRV16_OK) {
        return r;
    }
    eReadStatus();
    eReadStatus();
    return eRV16_OK;
}

RV16_ErrorEnum RV16::eAnalyzeData() {
    const std::uint32_t s = calChannel();
    std::int32_t mode = 0;
    std::int32_t stepCheck = 0;
    std::int32_t repetition = 0;
    data_.eGetCalCfg(eRV16_CAL_REF_MODE, &mode);
    data_.eGetCalCfg(eRV16_CAL_STEP_CHECK, &stepCheck);
    data_.eGetCalCfg(eRV16_CAL_FREQ_AGS, &repetition);
    std::int32_t cycle = 4096;
    std::int32_t divisor = 1;
    if (mode == 5) {
        data_.eGetCalCfg(eRV16_CAL_REF_CYCLES, &cycle);
        data_.eGetCalCfg(eRV16_CAL_REF_DIVISOR, &divisor);
    }
    calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_STEP_DEVIATION_LIMIT, stepCheck == 0 ? 100000 : 75);
    calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_COUNTS_PER_PERIOD, 4096);
    calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_PERIODS_PER_CYCLE, 1);
    calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_REFERENCE_COUNTS, static_cast<std::uint32_t>(cycle));
    calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_REFERENCE_DIVISOR, static_cast<std::uint32_t>(divisor));
    calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_REVOLUTION_CHECK, 1);
    calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_SCALE_HARMONIC, 1000000);
    calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_SCALE_SECOND_SINE, 1500);
    calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_SCALE_FIRST, 1000);
    calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_SCALE_SECOND_COSINE, 50);
    calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_SCALE_FOURTH, 60);
    for (Cal_AdjEnum flag :
         {CAL_ADJ_FIRST_COSINE, CAL_ADJ_FIRST_SINE, CAL_ADJ_SECOND_SINE, CAL_ADJ_FOURTH_SINE}) {
        calib_.eCAL_Set_Adj_Cfg(s, flag, true);
    }
    // RV16 reference modes 0..5 are the calibration object's modes 1..5 and 0.
    if (mode < 0 || mode > 5) {
        return eRV16_INVALID_VALUE;
    }
    const std::uint32_t calMode = mode == 5 ? 0 : static_cast<std::uint32_t>(mode) + 1;
    if (const std::uint32_t r = calib_.eCAL_Set_Cal_Cfg(s, CAL_CFG_REFERENCE_MODE, calMode); r != 0) {
        return calMapped(r);
    }
    double periods = 0;
    const std::uint32_t p = calib_.eCal_PrepareData(s, &periods);
    // Computed whatever the preparation gave.
    rotationSpeed_ = rc::rotationSpeed(periods, repetition, acquisitionLength_, rc::SpeedOrder::divideFirst,
                                       rc::kRv16FreeRunningPeriodUs);
    if (p != 0) {
        return calMapped(p);
    }
    calDataCounts_[s][eRV16_CALDATA_CONTINUOUS] = calDataCounts_[s][eRV16_CALDATA_RAW];
    calDataCounts_[s][eRV16_CALDATA_REFERENCE_CURVE] = calDataCounts_[s][eRV16_CALDATA_RAW];
    if (const std::uint32_t q = calib_.eCAL_Data_Analysis(s); q != 0) {
        return calMapped(q);
    }
    calDataCounts_[s][eRV16_CALDATA_ADJUST_CURVE] = calDataCounts_[s][eRV16_CALDATA_RAW];
    calDataCounts_[s][eRV16_CALDATA_DEVIATION] = calDataCounts_[s][eRV16_CALDATA_RAW];
    return eRV16_OK;
}

RV16_ErrorEnum RV16::eAdjust(RV16_WriteVerifyEnum mode) {
    const std::uint32_t s = calChannel();
    std::int32_t offset0 = 0;
    std::int32_t offset1 = 0;
    std::int32_t gcc = 0;
    std::int32_t harmcal = 0;
    calib_.eCAL_Get_Adj_Param(s, CAL_ADJ_FIRST_COSINE, &offset0);
    calib_.eCAL_Get_Adj_Param(s, CAL_ADJ_FIRST_SINE, &offset1);
    calib_.eCAL_Get_Adj_Param(s, CAL_ADJ_SECOND_SINE, &gcc);
    if (const std::uint32_t r = calib_.eCAL_Get_Adj_Param(s, CAL_ADJ_FOURTH_SINE, &harmcal); r != 0) {
        return calMapped(r);
    }
    // A correction written to the chip moves the chip's present values (registers 1 to 3 and 10),
    // and a register whose write failed is read from the chip.
    HostSettings::ChipRegisters own(host_);
    if (mode != eRV16_WRITE_IMAGE) {
        if (const RV16_ErrorEnum r = own.load({{1, 3}, {10, 1}}); r != eRV16_OK) {
            return r;
        }
        for (const RV16_ParamEnum id : {eRV16_PARAM_4, eRV16_PARAM_6, eRV16_PARAM_2, eRV16_PARAM_24}) {
            if (const RV16_ErrorEnum r = host_.refreshUnsure(id); r != eRV16_OK) {
                return r;
            }
        }
    }
    RV16_ErrorEnum result = eRV16_OK;
    struct Update {
        RV16_ParamEnum id;
        std::uint32_t old;
        Adjusted adjusted;
        RV16_ErrorEnum clampCode;
    };
    const std::uint32_t p4 = valueOf(eRV16_PARAM_4);
    const std::uint32_t p6 = valueOf(eRV16_PARAM_6);
    const std::uint32_t p2 = valueOf(eRV16_PARAM_2);
    const std::uint32_t p24 = valueOf(eRV16_PARAM_24);
    const std::array<Update, 4> updates = {{
        {eRV16_PARAM_4, p4, adjustSignMagnitude(p4, offset0, 6), eRV16_CAL_OFFSET_RANGE},
        {eRV16_PARAM_6, p6, adjustSignMagnitude(p6, offset1, 6), eRV16_CAL_OFFSET_RANGE},
        {eRV16_PARAM_2, p2, adjustTwosComplement7(p2, gcc), eRV16_CAL_GCC_RANGE},
        {eRV16_PARAM_24, p24, adjustSignMagnitude(p24, harmcal, 4), eRV16_CAL_HARMCAL_RANGE},
    }};
    for (const Update& u : updates) {
        if (u.adjusted.clamped) {
            result = u.clampCode;  // a later clamp's code replaces an earlier one
        }
    }
    for (std::size_t k = 0; k < updates.size(); ++k) {
        if (const RV16_ErrorEnum r = eSetParam(updates[k].id, updates[k].adjusted.code, mode);
            r != eRV16_OK) {
            // The parameters go back to the user's values; the first failure is reported.
            for (std::size_t j = 0; j <= k; ++j) {
                if (mode == eRV16_WRITE_IMAGE) {
                    eSetParam(updates[j].id, updates[j].old, mode);
                } else {
                    host_.giveBack({{updates[j].id, updates[j].old}});
                }
            }
            return r;
        }
    }
    // The corrections are the host's: a calibration active on the chip gives them back.
    for (const Update& u : updates) {
        calibration_.hostSetParam(u.id, u.adjusted.code);
    }
    return result;
}

RV16_ErrorEnum RV16::eSetCalData(RV16_CalDataEnum kind, std::uint32_t count, const std::int32_t* data) {
    if (count == 0 || data == nullptr) {
        return eRV16_INVALID_VALUE;
    }
    if (static_cast<std::uint32_t>(kind) > 5) {
        return eRV16_INVALID_PARAMETER;
    }
    const std::uint32_t s = calChannel();
    const std::uint32_t r = calib_.eCAL_Set_Cal_Data(s, kCalKind[kind], count, data);
    calDataCounts_[s][kind] = count;
    return calMapped(r);
}

RV16_ErrorEnum RV16::eGetCalData(RV16_CalDataEnum kind, std::uint32_t* count, std::int32_t* data) {
    if (static_cast<std::uint32_t>(kind) > 5) {
        return eRV16_INVALID_PARAMETER;
    }
    const std::uint32_t s = calChannel();
    if (count == nullptr || data == nullptr || *count != calDataCounts_[s][kind]) {
        return eRV16_INVALID_VALUE;
    }
    return calMapped(calib_.eCAL_Get_Cal_Data(s, kCalKind[kind], count, data));
}

RV16_ErrorEnum RV16::eGetCalParam(Cal_AdjEnum id, std::int32_t* value) {
    if (value == nullptr) {
        return eRV16_INVALID_VALUE;
    }
    if (id == CAL_ADJ_PERIODS) {
        // A speed that has no 32-bit value is refused; the output is left alone.
        const std::optional<std::int32_t> speed = rc::truncatedSpeed(rotationSpeed_);
        if (!speed) {
            return eRV16_INVALID_VALUE;
        }
        *value = *speed;
        return eRV16_OK;
    }
    return calMapped(calib_.eCAL_Get_Adj_Param(calChannel(), id, value));
}

RV16_ErrorEnum RV16::eFullCalibration(std::uint32_t samples) {
    return rc::fullSequence(*this, samples, true, true, eRV16_WRITE_CHIP);
}

RV16_ErrorEnum RV16::eFullAcquisition(std::uint32_t samples) {
    return rc::fullSequence(*this, samples, false, false, eRV16_WRITE_CHIP);
}
