// Detection of the slaves on a GX chip's BiSS line, shared by the GX chip objects.
//
// `Chip` offers: data() with config()/SetConfigValue()/SetInternalValue(), eInitialize(),
// ulConfigBiss(link mode), eWriteWord(address, value, link mode), eReadRegister(first, values,
// count), setInterleavedState(state), bissLink() (gx::BissLink&), records() (gx::SlaveRecords&),
// frameRecords() (gx::FrameRecords&), slaveCount(), setSlaveCount(n) and giveBackLineHeld() (what
// is held for the chips of the counted line, given back). Its word transport teaches
// frameRecords() every frame word it reads from a chip or writes into one.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "library/common/line_count.h"
#include "library/common/on_slave.h"
#include "library/gx_family/gx_biss_link.h"
#include "library/gx_family/gx_frame_records.h"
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

/// The fate of a probe by the code it gave. The codes stand for BiSS statuses (`convertBissStatus`):
/// 14 for those of an access that got no good answer (14 and 24, `chip_library::accessFate`); every
/// other failure for a transfer that failed, or a call refused, which the count asks again.
inline chip_library::AccessFate accessFateOf(int code) {
    using chip_library::AccessFate;
    if (code == kOk) {
        return AccessFate::done;
    }
    return code == kAccessDenied ? AccessFate::noGoodAnswer : AccessFate::transferFailed;
}

/// Probes slave indexes 0..7: register 0x48 reading 0x1D marks a chip of the family, which gets
/// the access code in word 0x42 and gives its data length and flag words (its frame record keeps
/// the rest of what it knew of that chip where the chip gave them as before; a slave where no
/// chip of the family was found has none). A probe that fails
/// (the identity byte, or a chip's data length word) is judged by `chip_library::probeSlave`:
/// where no slave takes the access on a link that works, an index up to 2 is passed and one above
/// ends the line, with nothing more sent; a transfer that fails is asked again after a restart and
/// otherwise gives its code. The records are kept only when the detection is complete; a code puts
/// the slave count (configuration value 3, and the count kept by the chip) back as it was. The
/// slave index (configuration value 4) is restored on every exit.
template <class Chip>
int detectSlaves(Chip& chip) {
    auto& data = chip.data();
    const std::uint32_t remembered = data.config(kConfigSlaveIndex);
    const std::uint32_t countBefore = data.config(kConfigSlaveCount);
    SlaveRecords records = chip.records();
    const FrameRecords framesBefore = chip.frameRecords();
    // The chip object's count and configuration value 3 go together while the probes run; a code
    // puts both back as they were.
    auto count = [&](std::uint32_t slaves) {
        data.SetConfigValue(kConfigSlaveCount, slaves);
        chip.setSlaveCount(slaves);
    };
    auto failed = [&](int code) {
        count(countBefore);
        data.SetConfigValue(kConfigSlaveIndex, remembered);
        return code;
    };
    count(0);
    // A link that was not started leaves the probes nothing to judge by.
    if (const int initialized = chip.eInitialize(); initialized != kOk) {
        return failed(initialized);
    }
    std::array<bool, 8> found{};
    std::uint32_t n = 0;
    for (std::uint32_t k = 0; k < 8; ++k) {
        data.SetConfigValue(kConfigSlaveIndex, k);
        // The probe of index k: answered (kOk) as a slave of another kind (`other`) or as a chip of
        // the family whose data length word it gave.
        bool other = false;
        std::int32_t length = 0;
        auto probe = [&]() -> int {
            other = false;
            if (records.enableMarker[k] == 0) {
                records.chipFlag[k] = 0;
                std::uint32_t identity = 0;
                if (const int r = chip.bissLink().readBytes(k, reg::kIdentity, 1, &identity); r != kOk) {
                    return r;
                }
                if (identity != kChipIdentityByte) {
                    other = true;
                    return kOk;
                }
                const auto code = static_cast<std::int32_t>(kAccessCode);
                if (chip.eWriteWord(kAccessWord, code, kLinkRegisters) == kOk) {
                    chip.setInterleavedState(0);
                }
                records.enableMarker[k] = static_cast<std::uint8_t>(kAccessCode);
                records.chipFlag[k] = 1;
            } else if (records.chipFlag[k] == 0) {
                other = true;
                return kOk;
            }
            const int r = chip.eReadRegister(kDataLengthWord, &length, 1);
            if (r != kOk) {
                // Asked again, the chip is enabled afresh.
                records.enableMarker[k] = 0;
            }
            return r;
        };
        auto restart = [&] {
            const int initialized = chip.eInitialize();
            data.SetInternalValue(kReconfigurationPending, 1);
            const int setup = static_cast<int>(chip.ulConfigBiss(kLinkRegisters));
            return initialized != kOk ? initialized : setup;
        };
        const auto probed = chip_library::probeSlave(probe, restart, accessFateOf);
        if (probed.probed == chip_library::Probed::linkFailed) {
            return failed(probed.status);
        }
        if (probed.probed == chip_library::Probed::missing) {
            if (k > 2) {
                break;
            }
            chip.eInitialize();
            found[k] = false;
        } else if (other) {
            found[k] = true;
        } else {
            std::int32_t flags = 0;
            if (const int f = chip.eReadRegister(kFlagWord, &flags, 1); f != kOk) {
                return failed(f);
            }
            found[k] = true;
        }
        n = k + 1;
        count(n);
    }
    const std::uint32_t slaves = trimSlaveCount(n, found);
    for (std::uint32_t k = 0; k < records.missing.size(); ++k) {
        records.missing[k] = k >= slaves || !found[k] ? 1 : 0;
    }
    records.counted = true;
    chip.records() = records;
    for (std::uint32_t k = 0; k < FrameRecords::kSlaves; ++k) {
        if (records.foundChip(k)) {
            chip.frameRecords().counted(k, framesBefore);
        } else {
            chip.frameRecords().forget(k);
        }
    }
    count(slaves);
    data.SetConfigValue(kConfigSlaveIndex, remembered);
    // The count stands; what is still held for a chip it found goes back before anything else
    // reaches that chip.
    return chip.giveBackLineHeld();
}

/// Reads from the chips of the counted line what a position read of the addressed chip needs and
/// the frame records lack (FrameRecords::missing): of the chip addressed its frame and resolution
/// words, of every other chip the count found its frame words, each chip through its own address.
/// After a count and a read of the chip's settings (or a write of them) nothing is missing; after a
/// count alone, the addressed chip's resolution, in one read of that chip. Over a link in SSI mode,
/// or of a chip the records say sends SSI, no register read goes through: 13 with nothing sent (the
/// chip's frame is not known). 0, or the code of the first read that failed.
template <class Chip>
int learnPositionFrames(Chip& chip) {
    auto& data = chip.data();
    const std::uint32_t addressed = data.config(kConfigSlaveIndex);
    const std::uint32_t n = std::min<std::uint32_t>(chip.slaveCount(), FrameRecords::kSlaves);
    constexpr std::uint16_t kSsiBit = 0x0100;
    for (std::uint32_t k = 0; k < n; ++k) {
        const bool own = k == addressed;
        if (!own && !chip.records().foundChip(k)) {
            continue;
        }
        std::array<WordRun, 2> runs{};
        const std::size_t count = chip.frameRecords().missing(k, own, runs);
        if (count == 0) {
            continue;
        }
        const auto mode = chip.frameRecords().word(k, frame_word::kMode);
        if (data.internal(kSsiMode) != 0 || (mode && (*mode & kSsiBit) != 0)) {
            return kBissFailure;
        }
        const int r = chip_library::onSlave(
            k, [&data] { return data.config(kConfigSlaveIndex); },
            [&data](std::uint32_t s) { data.SetConfigValue(kConfigSlaveIndex, s); },
            [&] {
                for (std::size_t i = 0; i < count; ++i) {
                    std::array<std::int32_t, 3> words{};
                    if (const int read = chip.eReadRegister(runs[i].first, words.data(), runs[i].count);
                        read != kOk) {
                        return read;
                    }
                }
                return static_cast<int>(kOk);
            });
        if (r != kOk) {
            return r;
        }
    }
    return kOk;
}

/// The handle moved to another adapter's line: nothing the library learnt of the line it left holds
/// there. Every chip's frame record is forgotten, the last count no longer tells which chips are
/// missing, and a line that had been counted has no slave for the position reads until it is
/// counted again (13, nothing sent), so that no chip of the new line is read on the frames of the
/// chips left behind. A handle that never counted keeps the one slave it starts with.
template <class Chip>
void forgetLine(Chip& chip) {
    SlaveRecords& records = chip.records();
    if (records.counted) {
        chip.setSlaveCount(0);
    }
    records.missing = {};
    records.counted = false;
    chip.frameRecords().clear();
}

}  // namespace gx
