// CALIBClass: construction, channels, settings and data access of both interfaces.
#include <algorithm>

#include "calib/calib_class.h"
#include "calib/calib_guard.h"

namespace {

// Indexed by CAL_ConfigEnum, so the order of the numbers matters: entry 7 is 1000000, entries 8 to
// 12 are 1000, entry 13 is 33 and entry 14 is 1.
constexpr std::array<std::uint32_t, CAL_CONFIG_COUNT> kConfigDefaults = {
    1, 0, 0, 0, 0, 1, 1, 1000000, 1000, 1000, 1000, 1000, 1000, 33, 1};

/// Arrays of 2^29 values or more would not fit the 32-bit hosts' address space.
constexpr std::uint32_t kMaxSamples = (1u << 29) - 1;

}  // namespace

// Only the settings need a loop; the member initialisers already give each channel empty arrays,
// zeroed results and a sample count of 1.
CALIBClass::CALIBClass() {
    for (Channel& ch : channels_) {
        ch.config = kConfigDefaults;
    }
}

// Serves both interfaces, since data kinds and vector kinds share the numbers 0 to 5. The result
// points at the slot, which may itself be empty, so a non-null pointer doesn't mean that data is
// present.
CALIBClass::Array* CALIBClass::Channel::array(std::uint32_t kind) {
    switch (kind) {
        case CAL_DATA_RAW:
            return &raw;
        case CAL_DATA_REFERENCE:
            return &reference;
        case CAL_DATA_CONTINUOUS:
            return &continuous;
        case CAL_DATA_REFERENCE_CURVE:
            return &referenceCurve;
        case CAL_DATA_DEVIATION:
            return &deviation;
        case CAL_DATA_ADJUST_CURVE:
            return &adjustCurve;
        case CALIB_VECTOR_SECOND_CURVE:
            return &secondCurve;
        default:
            return nullptr;
    }
}

const CALIBClass::Array* CALIBClass::Channel::array(std::uint32_t kind) const {
    // Casting const away is harmless here because the other overload only picks an address and
    // writes nothing.
    return const_cast<Channel*>(this)->array(kind);
}

// Storing one input changes the sample count for the whole channel, so arrays of another length
// stop counting as complete. After 100 raw values and then 50 reference values, the count is 50
// and the raw array yields nullptr.
const CALIBClass::Samples* CALIBClass::Channel::complete(const Array& a) const {
    return a && a->size() == sampleCount ? &*a : nullptr;
}

// The 64-bit parameter takes both interfaces' channel types without changing the value: an
// unsigned 4294967295 stays large and an int -1 stays negative, so both fail the range test before
// the cast to an index.
CALIBClass::Channel* CALIBClass::channelAt(std::int64_t channel) {
    return channel >= 0 && channel < iDIM_MAX ? &channels_[static_cast<std::size_t>(channel)] : nullptr;
}

const CALIBClass::Channel* CALIBClass::channelAt(std::int64_t channel) const {
    return const_cast<CALIBClass*>(this)->channelAt(channel);
}

// Shared by both setters. Curves computed earlier are neither cleared nor recomputed here; only
// their match with the new sample count can change.
std::uint32_t CALIBClass::storeInput(Channel& ch, std::uint32_t kind, std::uint32_t count,
                                     const std::int32_t* data) {
    if (kind != CAL_DATA_RAW && kind != CAL_DATA_REFERENCE) {
        return CAL_ERR_ENUM;
    }
    // The size test must come before the vector is built: guardAllocation catches only
    // std::bad_alloc and is noexcept, so a std::length_error would end the program. A null pointer
    // is accepted with a count of 0, which stores a present but empty array.
    if (count > kMaxSamples || (count > 0 && data == nullptr)) {
        return CAL_ERR_CONFIG;
    }
    return calib::guardAllocation([&] {
        // The copy is the only step that can fail, and it comes first, so a failed allocation
        // leaves the old array and sample count as they were.
        Samples copy(data, data + count);
        *ch.array(kind) = std::move(copy);
        ch.sampleCount = count;
        return std::uint32_t{CAL_OK};
    });
}

// --- CAL_ interface ---------------------------------------------------------------------

std::uint32_t CALIBClass::eCAL_Set_Cal_Data(std::uint32_t channel, CAL_DataEnum kind, std::uint32_t count,
                                            const std::int32_t* data) {
    Channel* ch = channelAt(channel);
    return ch == nullptr ? CAL_ERR_CONFIG : storeInput(*ch, kind, count, data);
}

std::uint32_t CALIBClass::eCAL_Get_Cal_Data(std::uint32_t channel, CAL_DataEnum kind, std::uint32_t* count,
                                            std::int32_t* data) const {
    const Channel* ch = channelAt(channel);
    // Here *count is the number of values wanted, not just a capacity, and it is never written
    // back.
    if (ch == nullptr || count == nullptr || *count > ch->sampleCount) {
        return CAL_ERR_CONFIG;
    }
    if (kind > CAL_DATA_ADJUST_CURVE) {
        return CAL_ERR_ENUM;
    }
    // The kind test leaves 0 to 5, each of which has a slot, so the pointer needs no null test;
    // the optional in it still does.
    const Array& a = *ch->array(kind);
    // Both limits matter because an array can be shorter than the current sample count: with 50
    // values stored and a count of 100, a request for 60 passes the first test and fails here.
    if (!a || *count > a->size() || (*count > 0 && data == nullptr)) {
        return CAL_ERR_CONFIG;
    }
    std::copy_n(a->begin(), *count, data);
    return CAL_OK;
}

std::uint32_t CALIBClass::eCAL_Set_Cal_Cfg(std::uint32_t channel, CAL_ConfigEnum id, std::uint32_t value) {
    Channel* ch = channelAt(channel);
    if (ch == nullptr) {
        return CAL_ERR_CONFIG;
    }
    if (id >= CAL_CONFIG_COUNT) {
        return CAL_ERR_ENUM;
    }
    // The value is stored without a range check, so code that reads a setting must cope with any
    // 32-bit number.
    ch->config[id] = value;
    return CAL_OK;
}

std::uint32_t CALIBClass::eCAL_Get_Cal_Cfg(std::uint32_t channel, CAL_ConfigEnum id,
                                           std::uint32_t* value) const {
    if (value == nullptr) {
        return CAL_ERR_CONFIG;
    }
    *value = 0;
    const Channel* ch = channelAt(channel);
    if (ch == nullptr) {
        return CAL_ERR_CONFIG;
    }
    if (id >= CAL_CONFIG_COUNT) {
        return CAL_ERR_ENUM;
    }
    *value = ch->config[id];
    return CAL_OK;
}

std::uint32_t CALIBClass::eCAL_Set_Adj_Cfg(std::uint32_t channel, Cal_AdjEnum id, bool enable) {
    Channel* ch = channelAt(channel);
    if (ch == nullptr) {
        return CAL_ERR_CONFIG;
    }
    if (id >= CAL_ADJ_COUNT) {
        return CAL_ERR_ENUM;
    }
    ch->adjustFlags[id] = enable;
    return CAL_OK;
}

std::uint32_t CALIBClass::eCAL_Get_Adj_Param(std::uint32_t channel, Cal_AdjEnum id,
                                             std::int32_t* value) const {
    const Channel* ch = channelAt(channel);
    if (ch == nullptr || value == nullptr) {
        return CAL_ERR_CONFIG;
    }
    // Results 8 to 10 are refused though they have slots. On any error *value keeps its old
    // content, unlike in eCAL_Get_Cal_Cfg, which zeroes it.
    if (id > CAL_ADJ_FOURTH_COSINE && id != CAL_ADJ_PERIODS) {
        return CAL_ERR_ENUM;
    }
    *value = ch->adjustResults[id];
    return CAL_OK;
}

std::uint32_t CALIBClass::eCAL_GetLibraryVersion(std::uint32_t* version) const {
    if (version == nullptr) {
        return CAL_ERR_CONFIG;
    }
    version[0] = ulCALIB_LIBVERSION_MINOR;
    version[1] = ulCALIB_LIBVERSION_MAJOR;
    return CAL_OK;
}

// --- CALIB_ interface -------------------------------------------------------------------

void CALIBClass::vGetCalibVersion(std::uint32_t* version) const {
    if (version == nullptr) {
        return;
    }
    version[0] = ulCALIB_LIBVERSION_FIX;
    version[1] = ulCALIB_LIBVERSION_MINOR;
    version[2] = ulCALIB_LIBVERSION_MAJOR;
}

std::uint32_t CALIBClass::eSetCfgValue(CALIB_ConfigDataEnum id, std::uint32_t value) {
    if (id >= CALIB_CONFIG_COUNT) {
        return CAL_ERR_ENUM;
    }
    vectorConfig_[id] = value;
    return CAL_OK;
}

std::uint32_t CALIBClass::eGetCfgValue(CALIB_ConfigDataEnum id, std::uint32_t* value) const {
    if (value == nullptr) {
        return CAL_ERR_CONFIG;
    }
    *value = 0;
    if (id >= CALIB_CONFIG_COUNT) {
        return CAL_ERR_ENUM;
    }
    *value = vectorConfig_[id];
    return CAL_OK;
}

std::uint32_t CALIBClass::eSetParam(CALIB_ParamEnum id, int channel, std::uint32_t value) {
    // The id is tested before the channel, so a call with both wrong gives CAL_ERR_ENUM; the CAL_
    // setters test the channel first and give CAL_ERR_CONFIG.
    if (id >= CALIB_PARAM_COUNT) {
        return CAL_ERR_ENUM;
    }
    Channel* ch = channelAt(channel);
    if (ch == nullptr) {
        return CAL_ERR_CONFIG;
    }
    ch->vectorParams[id] = value;
    return CAL_OK;
}

std::uint32_t CALIBClass::eGetParam(CALIB_ParamEnum id, int channel, std::uint32_t* value) const {
    if (value == nullptr) {
        return CAL_ERR_CONFIG;
    }
    *value = 0;
    if (id >= CALIB_PARAM_COUNT) {
        return CAL_ERR_ENUM;
    }
    const Channel* ch = channelAt(channel);
    if (ch == nullptr) {
        return CAL_ERR_CONFIG;
    }
    *value = ch->vectorParams[id];
    return CAL_OK;
}

std::uint32_t CALIBClass::eSetVectorData(CALIB_VectorEnum kind, int channel, std::uint32_t count,
                                         const std::int32_t* data) {
    Channel* ch = channelAt(channel);
    return ch == nullptr ? CAL_ERR_CONFIG : storeInput(*ch, kind, count, data);
}

std::uint32_t CALIBClass::eGetVectorData(CALIB_VectorEnum kind, int channel, std::uint32_t* count,
                                         std::int32_t* data) const {
    const Channel* ch = channelAt(channel);
    // A valid channel is required even for the revolutions table, which covers all channels.
    if (ch == nullptr || count == nullptr) {
        return CAL_ERR_CONFIG;
    }
    // Declared outside the switch because source may point into it until the final copy.
    std::array<std::int32_t, iDIM_MAX> revolutions{};
    const std::int32_t* source = nullptr;
    std::uint32_t needed = 0;
    switch (kind) {
        case CALIB_VECTOR_REVOLUTIONS:
            for (std::size_t c = 0; c < channels_.size(); ++c) {
                revolutions[c] = static_cast<std::int32_t>(channels_[c].revolutions);
            }
            source = revolutions.data();
            needed = iDIM_MAX;
            break;
        case CALIB_VECTOR_FIT_VALUES:
            source = ch->fitValues.data();
            needed = 9;
            break;
        case CALIB_VECTOR_RESULTS:
            source = ch->vectorResults.data();
            needed = 9;
            break;
        default: {
            const Array* a = ch->array(kind);
            if (a == nullptr) {
                return CAL_ERR_ENUM;
            }
            // Unlike eCAL_Get_Cal_Data, which can hand out part of an array, this demands a length
            // equal to the sample count.
            const Samples* values = ch->complete(*a);
            if (values == nullptr) {
                return CAL_ERR_CONFIG;
            }
            source = values->data();
            needed = ch->sampleCount;
            break;
        }
    }
    // Comes before the test of data, so a caller can pass a count of 0 and a null pointer to learn
    // the size: for the fit values, *count becomes 9 and the answer is CAL_ERR_CONFIG.
    if (*count < needed) {
        *count = needed;
        return CAL_ERR_CONFIG;
    }
    if (needed > 0 && data == nullptr) {
        return CAL_ERR_CONFIG;
    }
    *count = needed;
    std::copy_n(source, needed, data);
    return CAL_OK;
}
