// Detection of the slaves on a GX chip's BiSS line, shared by the GX chip objects.
//
// `Chip` offers: data() with config()/SetConfigValue(), eInitialize(), eWriteWord(address, value,
// link mode), eReadRegister(first, values, count), setInterleavedState(state), bissLink()
// (gx::BissLink&), records() (gx::SlaveRecords&) and setSlaveCount(n).
#pragma once

#include <array>
#include <cstdint>

#include "library/gx_family/gx_biss_link.h"
#include "library/gx_family/gx_result.h"

namespace gx {

inline constexpr std::uint32_t kConfigSlaveCount = 3;
inline constexpr std::uint32_t kConfigSlaveIndex = 4;
/// Register 0x48 of a GX chip reads this byte (the low byte of its id word).
inline constexpr std::uint32_t kChipIdentityByte = 0x1D;
/// Words detection reads of every chip: the data length and the flag word.
inline constexpr std::uint32_t kDataLengthWord = 0x28;
inline constexpr std::uint32_t kFlagWord = 0x1A;

/// The slave count from the number of indexes probed and what was found at indexes 0..2: the
/// indexes above the highest one found are dropped (never more than were probed).
inline std::uint32_t trimSlaveCount(std::uint32_t probed, const std::array<bool, 8>& found) {
    if (probed > 3) {
        return found[2] ? probed : found[1] ? probed - 1 : found[0] ? probed - 2 : probed - 3;
    }
    while (probed > 0 && !found[probed - 1]) {
        --probed;
    }
    return probed;
}

/// Probes slave indexes 0..7: register 0x48 reading 0x1D marks a chip of the family, which gets
/// the access code in word 0x42 and gives its data length and flag words. The slave index
/// (configuration value 4) is restored on every exit, also when a word read ends the detection,
/// so that the handle goes on addressing the host's chip.
template <class Chip>
int detectSlaves(Chip& chip) {
    auto& data = chip.data();
    const std::uint32_t remembered = data.config(kConfigSlaveIndex);
    SlaveRecords& records = chip.records();
    // The chip object's count and configuration value 3 go together, also when a read ends the
    // detection early.
    auto count = [&](std::uint32_t slaves) {
        data.SetConfigValue(kConfigSlaveCount, slaves);
        chip.setSlaveCount(slaves);
    };
    count(0);
    chip.eInitialize();
    std::array<bool, 8> found{};
    std::uint32_t n = 0;
    int result = kOk;
    for (std::uint32_t k = 0; k < 8; ++k) {
        data.SetConfigValue(kConfigSlaveIndex, k);
        bool readWords = true;
        bool failedProbe = false;
        if (records.enableMarker[k] == 0) {
            records.chipFlag[k] = 0;
            std::uint32_t identity = 0;
            if (chip.bissLink().readBytes(k, reg::kIdentity, 1, &identity) != kOk) {
                failedProbe = true;
            } else if (identity == kChipIdentityByte) {
                if (chip.eWriteWord(kAccessWord, static_cast<std::int32_t>(kAccessCode), kLinkRegisters) ==
                    kOk) {
                    chip.setInterleavedState(0);
                }
                records.enableMarker[k] = static_cast<std::uint8_t>(kAccessCode);
                records.chipFlag[k] = 1;
            } else {
                found[k] = true;
                readWords = false;
            }
        } else if (records.chipFlag[k] == 0) {
            found[k] = true;
            readWords = false;
        }
        if (!failedProbe && readWords) {
            std::int32_t word = 0;
            const int r = chip.eReadRegister(kDataLengthWord, &word, 1);
            if (r == kOk) {
                records.lengthByte[k] = static_cast<std::uint8_t>(word & 0xFF);
                if (const int f = chip.eReadRegister(kFlagWord, &word, 1); f != kOk) {
                    data.SetConfigValue(kConfigSlaveIndex, remembered);
                    return f;
                }
                records.flagByte[k] = static_cast<std::uint8_t>(word & 0xFF);
                found[k] = true;
            } else if (r == kBissFailure || r == kAccessDenied) {
                failedProbe = true;
            } else {
                break;
            }
        }
        if (failedProbe) {
            if (k > 2) {
                break;
            }
            chip.eInitialize();
            found[k] = false;
        }
        n = k + 1;
        count(n);
    }
    count(trimSlaveCount(n, found));
    data.SetConfigValue(kConfigSlaveIndex, remembered);
    return result;
}

}  // namespace gx
