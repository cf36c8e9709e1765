// The value tables beside an RV-family chip library's register image: the image with its
// corrected flags, the configuration values, the internal set-up values, the backups taken for
// calibration and the calibration settings, each read and written by an identifier a host passed.
#pragma once

#include <array>
#include <cstdint>

#include "library/common/indexed_values.h"

namespace chip_library {

/// Traits name the library's result codes (Code with kOk, kInvalidId, kInvalidValue and
/// kInvalidAddress), its identifier types (ConfigId, InternalId, ParamId, CalCfgId) and the table
/// sizes (kRegisters, kConfigs, kInternals, kParams, kCalCfgs).
template <class Traits>
class RvFamilyValues {
public:
    using Code = typename Traits::Code;

    /// A register of the image: kInvalidAddress past the image.
    Code eGetRamValue(std::uint32_t address, std::uint32_t* value) const {
        if (address >= image_.size()) {
            return Traits::kInvalidAddress;
        }
        if (value != nullptr) {
            *value = image_[address];
        }
        return Traits::kOk;
    }
    /// A run of registers a host asks of the chip (the ReadRegister and WriteRegister exports),
    /// checked before anything is sent: kInvalidValue with no count or no values, or a count outside
    /// 1 to kRegisters; kInvalidAddress for a run that goes on past the last register, which the
    /// chip, counting its 7-bit register address on, would continue at register 0.
    static Code eCheckRegisterRun(std::uint32_t address, const std::uint32_t* count, const void* values) {
        constexpr std::uint32_t kImage = Traits::kRegisters;
        if (count == nullptr || values == nullptr || *count == 0 || *count > kImage) {
            return Traits::kInvalidValue;
        }
        return std::uint64_t{address} + *count > kImage ? Traits::kInvalidAddress : Traits::kOk;
    }
    /// The corrected flags, one per register, into flags[kRegisters].
    Code eGetCorrectedRegisters(std::uint32_t* flags) const {
        if (flags != nullptr) {
            for (std::size_t i = 0; i < corrected_.size(); ++i) {
                flags[i] = corrected_[i];
            }
        }
        return Traits::kOk;
    }

    // Each of these gives kInvalidId (and reads 0) for an identifier past its table.
    Code eGetCfgValue(typename Traits::ConfigId id, std::uint32_t* value) const {
        return get(config_, id, value);
    }
    Code eSetInternalValue(typename Traits::InternalId id, std::uint32_t value) {
        return set(internal_, id, value);
    }
    Code eGetInternalValue(typename Traits::InternalId id, std::uint32_t* value) const {
        return get(internal_, id, value);
    }
    Code eSetCfgBck(typename Traits::ConfigId id, std::uint32_t value) {
        return set(configBackup_, id, value);
    }
    Code eGetCfgBck(typename Traits::ConfigId id, std::uint32_t* value) const {
        return get(configBackup_, id, value);
    }
    Code eSetParamBck(typename Traits::ParamId id, std::uint32_t value) {
        return set(paramBackup_, id, value);
    }
    Code eGetParamBck(typename Traits::ParamId id, std::uint32_t* value) const {
        return get(paramBackup_, id, value);
    }
    Code eSetCalCfg(typename Traits::CalCfgId id, std::int32_t value) { return set(calCfg_, id, value); }
    Code eGetCalCfg(typename Traits::CalCfgId id, std::int32_t* value) const {
        return get(calCfg_, id, value);
    }

    /// The image's registers and their corrected flags, as a read of the chip may change them.
    struct ImageState {
        std::array<std::uint32_t, Traits::kRegisters> image;
        std::array<std::uint32_t, Traits::kRegisters> corrected;
    };
    ImageState imageState() const { return {image_, corrected_}; }
    void restoreImage(const ImageState& state) {
        image_ = state.image;
        corrected_ = state.corrected;
    }

protected:
    template <class Array, class Id, class T>
    static Code get(const Array& array, Id id, T* value) {
        return readEntry(array, static_cast<std::uint32_t>(id), value) ? Traits::kOk : Traits::kInvalidId;
    }
    template <class Array, class Id, class T>
    static Code set(Array& array, Id id, T value) {
        return writeEntry(array, static_cast<std::uint32_t>(id), value) ? Traits::kOk : Traits::kInvalidId;
    }

    std::array<std::uint32_t, Traits::kRegisters> image_{};
    std::array<std::uint32_t, Traits::kRegisters> corrected_{};
    std::array<std::uint32_t, Traits::kConfigs> config_{};
    std::array<std::uint32_t, Traits::kInternals> internal_{};
    std::array<std::uint32_t, Traits::kConfigs> configBackup_{};
    std::array<std::uint32_t, Traits::kParams> paramBackup_{};
    std::array<std::int32_t, Traits::kCalCfgs> calCfg_{};
};

}  // namespace chip_library
