// The calibration rules that the RV-family chip objects share: the periods of the timing codes and
// the timing check of the calibration settings, the calibration object's analysis settings, the
// rotation speed, and the arithmetic of the offset and GCC corrections.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "calib/calib_class.h"
#include "library/common/link_codes.h"

namespace chip_library::rv_calibration {

/// The calibration settings that reach the link, alike in RV16, RV8 and RV: the master-clock code
/// and the frame-rate code used during the acquisition.
inline constexpr std::uint32_t kClockSetting = 0;
inline constexpr std::uint32_t kFrameSetting = 1;

/// Whether a value of calibration setting `id` is one the link can take: a master-clock code, a
/// frame-rate code (with `refuseFrameless` not one at which the QZ4 master of the calibration's
/// adapters makes no frames); any value for the other settings.
inline bool settingTaken(std::uint32_t id, std::int32_t value, bool refuseFrameless) {
    if (id == kClockSetting) {
        return link_codes::clockCode(value);
    }
    if (id == kFrameSetting) {
        return refuseFrameless ? link_codes::qz4BurstFrameRateCode(value) : link_codes::frameRateCode(value);
    }
    return true;
}

/// Clock period of a clock code in ticks of 20 MHz: bits 3-0 a divisor n − 1, bit 4 a factor of 20,
/// else 2.
inline std::uint64_t clockPeriodTicks(std::int32_t clockCode) {
    const auto c = static_cast<std::uint32_t>(clockCode);
    return ((c & 0x0Fu) + 1) * ((c & 0x10u) != 0 ? 20 : 2);
}

/// Frame period of a frame code in ticks of 20 MHz: bits 6-0 a count m − 1, bit 7 steps of
/// 31.25 µs, else 1 µs.
inline std::uint64_t framePeriodTicks(std::int32_t frameCode) {
    const auto c = static_cast<std::uint32_t>(frameCode);
    return ((c & 0x7Fu) + 1) * ((c & 0x80u) != 0 ? 625 : 20);
}

/// Whether a frame fits the frame period of the calibration settings: 25 clock periods of the
/// clock code, plus 2 µs with `shortGap`, else 16 µs, against the frame code's period.
inline bool timingFits(std::int32_t clockCode, std::int32_t frameCode, bool shortGap) {
    const std::uint64_t needed = 25 * clockPeriodTicks(clockCode) + (shortGap ? 40 : 320);
    return needed < framePeriodTicks(frameCode);
}

/// The frame period the RV8 and RV take for the free-running frame codes 124..127.
inline constexpr double kFreeRunningPeriodUs = 10000000000.0;
/// The frame period the RV16 takes for the same codes.
inline constexpr double kRv16FreeRunningPeriodUs = 999999999.0;

/// Frame period in µs of a frame code, as the rotation speed takes it: code + 1 up to 123, steps
/// of 31.25 µs from 128 on, and for the free-running codes 124..127, which set no repetition,
/// `freeRunningUs`, far longer than any acquisition. A negative code has no positive period (−1
/// would be a period of 0, lower codes a negative one): not a number, so that the speed computed
/// from it is not a number either and is refused, never read as 0 or as a negative speed.
inline double framePeriodUs(std::int32_t frameCode, double freeRunningUs = kFreeRunningPeriodUs) {
    if (frameCode < 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (frameCode <= 123) {
        return frameCode + 1.0;
    }
    if (frameCode <= 127) {
        return freeRunningUs;
    }
    return ((static_cast<std::uint32_t>(frameCode) & 0x7Fu) + 1) * 31.25;
}

/// The order of the operations of the rotation speed, r revolutions in a run of x × L / 10^6
/// seconds (L frames of x µs). The two orders round differently, so the truncated speed a host
/// reads can differ by one: 35 revolutions in 1000 frames of 21 µs come to 99999.99999999999
/// revolutions per minute in the first order (read as 99999) and to 100000 in the second.
enum class SpeedOrder {
    divideFirst,      ///< r / (x × L / 10^6) × 60: RV16 and RV8
    timesSixtyFirst,  ///< r × 60 / (x × L / 10^6): RV
};

/// Rotation speed in revolutions per minute of a run that covered `periods` revolutions in
/// `frames` frames of the frame code's period, computed in `order`; not a number for a code
/// without a positive period.
inline double rotationSpeed(double periods, std::int32_t frameCode, std::uint32_t frames, SpeedOrder order,
                            double freeRunningUs = kFreeRunningPeriodUs) {
    const double seconds = framePeriodUs(frameCode, freeRunningUs) * frames / 1000000.0;
    if (order == SpeedOrder::timesSixtyFirst) {
        return periods * 60.0 / seconds;
    }
    return periods / seconds * 60.0;
}

/// A rotation speed truncated toward zero, as the 32-bit result the hosts read; none for a speed
/// that is not finite (from a frame code without a positive period) or lies outside the 32-bit
/// range.
inline std::optional<std::int32_t> truncatedSpeed(double speed) {
    const double t = std::trunc(speed);
    if (!std::isfinite(t) || t < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        t > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(t);
}

/// Analysis settings of a channel for analysis kind `kind` (0..5), with the resolution and
/// period values and the step check. The calibration status of the analysis-type setting; 2
/// (a wrong value) for a kind above 5.
inline std::uint32_t configureAnalysis(CALIBClass& calib, std::uint32_t channel, std::int32_t kind,
                                       std::uint32_t resolution, std::uint32_t period, bool stepCheck) {
    calib.eCAL_Set_Cal_Cfg(channel, CAL_CFG_STEP_DEVIATION_LIMIT, stepCheck ? 75 : 100000);
    calib.eCAL_Set_Cal_Cfg(channel, CAL_CFG_COUNTS_PER_PERIOD, 4096);
    calib.eCAL_Set_Cal_Cfg(channel, CAL_CFG_REFERENCE_COUNTS, resolution);
    calib.eCAL_Set_Cal_Cfg(channel, CAL_CFG_PERIODS_PER_CYCLE, period);
    calib.eCAL_Set_Cal_Cfg(channel, CAL_CFG_REVOLUTION_CHECK, 1);
    calib.eCAL_Set_Cal_Cfg(channel, CAL_CFG_SCALE_HARMONIC, 1000000);
    calib.eCAL_Set_Cal_Cfg(channel, CAL_CFG_SCALE_SECOND_SINE, 1500);
    calib.eCAL_Set_Cal_Cfg(channel, CAL_CFG_SCALE_FIRST, 1000);
    calib.eCAL_Set_Cal_Cfg(channel, CAL_CFG_SCALE_SECOND_COSINE, 50);
    for (const Cal_AdjEnum flag : {CAL_ADJ_FIRST_COSINE, CAL_ADJ_FIRST_SINE, CAL_ADJ_SECOND_SINE}) {
        calib.eCAL_Set_Adj_Cfg(channel, flag, true);
    }
    if (kind < 0 || kind > 5) {
        return CAL_ERR_CONFIG;
    }
    // Kinds 0..4 are the computed reference curves 1..5, kind 5 the external reference.
    static constexpr std::uint32_t kReferenceMode[] = {1, 2, 3, 4, 5, 0};
    return calib.eCAL_Set_Cal_Cfg(channel, CAL_CFG_REFERENCE_MODE, kReferenceMode[kind]);
}

/// A 7-bit sign-and-magnitude code (bit 6 the sign) moved by `delta`; none outside −63..63.
inline std::optional<std::uint32_t> addSignMagnitude(std::uint32_t code, std::int64_t delta) {
    const std::int64_t magnitude = code & 0x3Fu;
    const std::int64_t sum = ((code & 0x40u) != 0 ? -magnitude : magnitude) + delta;
    if (sum < -63 || sum > 63) {
        return std::nullopt;
    }
    return sum < 0 ? 0x40u | static_cast<std::uint32_t>(-sum) : static_cast<std::uint32_t>(sum);
}

/// A 7-bit two's-complement code moved by `delta`; none outside −64..63.
inline std::optional<std::uint32_t> addTwosComplement7(std::uint32_t code, std::int64_t delta) {
    const std::int64_t value =
        (code & 0x40u) != 0 ? static_cast<std::int64_t>(code & 0x7Fu) - 128 : code & 0x3Fu;
    const std::int64_t sum = value + delta;
    if (sum < -64 || sum > 63) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(sum) & 0x7Fu;
}

/// The full sequences of an RV-family chip object: with `gain` the gain adjustment first; the
/// calibration settings, the acquisition and, whatever the acquisition did, the return to the
/// user's settings; the analysis when both of the first went well; with `adjust` the corrections
/// written with `adjustMode`. The sequence stops at the first step that fails, the restore
/// included: corrections are only written from an analysis of the data this run took.
template <class Chip, class Mode>
auto fullSequence(Chip& chip, std::uint32_t samples, bool gain, bool adjust, Mode adjustMode) {
    using Code = decltype(chip.eActivateCalCfg());
    if (gain) {
        if (const Code r = chip.eAdjustGain(); r != Code{}) {
            return r;
        }
    }
    Code result = chip.eActivateCalCfg();
    if (result == Code{}) {
        result = chip.eAcquire(samples);
    }
    const Code restored = chip.eDeactivateCalCfg();
    if (result == Code{} && restored == Code{}) {
        result = chip.eAnalyzeData();
    }
    if (result != Code{}) {
        return result;
    }
    if (restored != Code{}) {
        return restored;
    }
    return adjust ? chip.eAdjust(adjustMode) : Code{};
}

}  // namespace chip_library::rv_calibration
