// The GX39 register image and data class: the GX data class over the GX39 traits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "library/gx_family/gx_data_class.h"

struct GX39Traits;
using GX39DataClass = gx::GxDataClass<GX39Traits>;

struct GX39Traits {
    static constexpr std::size_t kParamCount = 208;
    static constexpr std::size_t kConfigCount = 9;
    static constexpr std::array<std::uint32_t, kConfigCount> kConfigDefaults = {1000000, 0,  0,   0, 0,
                                                                                4,       17, 124, 0};
    static constexpr std::array<std::uint32_t, 1> kKnownRevisions = {0x1031};
    static constexpr std::uint32_t kDefaultRevision = 0x1031;
    /// Byte-wise writes pair up: the even address announces the high byte, the odd one commits.
    static constexpr bool kPairedByteMode = true;
    static constexpr std::uint32_t kParamChipId = 206;
    static constexpr std::uint32_t kParamChipRevision = 207;

    /// The BiSS clock and frame settings (values 5, 6, 7) ask for a new link set-up.
    static constexpr bool pendsReconfiguration(std::size_t index) { return index >= 5 && index <= 7; }
    static constexpr bool plausibleRevision(std::uint32_t revision) {
        return revision > 0x1031 && revision <= 0xFFFF;
    }

    /// The 208 definitions (the same for every revision).
    static void buildParamTable(std::uint32_t revision, std::span<gx::GxParamDef, kParamCount> table);
    /// The GX39 fixed patterns, the rules by the operating selection (parameter 0) and the value
    /// rules of the other words.
    static gx::Correction correct(const GX39DataClass& data, std::uint32_t address, std::uint16_t& value);
};

/// Parameters and words the GX39 chip object gives a role.
namespace gx39 {
inline constexpr std::uint32_t kParamOperatingMode = 0;
inline constexpr std::uint32_t kParamMultiturnNibbles = 13;
inline constexpr std::uint32_t kParamCountDirection = 14;
inline constexpr std::uint32_t kParamSsiMode = 16;
inline constexpr std::uint32_t kParamFrameVariant = 17;
inline constexpr std::uint32_t kParamResolution = 18;
inline constexpr std::uint32_t kParamPresetOffset = 19;
inline constexpr std::uint32_t kParamPresetPair = 20;
inline constexpr std::uint32_t kParamDataLength = 21;
inline constexpr std::uint32_t kParamAccessCode = 22;
inline constexpr std::uint32_t kParamReload = 163;
inline constexpr std::uint32_t kParamChipId = GX39Traits::kParamChipId;
inline constexpr std::uint32_t kParamRevision = GX39Traits::kParamChipRevision;
/// The chip's report of an invalid configuration after a switch to BiSS.
inline constexpr int kConfigurationError = 26;
/// Parameter 0's value that selects the third operating mode's rules.
inline constexpr std::uint32_t kMode3 = 3;
}  // namespace gx39
