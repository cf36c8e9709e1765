// The frame parameters of one data channel of a single-slave handle.
#pragma once

#include <cstdint>

/// Ids of BISS_SetFrameParam and BISS_GetFrameParam, per data channel 0 to 7.
enum BISS_FrameParamEnum : std::uint32_t {
    eBISS_DATACH_LENGTH = 0,
    eBISS_CRC_POLYNOMIAL = 1,
    eBISS_CRC_INVERTED = 2,
    eBISS_CONTENT_COUNT = 3,
    eBISS_FRAME_PARAM_4 = 4,
    eBISS_RELATED_SLAVE_ID = 5,
    eBISS_FRAME_PARAM_6 = 6,
    eBISS_CRC_START_VALUE = 7,
    eBISS_GRAY_ENCODING = 8,
    eBISS_GRAY_FIELD_HIGH = 9,
    eBISS_GRAY_FIELD_LOW = 10,
    eBISS_FRAME_PARAM_11 = 11,
};

namespace biss_1sl {

inline constexpr std::uint32_t DATA_CHANNEL_COUNT = 8;
inline constexpr std::uint32_t FRAME_PARAM_COUNT = 12;
/// Contents a data channel can hold: content indexes run from 0 to 65535.
inline constexpr std::uint32_t MAX_CONTENT_COUNT = 65536;
/// Status word of every frame handed out.
inline constexpr std::uint32_t FRAME_STATUS_WORD = 251;

}  // namespace biss_1sl
