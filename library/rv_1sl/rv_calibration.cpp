// The RV chip object's gain adjustment and calibration: the gain range chosen from the gain
// register, the chip and the link switched to calibration settings and back, a burst of positions
// acquired and analysed by the calibration object, and the corrections added to the offset and
// GCC parameters. Also the two full sequences.
#include <optional>
#include <utility>
#include <vector>

#include "library/rv_1sl/rv.h"
#include "library/rv_family/rv_family_calibration.h"

namespace rc = chip_library::rv_calibration;

namespace {

using namespace chip_library::biss_id;

RV_ErrorEnum calMapped(std::uint32_t status) {
    return RVErrorLog::eConvertCalError(status);
}

// Gain readings (parameter 37) that select the gain ranges 3, 2 and 1, and the window the final
// reading must lie in.
constexpr std::uint32_t kRange3Above = 212;
constexpr std::uint32_t kRange2Above = 188;
constexpr std::uint32_t kRange1Above = 153;
constexpr std::uint32_t kGainLow = 8;
constexpr std::uint32_t kGainHigh = 245;

/// Data index of the calibration object for each RV calibration array.
constexpr CAL_DataEnum kCalData[] = {CAL_DATA_RAW,       CAL_DATA_CONTINUOUS,   CAL_DATA_REFERENCE_CURVE,
                                     CAL_DATA_DEVIATION, CAL_DATA_ADJUST_CURVE, CAL_DATA_REFERENCE};

}  // namespace

RV_ErrorEnum RVClass::eCheckCalInterface() {
    RV_InterfaceEnum current = eRV_INTERFACE_NONE;
    if (eGetInterface(&current, true) != eRV_OK ||
        (current != eRV_INTERFACE_RU4Z && current != eRV_INTERFACE_VO5Z)) {
        return eRV_INVALID_INTERFACE;
    }
    return eRV_OK;
}

RV_ErrorEnum RVClass::eAdjustGain() {
    // Parameters 2 and 0 and the bits beside them in registers 0 and 1 are the chip's.
    HostSettings::ChipRegisters own(host_);
    if (const RV_ErrorEnum r = own.load({{0, 2}}); r != eRV_OK) {
        return r;
    }
    const std::uint32_t savedSwitch = param(eRV_PARAM_2);
    const std::uint32_t savedRange = param(eRV_PARAM_0);
    auto gainRead = [this]() -> RV_ErrorEnum {
        return interface_ == eRV_INTERFACE_NONE ? eRV_NO_INTERFACE : eReadGain();
    };
    RV_ErrorEnum result = eSetParam(eRV_PARAM_2, 1, eRV_WRITE_CHIP);
    if (result == eRV_OK) {
        result = eSetParam(eRV_PARAM_0, 0, eRV_WRITE_CHIP);
    }
    if (result == eRV_OK) {
        result = gainRead();
    }
    if (result == eRV_OK) {
        const std::uint32_t g = param(eRV_PARAM_37);
        const std::uint32_t range = g > kRange3Above ? 3 : g > kRange2Above ? 2 : g > kRange1Above ? 1 : 0;
        result = eSetParam(eRV_PARAM_0, range, eRV_WRITE_CHIP);
    }
    if (result == eRV_OK) {
        result = gainRead();
    }
    RV_ErrorEnum restored = eRV_OK;
    if (result == eRV_OK) {
        const std::uint32_t g = param(eRV_PARAM_37);
        result = g >= kGainLow && g <= kGainHigh ? eRV_OK : eRV_CAL_GAIN_LIMIT;
        restored = host_.giveBack({{eRV_PARAM_2, savedSwitch}});
    } else {
        // A failed step leaves the gain range as it was.
        restored = host_.giveBack({{eRV_PARAM_0, savedRange}, {eRV_PARAM_2, savedSwitch}});
    }
    eReadStatus();
    eReadStatus();
    return result != eRV_OK ? result : restored;
}

RV_ErrorEnum RVClass::eActivateCalCfg() {
    if (const RV_ErrorEnum r = eCheckCalInterface(); r != eRV_OK) {
        return r;
    }
    // The backups must come from the chip, not from a stale image.
    if (const RV_ErrorEnum r = eReadParams(true); r != eRV_OK && r != eRV_CORRECTED_REGISTERS) {
        return r;
    }
    // The kept settings are the host's from the activation that forced the calibration settings
    // until the deactivation gives them back: a later activation, accepted or refused, keeps them.
    calibration_.keep();
    // From here on a failure gives the host's settings back into image, chip and link before the
    // activation returns; a timing that does not fit leaves the calibration settings active, for
    // the deactivation to give back.
    const auto failed = [this](RV_ErrorEnum r) {
        calibration_.giveBackAddressed();
        return r;
    };
    for (const auto& f : calibration_.forced()) {
        if (const RV_ErrorEnum r = eSetParam(f.id, f.value, eRV_WRITE_CHIP); r != eRV_OK) {
            return failed(r);
        }
    }
    std::int32_t clockCode = 0;
    std::int32_t frameCode = 0;
    data_.eGetCalCfg(eRV_CAL_FREQS, &clockCode);
    data_.eGetCalCfg(eRV_CAL_FREQ_AGS, &frameCode);
    const bool shortGap = param(eRV_PARAM_9) != 0 || param(eRV_PARAM_48) != 0;
    if (!rc::timingFits(clockCode, frameCode, shortGap)) {
        return eRV_CAL_FAILED;
    }
    data_.eSetCfgValue(eRV_FREQ_AGS, static_cast<std::uint32_t>(frameCode));
    data_.eSetCfgValue(eRV_FREQS, static_cast<std::uint32_t>(clockCode));
    for (int read = 0; read < 2; ++read) {
        if (const RV_ErrorEnum r = eReadStatus(); r != eRV_OK) {
            return failed(r);
        }
    }
    return eRV_OK;
}

RV_ErrorEnum RVClass::eAcquire(std::uint32_t samples) {
    if (samples < kMinSamples || samples >= kMaxSamples) {
        return eRV_INVALID_VALUE;
    }
    if (const RV_ErrorEnum r = eCheckCalInterface(); r != eRV_OK) {
        return r;
    }
    std::vector<std::uint32_t> positions(samples);
    std::vector<std::uint32_t> statuses(samples);
    if (const RV_ErrorEnum r = eReadSensCycles(positions.data(), statuses.data(), samples); r != eRV_OK) {
        return r;
    }
    // Positions have at most 16 bits, so they fit the calibration object's signed samples.
    const std::vector<std::int32_t> signedPositions(positions.begin(), positions.end());
    const std::uint32_t ch = calChannel();
    calib_.eCAL_Set_Cal_Data(ch, CAL_DATA_RAW, samples, signedPositions.data());
    calDataCounts_[ch][eRV_CALDATA_RAW] = samples;
    acquisitionLength_ = samples;
    return eRV_OK;
}

RV_ErrorEnum RVClass::eAnalyzeData() {
    const std::uint32_t ch = calChannel();
    std::int32_t kind = 0;
    std::int32_t resolution = 4096;
    std::int32_t period = 1;
    std::int32_t stepCheck = 0;
    std::int32_t frameCode = 0;
    data_.eGetCalCfg(eRV_CAL_ANALYSIS, &kind);
    data_.eGetCalCfg(eRV_CAL_STEP_CHECK, &stepCheck);
    data_.eGetCalCfg(eRV_CAL_FREQ_AGS, &frameCode);
    if (kind == 5) {
        data_.eGetCalCfg(eRV_CAL_RESOLUTION, &resolution);
        data_.eGetCalCfg(eRV_CAL_PERIODS, &period);
    }
    if (const std::uint32_t s =
            rc::configureAnalysis(calib_, ch, kind, static_cast<std::uint32_t>(resolution),
                                  static_cast<std::uint32_t>(period), stepCheck != 0);
        s != 0) {
        return calMapped(s);
    }
    double revolutions = 0.0;
    if (const std::uint32_t s = calib_.eCal_PrepareData(ch, &revolutions); s != 0) {
        return calMapped(s);
    }
    auto& counts = calDataCounts_[ch];
    counts[eRV_CALDATA_CONTINUOUS] = counts[eRV_CALDATA_RAW];
    counts[eRV_CALDATA_REFERENCE_CURVE] = counts[eRV_CALDATA_RAW];
    rotationSpeed_ =
        rc::rotationSpeed(revolutions, frameCode, acquisitionLength_, rc::SpeedOrder::timesSixtyFirst);
    if (const std::uint32_t s = calib_.eCAL_Data_Analysis(ch); s != 0) {
        return calMapped(s);
    }
    counts[eRV_CALDATA_DEVIATION] = counts[eRV_CALDATA_RAW];
    counts[eRV_CALDATA_ADJUST_CURVE] = counts[eRV_CALDATA_RAW];
    return eRV_OK;
}

RV_ErrorEnum RVClass::eAdjust(RV_WriteVerifyEnum mode) {
    const std::uint32_t ch = calChannel();
    std::int32_t offset4 = 0;
    std::int32_t offset6 = 0;
    std::int32_t gcc = 0;
    for (const auto& [id, value] :
         {std::pair{CAL_ADJ_FIRST_COSINE, &offset4}, std::pair{CAL_ADJ_FIRST_SINE, &offset6},
          std::pair{CAL_ADJ_SECOND_SINE, &gcc}}) {
        if (const std::uint32_t s = calib_.eCAL_Get_Adj_Param(ch, id, value); s != 0) {
            return calMapped(s);
        }
    }
    // A correction written to the chip moves the chip's present values (registers 1 to 3), and a
    // register whose write failed is read from the chip.
    HostSettings::ChipRegisters own(host_);
    if (mode != eRV_WRITE_IMAGE) {
        if (const RV_ErrorEnum r = own.load({{1, 3}}); r != eRV_OK) {
            return r;
        }
        for (const RV_ParamEnum id : {eRV_PARAM_4, eRV_PARAM_6, eRV_PARAM_3}) {
            if (const RV_ErrorEnum r = host_.refreshUnsure(id); r != eRV_OK) {
                return r;
            }
        }
    }
    // All three sums are checked before anything is written.
    const std::uint32_t before[3] = {param(eRV_PARAM_4), param(eRV_PARAM_6), param(eRV_PARAM_3)};
    const auto p4 = rc::addSignMagnitude(before[0], offset4);
    const auto p6 = rc::addSignMagnitude(before[1], offset6);
    if (!p4 || !p6) {
        return eRV_CAL_OFFSET_RANGE;
    }
    const auto p3 = rc::addTwosComplement7(before[2], gcc);
    if (!p3) {
        return eRV_CAL_GCC_RANGE;
    }
    // The corrections go in together or not at all: a write that fails takes back the ones
    // written, so that a retry adds them to the host's values once.
    const RV_ParamEnum params[3] = {eRV_PARAM_4, eRV_PARAM_6, eRV_PARAM_3};
    const std::uint32_t codes[3] = {*p4, *p6, *p3};
    for (int i = 0; i < 3; ++i) {
        if (const RV_ErrorEnum r = eSetParam(params[i], codes[i], mode); r != eRV_OK) {
            for (int k = 0; k <= i; ++k) {
                if (mode == eRV_WRITE_IMAGE) {
                    eSetParam(params[k], before[k], eRV_WRITE_IMAGE);
                } else {
                    host_.giveBack({{params[k], before[k]}});
                }
            }
            return r;
        }
    }
    // The corrections are the host's: a calibration active on the chip gives them back.
    for (int i = 0; i < 3; ++i) {
        calibration_.hostSetParam(params[i], codes[i]);
    }
    return eRV_OK;
}

RV_ErrorEnum RVClass::eDeactivateCalCfg() {
    if (const RV_ErrorEnum r = eCheckCalInterface(); r != eRV_OK) {
        return r;
    }
    if (!calibration_.deactivates()) {
        return eRV_INVALID_PARAMETER;
    }
    // Every chip's kept settings go back into that chip, whichever one is addressed, and every
    // calibration ends; what does not go back stays owed to its chip (the next call that reaches
    // it, or the next deactivation, gives it back).
    if (const RV_ErrorEnum r = calibration_.giveBackAll(); r != eRV_OK) {
        return r;
    }
    if (interface_ == eRV_INTERFACE_NONE) {
        return eRV_NO_INTERFACE;
    }
    eReadStatus();
    return eReadStatus();
}

RV_ErrorEnum RVClass::eSetCalData(RV_CalDataEnum array, std::uint32_t count, const std::int32_t* values) {
    if (count == 0 || values == nullptr) {
        return eRV_INVALID_VALUE;
    }
    const auto a = static_cast<std::uint32_t>(array);
    if (a > 5) {
        return eRV_INVALID_PARAMETER;
    }
    const std::uint32_t ch = calChannel();
    const std::uint32_t s = calib_.eCAL_Set_Cal_Data(ch, kCalData[a], count, values);
    calDataCounts_[ch][a] = count;
    return calMapped(s);
}

RV_ErrorEnum RVClass::eGetCalData(RV_CalDataEnum array, std::uint32_t* count, std::int32_t* values) {
    const auto a = static_cast<std::uint32_t>(array);
    if (a > 5) {
        return eRV_INVALID_PARAMETER;
    }
    const std::uint32_t ch = calChannel();
    if (count == nullptr || values == nullptr || *count != calDataCounts_[ch][a]) {
        return eRV_INVALID_VALUE;
    }
    return calMapped(calib_.eCAL_Get_Cal_Data(ch, kCalData[a], count, values));
}

RV_ErrorEnum RVClass::eGetCalParam(Cal_AdjEnum id, std::int32_t* value) {
    if (value == nullptr) {
        return eRV_INVALID_VALUE;
    }
    if (id == CAL_ADJ_PERIODS) {
        // A speed that has no 32-bit value is refused; the output is left alone.
        const std::optional<std::int32_t> speed = rc::truncatedSpeed(rotationSpeed_);
        if (!speed) {
            return eRV_INVALID_VALUE;
        }
        *value = *speed;
        return eRV_OK;
    }
    return calMapped(calib_.eCAL_Get_Adj_Param(calChannel(), id, value));
}

RV_ErrorEnum RVClass::eFullSequence(std::uint32_t samples, bool adjust) {
    if (samples < kMinSamples || samples >= kMaxSamples) {
        return eRV_INVALID_VALUE;
    }
    return rc::fullSequence(*this, samples, true, adjust, eRV_WRITE_CHIP);
}

RV_ErrorEnum RVClass::eFullCalibration(std::uint32_t samples) {
    return eFullSequence(samples, true);
}

RV_ErrorEnum RVClass::eFullAcquisition(std::uint32_t samples) {
    return eFullSequence(samples, false);
}
