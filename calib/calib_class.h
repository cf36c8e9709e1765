// The calibration object of the RV-family chip libraries: for up to eight measuring channels
// it holds the sampled positions of a calibration run, the channel's calibration settings, the
// intermediate curves of the analysis and its results, and runs the analysis on request.
//
// Two interfaces work on the same data: the CAL_ interface (eCAL_..., eCal_PrepareData) that
// the chip libraries call, and the older multi-channel CALIB_ interface (eSetCfgValue ...
// eDataAnalysisAnalog). Every operation answers a code of CAL_ResultEnum; none throws.
//
// Each stored array keeps its own length. A count passed by pointer is the caller's capacity
// on entry; nothing is copied past it. Channels are 0 to iDIM_MAX - 1; any other channel is
// answered with CAL_ERR_CONFIG.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "calib/calib_types.h"

class CALIBClass {
public:
    /// Arrays and results empty, settings at their defaults, sample count 1 on every channel.
    CALIBClass();

    // --- CAL_ interface -------------------------------------------------------------------

    /// Stores `count` values as the raw (kind 0) or reference (kind 1) positions of a channel
    /// and makes `count` the channel's sample count. Other kinds: CAL_ERR_ENUM. A count of 2^29
    /// or more, or no data for a nonzero count: CAL_ERR_CONFIG, and nothing changes.
    std::uint32_t eCAL_Set_Cal_Data(std::uint32_t channel, CAL_DataEnum kind, std::uint32_t count,
                                    const std::int32_t* data);
    /// Copies the first *count values of an array (kinds 0..5). *count above the sample count or
    /// above the array's length, or an absent array: CAL_ERR_CONFIG.
    std::uint32_t eCAL_Get_Cal_Data(std::uint32_t channel, CAL_DataEnum kind, std::uint32_t* count,
                                    std::int32_t* data) const;
    std::uint32_t eCAL_Set_Cal_Cfg(std::uint32_t channel, CAL_ConfigEnum id, std::uint32_t value);
    /// Writes 0 first, then the value.
    std::uint32_t eCAL_Get_Cal_Cfg(std::uint32_t channel, CAL_ConfigEnum id, std::uint32_t* value) const;
    /// Selects whether a term enters the adjust curve (flags 0, 1, 2, 3, 6, 7 are used).
    std::uint32_t eCAL_Set_Adj_Cfg(std::uint32_t channel, Cal_AdjEnum id, bool enable);
    /// Adjust results 0..7 and 11; other ids CAL_ERR_ENUM.
    std::uint32_t eCAL_Get_Adj_Param(std::uint32_t channel, Cal_AdjEnum id, std::int32_t* value) const;

    /// Checks and unwraps the raw positions, checks the movement, builds the reference curve and
    /// the deviation. *periods receives the periods covered by the run.
    std::uint32_t eCal_PrepareData(std::uint32_t channel, double* periods);
    /// Fits the deviation, stores fit values and adjust results and builds the adjust curve.
    std::uint32_t eCAL_Data_Analysis(std::uint32_t channel);
    /// Evaluates the selected terms of the adjust results at the first *count raw positions.
    std::uint32_t eCAL_Get_Adj_curve(std::uint32_t channel, std::uint32_t* count, std::int32_t* curve) const;

    /// Writes the minor and then the major version number (two elements).
    std::uint32_t eCAL_GetLibraryVersion(std::uint32_t* version) const;

    // --- CALIB_ interface -----------------------------------------------------------------

    /// Writes the fix, minor and major version numbers (three elements).
    void vGetCalibVersion(std::uint32_t* version) const;
    std::uint32_t eSetCfgValue(CALIB_ConfigDataEnum id, std::uint32_t value);
    std::uint32_t eGetCfgValue(CALIB_ConfigDataEnum id, std::uint32_t* value) const;
    std::uint32_t eSetParam(CALIB_ParamEnum id, int channel, std::uint32_t value);
    std::uint32_t eGetParam(CALIB_ParamEnum id, int channel, std::uint32_t* value) const;
    /// Kinds 0 and 1 as eCAL_Set_Cal_Data; other kinds CAL_ERR_ENUM.
    std::uint32_t eSetVectorData(CALIB_VectorEnum kind, int channel, std::uint32_t count,
                                 const std::int32_t* data);
    /// Copies a whole array or table: the sample count of values for kinds 0..5 and 9, 8 for
    /// kind 6, 9 for kinds 7 and 8, and sets *count to that number. When *count on entry is
    /// smaller, nothing is copied, *count receives the number needed and the answer is
    /// CAL_ERR_CONFIG; an absent array or one that does not match the sample count also gives
    /// CAL_ERR_CONFIG.
    std::uint32_t eGetVectorData(CALIB_VectorEnum kind, int channel, std::uint32_t* count,
                                 std::int32_t* data) const;
    /// Unwraps, references and rescales the channels 0 .. (configuration 2) - 1.
    std::uint32_t eDataContinuous();
    /// Fits those channels and builds their two correction curves.
    std::uint32_t eDataAnalysisAnalog();

private:
    using Samples = std::vector<std::int32_t>;
    using Array = std::optional<Samples>;

    struct Channel {
        std::array<std::int32_t, 12> fitValues{};
        std::array<std::uint32_t, CALIB_PARAM_COUNT> vectorParams{};
        std::uint32_t sampleCount = 1;
        Array raw, continuous, reference, referenceCurve, deviation, adjustCurve, secondCurve;
        std::uint32_t revolutions = 0;
        std::int32_t fitOrigin = 0;
        std::array<std::int32_t, 12> vectorResults{};
        std::array<bool, CAL_ADJ_COUNT> adjustFlags{};
        std::array<std::int32_t, CAL_ADJ_COUNT> adjustResults{};
        std::array<std::uint32_t, CAL_CONFIG_COUNT> config{};

        /// The array of a data kind (0..5) or vector kind (0..5, 9); nullptr for other kinds.
        Array* array(std::uint32_t kind);
        const Array* array(std::uint32_t kind) const;
        /// The array when it is present with exactly the sample count of values, else nullptr.
        const Samples* complete(const Array& a) const;
    };

    /// The channel, or nullptr for a channel number outside 0..7.
    Channel* channelAt(std::int64_t channel);
    const Channel* channelAt(std::int64_t channel) const;

    std::uint32_t storeInput(Channel& ch, std::uint32_t kind, std::uint32_t count, const std::int32_t* data);
    std::uint32_t prepare(Channel& ch, double* periods);
    std::uint32_t analyse(Channel& ch);
    /// The adjust curve over raw[0..count), into `curve` only on success.
    std::uint32_t adjustCurve(const Channel& ch, std::uint32_t count, Samples& curve) const;

    std::uint32_t eDataContinuous(int channel);
    std::uint32_t eReference();
    std::uint32_t eDataScale(int channel);
    std::uint32_t eDataAnalysisAnalog(int channel);

    std::array<std::uint32_t, CALIB_CONFIG_COUNT> vectorConfig_{};
    std::array<Channel, iDIM_MAX> channels_;
};
