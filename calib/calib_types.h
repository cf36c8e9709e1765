// Constants, enumerations and result codes of the calibration library.
//
// The enumerations have a fixed 32-bit underlying type so that a caller may pass any number;
// every operation checks the value it is given.
#pragma once

#include <cstdint>

/// Number of measuring channels of one calibration object.
inline constexpr int iDIM_MAX = 8;

inline constexpr std::uint32_t ulCALIB_LIBVERSION_MAJOR = 1;
inline constexpr std::uint32_t ulCALIB_LIBVERSION_MINOR = 2;
inline constexpr std::uint32_t ulCALIB_LIBVERSION_FIX = 3;

/// Result codes of every calibration operation (0 success).
enum CAL_ResultEnum : std::uint32_t {
    CAL_OK = 0,
    CAL_ERR_ENUM = 1,          ///< enumeration value out of range; reference counts per cycle out of range
    CAL_ERR_CONFIG = 2,        ///< missing or invalid configuration, channel or request
    CAL_ERR_DATA_MISSING = 3,  ///< a data array is missing or does not match the sample count
    CAL_ERR_TOO_SLOW = 4,      ///< too little movement
    CAL_ERR_TOO_FAST = 6,      ///< movement too fast
    CAL_ERR_RANGE = 7,         ///< a value does not fit its range
    CAL_ERR_IRREGULAR = 8,     ///< irregular movement
};

/// Data arrays of one channel.
enum CAL_DataEnum : std::uint32_t {
    CAL_DATA_RAW = 0,              ///< sampled positions (stored by the caller)
    CAL_DATA_REFERENCE = 1,        ///< positions of an external reference (stored by the caller)
    CAL_DATA_CONTINUOUS = 2,       ///< raw positions with the wrap-arounds removed
    CAL_DATA_REFERENCE_CURVE = 3,  ///< ideal position at each sample
    CAL_DATA_DEVIATION = 4,        ///< continuous minus ideal position, mean removed
    CAL_DATA_ADJUST_CURVE = 5,     ///< correction curve of the selected harmonic terms
};

/// Calibration configuration of one channel.
enum CAL_ConfigEnum : std::uint32_t {
    CAL_CFG_REFERENCE_MODE = 0,    ///< 0 external reference, 1..5 computed reference curve
    CAL_CFG_REFERENCE_COUNTS = 1,  ///< reference counts per cycle
    CAL_CFG_UNUSED_2 = 2,
    CAL_CFG_UNUSED_3 = 3,
    CAL_CFG_COUNTS_PER_PERIOD = 4,      ///< wrap-around modulus of the raw positions
    CAL_CFG_PERIODS_PER_CYCLE = 5,      ///< harmonic multiple of the fit
    CAL_CFG_REVOLUTION_CHECK = 6,       ///< 0 none, 1 one period (1/8 tolerance), n at least n periods
    CAL_CFG_SCALE_HARMONIC = 7,         ///< scaling of the first- and second-harmonic sine results
    CAL_CFG_SCALE_FIRST = 8,            ///< scaling of the first-harmonic results
    CAL_CFG_SCALE_SECOND_SINE = 9,      ///< scaling of the second-harmonic sine result
    CAL_CFG_SCALE_SECOND_COSINE = 10,   ///< scaling of the second-harmonic cosine result
    CAL_CFG_SCALE_THIRD = 11,           ///< scaling of adjust results 4 and 5
    CAL_CFG_SCALE_FOURTH = 12,          ///< scaling of the fourth-harmonic results
    CAL_CFG_STEP_DEVIATION_LIMIT = 13,  ///< largest step deviation in percent of the mean step, 0 off
    CAL_CFG_REFERENCE_DIVISOR = 14,     ///< divisor of the external reference positions
};
inline constexpr std::uint32_t CAL_CONFIG_COUNT = 15;

/// Adjust results and flags of one channel.
enum Cal_AdjEnum : std::uint32_t {
    CAL_ADJ_FIRST_COSINE = 0,
    CAL_ADJ_FIRST_SINE = 1,
    CAL_ADJ_SECOND_COSINE = 2,
    CAL_ADJ_SECOND_SINE = 3,
    CAL_ADJ_THIRD_SINE = 4,
    CAL_ADJ_THIRD_COSINE = 5,
    CAL_ADJ_FOURTH_SINE = 6,
    CAL_ADJ_FOURTH_COSINE = 7,
    CAL_ADJ_OFFSET = 8,
    CAL_ADJ_FIT_SINE = 9,
    CAL_ADJ_FIT_COSINE = 10,
    CAL_ADJ_PERIODS = 11,  ///< whole periods covered by the run
};
inline constexpr std::uint32_t CAL_ADJ_COUNT = 12;

/// Settings of the multi-channel vector analysis.
enum CALIB_ConfigDataEnum : std::uint32_t {
    CALIB_CFG_REFERENCE_MODE = 0,
    CALIB_CFG_REFERENCE_COUNTS = 1,
    CALIB_CFG_CHANNELS = 2,
    CALIB_CFG_REFERENCE_CHANNEL = 3,
};
inline constexpr std::uint32_t CALIB_CONFIG_COUNT = 4;

/// Per-channel parameters of the vector analysis.
enum CALIB_ParamEnum : std::uint32_t {
    CALIB_PARAM_COUNTS_PER_PERIOD = 0,
    CALIB_PARAM_PERIODS_PER_CYCLE = 1,
    CALIB_PARAM_SCALE_2 = 2,
    CALIB_PARAM_SCALE_3 = 3,
    CALIB_PARAM_SCALE_4 = 4,
    CALIB_PARAM_SCALE_5 = 5,
    CALIB_PARAM_6 = 6,  ///< stored only
    CALIB_PARAM_7 = 7,  ///< stored only
};
inline constexpr std::uint32_t CALIB_PARAM_COUNT = 8;

/// Arrays and tables read through the vector interface; 0..5 are the arrays of CAL_DataEnum.
enum CALIB_VectorEnum : std::uint32_t {
    CALIB_VECTOR_RAW = 0,
    CALIB_VECTOR_REFERENCE = 1,
    CALIB_VECTOR_CONTINUOUS = 2,
    CALIB_VECTOR_REFERENCE_CURVE = 3,
    CALIB_VECTOR_DEVIATION = 4,
    CALIB_VECTOR_ADJUST_CURVE = 5,
    CALIB_VECTOR_REVOLUTIONS = 6,  ///< revolutions of all eight channels
    CALIB_VECTOR_FIT_VALUES = 7,   ///< fit values 0..8 of the channel
    CALIB_VECTOR_RESULTS = 8,      ///< vector results 0..8 of the channel
    CALIB_VECTOR_SECOND_CURVE = 9,
};
