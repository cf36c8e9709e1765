// Calibration of the RV8 chip object: the calibration settings and their backups, the
// acquisition, the analysis with the calibration library, the adjustment of the offset and GCC
// parameters, calibration data and results, and the two full sequences.
#include <optional>
#include <vector>

#include "library/rv8_1sl/rv8.h"
#include "library/rv_family/rv_family_calibration.h"

namespace {

RV8_ErrorEnum calMapped(std::uint32_t result) {
    return RV8ErrorLog::eConvertCalError(result);
}

/// RV8_CalDataEnum kind → CAL_DataEnum.
constexpr CAL_DataEnum kCalKinds[] = {CAL_DATA_RAW,       CAL_DATA_CONTINUOUS,   CAL_DATA_REFERENCE_CURVE,
                                      CAL_DATA_DEVIATION, CAL_DATA_ADJUST_CURVE, CAL_DATA_REFERENCE};

constexpr std::uint32_t kStatusRegister = 119;

bool agsInvalidForCalibration(std::uint32_t code) {
    return code >= 124 && code <= 127;
}

}  // namespace

std::uint32_t RV8::calChannel() const {
    // Acquisition, analysis, adjustment and results all work on the addressed slave's channel.
    return config(eRV8_SENSID);
}

RV8_ErrorEnum RV8::eSetCalCfg(RV8_CalCfgEnum id, std::int32_t value) {
    // A clock or frame-rate code no master takes is refused here, the old value kept; the codes
    // 124..127 are the activation's to refuse.
    if (!chip_library::rv_calibration::settingTaken(static_cast<std::uint32_t>(id), value, false)) {
        return eRV8_INVALID_VALUE;
    }
    return data_.eSetCalCfg(id, value);
}

RV8_ErrorEnum RV8::eGetCalCfg(RV8_CalCfgEnum id, std::int32_t* value) const {
    if (value == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    return data_.eGetCalCfg(id, value);
}

bool RV8::calibrationTimingFits(std::uint32_t clockCode, std::uint32_t repetitionCode) const {
    const bool shortTimeout = valueOf(eRV8_PARAM_10) == 1 || valueOf(eRV8_PARAM_44) == 1;
    return chip_library::rv_calibration::timingFits(static_cast<std::int32_t>(clockCode),
                                                    static_cast<std::int32_t>(repetitionCode), shortTimeout);
}

RV8_ErrorEnum RV8::eActivateCalCfg() {
    std::uint32_t unused = 0;
    biss_->GetInterface(handle_, &unused);
    // The host's settings are kept as the chip holds them: a read that fails activates nothing.
    if (interface_ != eRV8_INTERFACE_NONE) {
        if (const RV8_ErrorEnum r = eReadParams(true); r != eRV8_OK && r != eRV8_CORRECTED_REGISTERS) {
            return r;
        }
    }
    // The checks come first: a refused activation (36, 26) forces nothing and keeps nothing.
    std::int32_t ags = 0;
    std::int32_t clock = 0;
    data_.eGetCalCfg(eRV8_CAL_FREQ_AGS, &ags);
    data_.eGetCalCfg(eRV8_CAL_FREQS, &clock);
    const auto a = static_cast<std::uint32_t>(ags);
    const auto c = static_cast<std::uint32_t>(clock);
    if (agsInvalidForCalibration(a)) {
        return eRV8_CAL_INVALID_FREQUENCY;
    }
    if (!calibrationTimingFits(c, a)) {
        return eRV8_CAL_SENSOR_ERROR;
    }
    // The kept settings are the host's from the activation that forced the calibration settings
    // until the deactivation gives them back: a later activation keeps them. From here on a
    // failure gives them back into image, chip and link before the activation returns.
    calibration_.keep();
    const auto failed = [this](RV8_ErrorEnum r) {
        calibration_.giveBackAddressed();
        return r;
    };
    for (const auto& f : calibration_.forced()) {
        if (const RV8_ErrorEnum r = writeParameter(f.id, f.value); r != eRV8_OK) {
            return failed(r);
        }
    }
    data_.eSetCfgValue(eRV8_FREQ_AGS, a);
    data_.eSetCfgValue(eRV8_FREQS, c);
    for (int read = 0; read < 2; ++read) {
        if (const RV8_ErrorEnum r = eReadStatus(); r != eRV8_OK) {
            return failed(r);
        }
    }
    return eRV8_OK;
}

RV8_ErrorEnum RV8::eAcquire(std::uint32_t samples) {
    std::uint32_t number = 0;
    if (biss_->GetInterface(handle_, &number) != 0) {
        number = 0;
    }
    if (number != 5 && number != 6) {
        return eRV8_INVALID_INTERFACE;
    }
    if (samples < 8 || samples >= kMaxSamples) {
        return eRV8_INVALID_VALUE;
    }
    std::vector<std::uint32_t> positions(samples);
    std::vector<std::uint32_t> statuses(samples);
    if (const RV8_ErrorEnum r = eReadSensCycles(positions.data(), statuses.data(), samples); r != eRV8_OK) {
        return r;
    }
    const std::uint32_t s = calChannel();
    std::vector<std::int32_t> raw(positions.begin(), positions.end());
    calib_.eCAL_Set_Cal_Data(s, CAL_DATA_RAW, samples, raw.data());
    calDataLength_[s][eRV8_CALDATA_RAW] = samples;
    lastAcquisitionCount_ = samples;
    return eRV8_OK;
}

RV8_ErrorEnum RV8::eAnalyzeData() {
    const std::uint32_t s = calChannel();
    std::int32_t m = 0;
    std::int32_t counts = 4096;
    std::int32_t periods = 1;
    std::int32_t stepCheck = 1;
    std::int32_t ags = 0;
    data_.eGetCalCfg(eRV8_CAL_MODE, &m);
    if (m == 5) {
        data_.eGetCalCfg(eRV8_CAL_COUNTS, &counts);
        data_.eGetCalCfg(eRV8_CAL_PERIODS, &periods);
    }
    data_.eGetCalCfg(eRV8_CAL_STEPCHECK, &stepCheck);
    data_.eGetCalCfg(eRV8_CAL_FREQ_AGS, &ags);
    if (const std::uint32_t r = chip_library::rv_calibration::configureAnalysis(
            calib_, s, m, static_cast<std::uint32_t>(counts), static_cast<std::uint32_t>(periods),
            stepCheck != 0);
        r != 0) {
        return calMapped(r);  // an analysis mode above 5 is a wrong value: 7
    }
    double coveredPeriods = 0;
    const std::uint32_t r = calib_.eCal_PrepareData(s, &coveredPeriods);
    // Computed whatever the preparation gave.
    speed_ = chip_library::rv_calibration::rotationSpeed(
        coveredPeriods, ags, lastAcquisitionCount_, chip_library::rv_calibration::SpeedOrder::divideFirst);
    if (r != 0) {
        return calMapped(r);
    }
    auto& lengths = calDataLength_[s];
    lengths[eRV8_CALDATA_CONTINUOUS] = lengths[eRV8_CALDATA_RAW];
    lengths[eRV8_CALDATA_REFERENCE_CURVE] = lengths[eRV8_CALDATA_RAW];
    if (const std::uint32_t analysis = calib_.eCAL_Data_Analysis(s); analysis != 0) {
        return calMapped(analysis);
    }
    lengths[eRV8_CALDATA_DEVIATION] = lengths[eRV8_CALDATA_RAW];
    lengths[eRV8_CALDATA_ADJUST_CURVE] = lengths[eRV8_CALDATA_RAW];
    return eRV8_OK;
}

RV8_ErrorEnum RV8::eAdjust(std::uint32_t mode) {
    const std::uint32_t s = calChannel();
    std::int32_t results[3] = {};
    const Cal_AdjEnum ids[3] = {CAL_ADJ_FIRST_COSINE, CAL_ADJ_FIRST_SINE, CAL_ADJ_SECOND_SINE};
    for (int i = 0; i < 3; ++i) {
        if (const std::uint32_t r = calib_.eCAL_Get_Adj_Param(s, ids[i], &results[i]); r != 0) {
            return calMapped(r);
        }
    }
    // A correction written to the chip moves the chip's present values (registers 1 to 3), and a
    // register whose write failed is read from the chip.
    HostSettings::ChipRegisters own(host_);
    if (mode != eRV8_WRITE_IMAGE) {
        if (const RV8_ErrorEnum r = own.load({{1, 3}}); r != eRV8_OK) {
            return r;
        }
        for (const RV8_ParamEnum id : {eRV8_PARAM_4, eRV8_PARAM_6, eRV8_PARAM_3}) {
            if (const RV8_ErrorEnum r = host_.refreshUnsure(id); r != eRV8_OK) {
                return r;
            }
        }
    }
    // All three ranges are checked before anything is written: the corrections go in together
    // or not at all.
    const auto offset4 = chip_library::rv_calibration::addSignMagnitude(valueOf(eRV8_PARAM_4), results[0]);
    const auto offset6 = chip_library::rv_calibration::addSignMagnitude(valueOf(eRV8_PARAM_6), results[1]);
    const auto gcc = chip_library::rv_calibration::addTwosComplement7(valueOf(eRV8_PARAM_3), results[2]);
    if (!offset4 || !offset6) {
        return eRV8_CAL_OFFSET_RANGE;
    }
    if (!gcc) {
        return eRV8_CAL_GCC_RANGE;
    }
    const RV8_ParamEnum params[3] = {eRV8_PARAM_4, eRV8_PARAM_6, eRV8_PARAM_3};
    const std::uint32_t codes[3] = {*offset4, *offset6, *gcc};
    const std::uint32_t before[3] = {valueOf(eRV8_PARAM_4), valueOf(eRV8_PARAM_6), valueOf(eRV8_PARAM_3)};
    for (int i = 0; i < 3; ++i) {
        if (const RV8_ErrorEnum r = eSetParam(params[i], codes[i], mode); r != eRV8_OK) {
            // A write that fails takes back the corrections already written.
            for (int k = 0; k <= i; ++k) {
                if (mode == eRV8_WRITE_IMAGE) {
                    eSetParam(params[k], before[k], eRV8_WRITE_IMAGE);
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
    return eRV8_OK;
}

RV8_ErrorEnum RV8::eDeactivateCalCfg() {
    // Every chip's kept settings go back into that chip, whichever one is addressed, and every
    // calibration ends; what does not go back stays owed to its chip (the next call that reaches
    // it, or the next deactivation, gives it back). Without an active calibration nothing is kept,
    // and nothing is given back.
    if (const RV8_ErrorEnum r = calibration_.giveBackAll(); r != eRV8_OK) {
        return r;
    }
    if (interface_ == eRV8_INTERFACE_NONE) {
        return eRV8_NO_INTERFACE;
    }
    std::uint32_t value = 0;
    std::uint32_t count = 1;
    if (eReadRegister(kStatusRegister, &value, &count) == eRV8_OK) {
        host_.storeRead(kStatusRegister, value);
    }
    count = 1;
    if (const RV8_ErrorEnum r = eReadRegister(kStatusRegister, &value, &count); r != eRV8_OK) {
        return r;
    }
    return host_.storeRead(kStatusRegister, value);
}

RV8_ErrorEnum RV8::eSetCalData(RV8_CalDataEnum kind, std::uint32_t count, const std::int32_t* data) {
    if (count == 0 || data == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    const std::uint32_t s = calChannel();
    const auto k = static_cast<std::uint32_t>(kind);
    if (k >= kCalDataKinds) {
        return eRV8_INVALID_PARAMETER;
    }
    const std::uint32_t r = calib_.eCAL_Set_Cal_Data(s, kCalKinds[k], count, data);
    // The length is recorded only for data the calibration library took.
    if (r == 0) {
        calDataLength_[s][k] = count;
    }
    return calMapped(r);
}

RV8_ErrorEnum RV8::eGetCalData(RV8_CalDataEnum kind, std::uint32_t* count, std::int32_t* data) {
    const std::uint32_t s = calChannel();
    const auto k = static_cast<std::uint32_t>(kind);
    if (k >= kCalDataKinds) {
        return eRV8_INVALID_PARAMETER;
    }
    if (count == nullptr || data == nullptr || *count != calDataLength_[s][k]) {
        return eRV8_INVALID_VALUE;
    }
    std::uint32_t c = *count;
    const std::uint32_t r = calib_.eCAL_Get_Cal_Data(s, kCalKinds[k], &c, data);
    *count = c;
    return calMapped(r);
}

RV8_ErrorEnum RV8::eGetCalParam(Cal_AdjEnum id, std::int32_t* value) {
    if (value == nullptr) {
        return eRV8_INVALID_VALUE;
    }
    if (id == CAL_ADJ_PERIODS) {
        // A speed that has no 32-bit value is refused; the output is left alone.
        const std::optional<std::int32_t> speed = chip_library::rv_calibration::truncatedSpeed(speed_);
        if (!speed) {
            return eRV8_INVALID_VALUE;
        }
        *value = *speed;
        return eRV8_OK;
    }
    return calMapped(calib_.eCAL_Get_Adj_Param(calChannel(), id, value));
}

RV8_ErrorEnum RV8::eFullAcquisition(std::uint32_t samples) {
    return chip_library::rv_calibration::fullSequence(*this, samples, false, false, eRV8_WRITE_CHIP);
}

RV8_ErrorEnum RV8::eFullCalibration(std::uint32_t samples) {
    return chip_library::rv_calibration::fullSequence(*this, samples, true, true, eRV8_WRITE_CHIP);
}
