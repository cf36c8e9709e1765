// The GX29 register image and data class: the GX data class over the GX29 traits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "library/gx_family/gx_data_class.h"

struct GX29Traits;
using GX29DataClass = gx::GxDataClass<GX29Traits>;

struct GX29Traits {
    static constexpr std::size_t kParamCount = 326;
    static constexpr std::size_t kConfigCount = 10;
    static constexpr std::array<std::uint32_t, kConfigCount> kConfigDefaults = {1000000, 0,  0,   0, 0,
                                                                                4,       17, 124, 0, 0};
    static constexpr std::array<std::uint32_t, 5> kKnownRevisions = {0x7123, 0x9041, 0x9121, 0x1031, 0x2051};
    static constexpr std::uint32_t kDefaultRevision = 0x9041;
    static constexpr std::uint32_t kRevision7123 = 0x7123;
    static constexpr bool kPairedByteMode = false;
    static constexpr std::uint32_t kParamChipId = 312;
    static constexpr std::uint32_t kParamChipRevision = 313;

    /// The BiSS clock and frame settings (values 5, 6, 7) ask for a new link set-up.
    static constexpr bool pendsReconfiguration(std::size_t index) { return index >= 5 && index <= 7; }
    static constexpr bool plausibleRevision(std::uint32_t revision) {
        return revision >= 0x7123 && revision <= 0xFFFF;
    }

    /// The parameter definitions of a revision: 0x7123 has its own variant, every other value
    /// the common one.
    static void buildParamTable(std::uint32_t revision, std::span<gx::GxParamDef, kParamCount> table);
    /// The GX29 value rules of the register words.
    static gx::Correction correct(const GX29DataClass& data, std::uint32_t address, std::uint16_t& value);
};
