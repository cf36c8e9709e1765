// The register image and data class of the GX chips, over a chip traits type.
//
// The image holds the 16-bit words 0x0000..0x40FE (index = address / 2) with a corrected flag
// each. Its words are kept in pages allocated when first written with something other than 0
// (the pages of the parameter blocks from the start), so an image holds a few KiB, not 16; beside it the
// parameter definitions of the revision in use, the dynamic register set, the library configuration values
// and internal values, and the revision state. Everything here works on memory only. The traits give what
// differs between the chips:
//
//   static constexpr std::size_t kParamCount;                 parameters 0 .. kParamCount − 1
//   static void buildParamTable(std::uint32_t revision, std::span<GxParamDef> table);
//   static Correction correct(const Data& data, std::uint32_t address, std::uint16_t& value);
//   static constexpr std::size_t kConfigCount;
//   static constexpr std::array<std::uint32_t, kConfigCount> kConfigDefaults;
//   static constexpr bool pendsReconfiguration(std::size_t configIndex);
//   static constexpr std::array<std::uint32_t, N> kKnownRevisions;
//   static constexpr std::uint32_t kDefaultRevision;
//   static constexpr bool plausibleRevision(std::uint32_t revision);   (not known, but plausible)
//   static constexpr bool kPairedByteMode;  an even byte address only keeps its byte; the odd
//                                           address commits the word (else every byte commits)
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "library/gx_family/gx_result.h"
#include "library/gx_family/gx_word_image.h"

namespace gx {

/// One parameter: its bits in the register words. Kind 0 fields start at bit `msb` of word
/// `address` and continue from bit 15 of the words below it; kind 2 fields are big-endian byte
/// streams over the words from `address` up, each word giving its low byte first. Width 0: the
/// parameter is not defined.
struct GxParamDef {
    std::uint32_t address = 0;
    std::uint8_t msb = 0;
    std::uint8_t width = 0;
    std::uint8_t kind = 0;
};

inline constexpr std::uint8_t kParamBitField = 0;
inline constexpr std::uint8_t kParamByteStream = 2;

/// What a chip's correction rule did to a word written into the image.
enum class Correction { kNone, kCorrected, kCorrectedUnflagged };

inline constexpr std::uint32_t kImageEnd = 0x4100;  // first byte address beyond the image
inline constexpr std::size_t kImageWordCount = kImageEnd / 2;
inline constexpr std::uint32_t kChipIdWord = 0xE000;
inline constexpr std::uint32_t kRevisionWord = 0xE002;
inline constexpr std::uint32_t kEdsFirstWord = 0x406A;
inline constexpr std::uint32_t kEdsChecksumWord = 0x4092;
inline constexpr std::size_t kInternalValueCount = 3;

/// The parameter register blocks: {first word address, number of words}.
struct GxBlock {
    std::uint32_t first;
    std::uint32_t words;
};
inline constexpr std::array<GxBlock, 7> kParamBlocks = {
    {{0x0000, 47}, {0x0100, 14}, {0x0200, 2}, {0x0400, 11}, {0x0508, 3}, {0x0700, 12}, {0x4000, 81}}};
/// The words of all parameter blocks.
inline constexpr std::size_t kParamBlockWords = [] {
    std::size_t words = 0;
    for (const GxBlock& block : kParamBlocks) {
        words += block.words;
    }
    return words;
}();

/// Internal values, as the chip object's design lays them out.
enum InternalValue : std::size_t {
    kLinkModeApplied = 0,         // the link mode last set up; nothing here decides by it
    kReconfigurationPending = 1,  // a link setting changed: the set-up the master holds is forgotten
    kSsiMode = 2,
};

template <typename Traits>
class GxDataClass {
public:
    GxDataClass() {
        // The parameters lie in the blocks: their writes never allocate.
        for (const GxBlock& block : kParamBlocks) {
            image_.keepResident(block.first / 2, block.words);
        }
        std::copy(Traits::kConfigDefaults.begin(), Traits::kConfigDefaults.end(), config_.begin());
        BuildParamTable();
    }
    GxDataClass(const GxDataClass&) = default;
    GxDataClass(GxDataClass&&) noexcept = default;
    /// All or nothing: an allocation that fails leaves the object as it was.
    GxDataClass& operator=(const GxDataClass& other) {
        if (this != &other) {
            GxDataClass copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    GxDataClass& operator=(GxDataClass&&) noexcept = default;
    ~GxDataClass() = default;

    // ---- Register image ----------------------------------------------------------------------

    /// Writes one word through the chip's correction rules: 0, 21 (corrected value stored) or 6.
    /// Byte mode takes a byte address (high byte at the even address, low byte at the odd one).
    /// Throws std::bad_alloc when the word's page cannot be allocated; nothing changes then.
    int SetRegisterWord(std::uint32_t address, std::uint16_t value, bool byteMode) {
        if (address >= kImageEnd || (!byteMode && address % 2 != 0)) {
            return kBadAddress;
        }
        const std::uint32_t word = address & ~1u;
        const std::uint16_t current = image_.get(word / 2);
        if (byteMode) {
            const auto byte = static_cast<std::uint16_t>(value & 0xFFu);
            if constexpr (Traits::kPairedByteMode) {
                if (address % 2 == 0) {
                    pendingHigh_ = byte;
                    return kOk;
                }
                value = static_cast<std::uint16_t>(pendingHigh_.value_or(0) << 8 | byte);
            } else {
                value = address % 2 == 0 ? static_cast<std::uint16_t>(byte << 8 | (current & 0xFFu))
                                         : static_cast<std::uint16_t>((current & 0xFF00u) | byte);
            }
        }
        const Correction correction = Traits::correct(*this, word, value);
        image_.set(word / 2, value);  // first: the one step that may fail
        if constexpr (Traits::kPairedByteMode) {
            if (byteMode) {
                pendingHigh_.reset();
            }
        }
        corrected_[word / 2] = correction == Correction::kCorrected;
        return correction == Correction::kNone ? kOk : kCorrected;
    }

    int GetRegisterWord(std::uint32_t address, std::uint16_t* value) const {
        if (address >= kImageEnd || address % 2 != 0) {
            return kBadAddress;
        }
        if (value != nullptr) {
            *value = image_.get(address / 2);
        }
        return kOk;
    }

    /// The image word at an even address inside the image (0 elsewhere).
    std::uint16_t word(std::uint32_t address) const {
        return address < kImageEnd ? image_.get(address / 2) : std::uint16_t{0};
    }

    /// flags[kImageWordCount]: 1 for a corrected word, else 0.
    void GetCorrectedFlags(std::int32_t* flags) const {
        if (flags != nullptr) {
            for (std::size_t i = 0; i < kImageWordCount; ++i) {
                flags[i] = corrected_[i] ? 1 : 0;
            }
        }
    }
    /// Bit i set: word i was corrected.
    const std::bitset<kImageWordCount>& correctedFlags() const { return corrected_; }

    /// The words of the parameter blocks with their corrected flags, block by block: what a read
    /// of the blocks from the chip changes.
    struct BlockState {
        std::array<std::uint16_t, kParamBlockWords> words{};
        std::bitset<kParamBlockWords> corrected;
    };
    BlockState blockState() const {
        BlockState state;
        std::size_t k = 0;
        eachBlockWord([&](std::size_t index) {
            state.words[k] = image_.get(index);
            state.corrected[k] = corrected_[index];
            ++k;
        });
        return state;
    }
    void restoreBlocks(const BlockState& state) {
        std::size_t k = 0;
        eachBlockWord([&](std::size_t index) {
            image_.set(index, state.words[k]);  // resident: never allocates
            corrected_[index] = state.corrected[k];
            ++k;
        });
    }

    // ---- Parameters --------------------------------------------------------------------------

    const GxParamDef* definition(std::uint32_t param) const {
        return param < Traits::kParamCount && params_[param].width != 0 ? &params_[param] : nullptr;
    }

    /// Writes a parameter's bits into the image (most significant word first, in word mode with
    /// the correction rules, whose result is not reported): 0, 5 undefined, 7 too wide.
    int SetParamInImage(std::uint32_t param, std::uint32_t high, std::uint32_t low,
                        std::uint32_t* firstAddress, std::uint32_t* words) {
        const GxParamDef* def = definition(param);
        if (def == nullptr) {
            return kBadParameter;
        }
        if (def->width <= 32 ? (high != 0 || (def->width < 32 && low >> def->width != 0))
                             : (std::uint64_t{high} >> (def->width - 32)) != 0) {
            return kBadValue;
        }
        const std::uint64_t value = std::uint64_t{high} << 32 | low;
        forEachWord(*def, [&](std::uint32_t address, std::uint16_t mask, auto place, auto) {
            const std::uint16_t old = word(address);
            const auto updated = static_cast<std::uint16_t>((old & ~mask) | (place(value) & mask));
            SetRegisterWord(address, updated, false);
        });
        GetParamInfo(param, firstAddress, words);
        return kOk;
    }

    /// The image word at `address` with the bits of `param` holding `value`, the image unchanged
    /// (no correction applies): what a procedure that forces the parameter for its own work sends
    /// in place of the host's word. A word the parameter does not reach is the image's.
    std::uint16_t wordWith(std::uint32_t address, std::uint32_t param, std::uint64_t value) const {
        std::uint16_t result = word(address);
        if (const GxParamDef* def = definition(param)) {
            forEachWord(*def, [&](std::uint32_t a, std::uint16_t mask, auto place, auto) {
                if (a == address) {
                    result = static_cast<std::uint16_t>((result & ~mask) | (place(value) & mask));
                }
            });
        }
        return result;
    }

    /// The bits of `param` in the word at `address` (0 where it has none there).
    std::uint16_t paramBits(std::uint32_t param, std::uint32_t address) const {
        std::uint16_t bits = 0;
        if (const GxParamDef* def = definition(param)) {
            forEachWord(*def, [&](std::uint32_t a, std::uint16_t mask, auto, auto) {
                if (a == address) {
                    bits = static_cast<std::uint16_t>(bits | mask);
                }
            });
        }
        return bits;
    }

    /// Reads a parameter's bits from the image: 0, or 5 (number out of range or undefined).
    int GetParamFromImage(std::uint32_t param, std::uint32_t* high, std::uint32_t* low) const {
        const GxParamDef* def = definition(param);
        if (def == nullptr) {
            return kBadParameter;
        }
        std::uint64_t value = 0;
        forEachWord(*def, [&](std::uint32_t address, std::uint16_t mask, auto, auto take) {
            value |= take(static_cast<std::uint16_t>(word(address) & mask));
        });
        if (high != nullptr) {
            *high = static_cast<std::uint32_t>(value >> 32);
        }
        if (low != nullptr) {
            *low = static_cast<std::uint32_t>(value);
        }
        return kOk;
    }

    /// The lowest word address of a parameter and its number of words: 0, or 5.
    int GetParamInfo(std::uint32_t param, std::uint32_t* lowest, std::uint32_t* words) const {
        const GxParamDef* def = definition(param);
        if (def == nullptr) {
            return kBadParameter;
        }
        const std::uint32_t n = (def->width - 1u) / 16u + 1u;
        if (lowest != nullptr) {
            *lowest = def->kind == kParamBitField ? def->address - 2 * (n - 1) : def->address;
        }
        if (words != nullptr) {
            *words = n;
        }
        return kOk;
    }

    void BuildParamTable() {
        params_.fill({});
        Traits::buildParamTable(revision_, params_);
    }

    // ---- Parameter blocks and the dynamic register set ----------------------------------------

    int GetParamBlock(std::uint32_t block, std::uint32_t* first, std::uint32_t* words) const {
        if (block >= kParamBlocks.size()) {
            return kBadParameter;
        }
        if (first != nullptr) {
            *first = kParamBlocks[block].first;
        }
        if (words != nullptr) {
            *words = kParamBlocks[block].words;
        }
        return kOk;
    }

    /// Adds the words of a parameter to the dynamic register set: 0, or 5 above the last number.
    int AddDynamicParam(std::uint32_t param) {
        if (param >= Traits::kParamCount) {
            return kBadParameter;
        }
        const GxParamDef& def = params_[param];
        std::uint32_t address = def.address;
        for (std::uint32_t i = 0; i < (def.width + 15u) / 16u; ++i) {
            dynamic_.insert(address);
            address = def.kind == kParamBitField ? address - 2 : address + 2;
        }
        return kOk;
    }

    /// The address at the cursor, in ascending order and cyclically; false with an empty set.
    bool NextDynamicRegister(std::uint32_t* address) {
        if (dynamic_.empty()) {
            return false;
        }
        auto it = dynamic_.lower_bound(cursor_);
        if (it == dynamic_.end()) {
            it = dynamic_.begin();
        }
        if (address != nullptr) {
            *address = *it;
        }
        cursor_ = *it + 1;
        return true;
    }
    /// The address at the cursor without moving it; false with an empty set.
    bool CurrentDynamicRegister(std::uint32_t* address) const {
        if (dynamic_.empty()) {
            return false;
        }
        auto it = dynamic_.lower_bound(cursor_);
        *address = it == dynamic_.end() ? *dynamic_.begin() : *it;
        return true;
    }
    void ClearDynamicRegisters() {
        dynamic_.clear();
        cursor_ = 0;
    }
    const std::set<std::uint32_t>& dynamicRegisters() const { return dynamic_; }

    /// Word 0x4092: high byte = the bytes of words 0x406A..0x4090 summed, less 0x2F (mod 256).
    int CalculateEdsChecksum() {
        unsigned sum = 0;
        for (std::uint32_t a = kEdsFirstWord; a < kEdsChecksumWord; a += 2) {
            sum += word(a) >> 8;
            sum += word(a) & 0xFFu;
        }
        image_.set(kEdsChecksumWord / 2, static_cast<std::uint16_t>(((sum - 0x2Fu) & 0xFFu) << 8));
        corrected_[kEdsChecksumWord / 2] = false;
        return kOk;
    }

    // ---- Configuration and internal values ----------------------------------------------------

    int SetConfigValue(std::uint32_t index, std::uint32_t value) {
        if (index >= Traits::kConfigCount) {
            return kBadParameter;
        }
        config_[index] = value;
        if (Traits::pendsReconfiguration(index)) {
            internal_[kReconfigurationPending] = 1;
        }
        return kOk;
    }
    int GetConfigValue(std::uint32_t index, std::uint32_t* value) const {
        if (value != nullptr) {
            *value = 0;
        }
        if (index >= Traits::kConfigCount) {
            return kBadParameter;
        }
        if (value != nullptr) {
            *value = config_[index];
        }
        return kOk;
    }
    std::uint32_t config(std::size_t index) const { return config_.at(index); }

    int SetInternalValue(std::uint32_t index, std::int32_t value) {
        if (index >= kInternalValueCount) {
            return kBadParameter;
        }
        internal_[index] = value;
        return kOk;
    }
    int GetInternalValue(std::uint32_t index, std::int32_t* value) const {
        if (value != nullptr) {
            *value = 0;
        }
        if (index >= kInternalValueCount) {
            return kBadParameter;
        }
        if (value != nullptr) {
            *value = internal_[index];
        }
        return kOk;
    }
    std::int32_t internal(std::size_t index) const { return internal_.at(index); }

    // ---- Revision ----------------------------------------------------------------------------

    /// 0 for a known revision; otherwise the default revision is used and the result is 23 for a
    /// plausible one, 22 for any other.
    int UseRevision(std::uint32_t revision) {
        const bool known = std::find(Traits::kKnownRevisions.begin(), Traits::kKnownRevisions.end(),
                                     revision) != Traits::kKnownRevisions.end();
        revision_ = known ? revision : Traits::kDefaultRevision;
        revisionKnown_ = true;
        revisionPlausible_ = !known && Traits::plausibleRevision(revision);
        BuildParamTable();
        if (known) {
            return kOk;
        }
        return revisionPlausible_ ? kRevisionNotKnown : kRevisionNotSupported;
    }
    /// 0 and the revision in use, or 25 and 0 when none is.
    int GetUsedRevision(std::uint32_t* revision) const {
        if (revision != nullptr) {
            *revision = revisionKnown_ ? revision_ : 0;
        }
        return revisionKnown_ ? kOk : kNoRevision;
    }
    bool revisionInUse() const { return revisionKnown_; }
    /// The revision value held (0xFFFFFFFF before any is chosen); the correction rules use it.
    std::uint32_t revision() const { return revision_; }

private:
    /// Calls `visit(word index)` for every word of the parameter blocks, in order.
    template <typename Visit>
    static void eachBlockWord(Visit visit) {
        for (const GxBlock& block : kParamBlocks) {
            for (std::uint32_t i = 0; i < block.words; ++i) {
                visit(block.first / 2 + i);
            }
        }
    }

    // Calls `visit(address, mask, place, take)` for every word a parameter's bits lie in, most
    // significant word first: `place(value)` puts the value's bits of that word in position,
    // `take(bits)` gives the word's bits at their place in the value.
    template <typename Visit>
    static void forEachWord(const GxParamDef& def, Visit visit) {
        if (def.kind == kParamByteStream) {
            const std::uint32_t bytes = def.width / 8u;
            const std::uint32_t start = def.msb == 15 ? 1 : 0;  // stream byte of the first value byte
            for (std::uint32_t p = 0; p < bytes; ++p) {
                const std::uint32_t s = start + p;
                const std::uint32_t address = def.address + 2 * (s / 2);
                const unsigned wordShift = s % 2 == 0 ? 0 : 8;  // the low byte comes first
                const unsigned valueShift = 8 * (bytes - 1 - p);
                const auto mask = static_cast<std::uint16_t>(0xFFu << wordShift);
                visit(
                    address, mask,
                    [=](std::uint64_t v) {
                        return static_cast<std::uint16_t>(((v >> valueShift) & 0xFFu) << wordShift);
                    },
                    [=](std::uint16_t bits) {
                        return std::uint64_t{static_cast<std::uint16_t>(bits >> wordShift)} << valueShift;
                    });
            }
            return;
        }
        std::uint32_t remaining = def.width;
        std::uint32_t address = def.address;
        unsigned top = def.msb;
        while (remaining > 0) {
            const unsigned n = std::min<unsigned>(remaining, top + 1);
            const unsigned low = top + 1 - n;           // lowest bit of the chunk in the word
            const unsigned valueShift = remaining - n;  // its lowest bit in the value
            const auto mask = static_cast<std::uint16_t>(((1u << n) - 1u) << low);
            visit(
                address, mask,
                [=](std::uint64_t v) {
                    return static_cast<std::uint16_t>(((v >> valueShift) & ((1u << n) - 1u)) << low);
                },
                [=](std::uint16_t bits) {
                    return std::uint64_t{static_cast<std::uint16_t>(bits >> low)} << valueShift;
                });
            remaining -= n;
            address -= 2;
            top = 15;
        }
    }

    std::array<GxParamDef, Traits::kParamCount> params_{};
    WordImage<kImageWordCount> image_;
    std::bitset<kImageWordCount> corrected_;  // set: the word was corrected
    std::set<std::uint32_t> dynamic_;
    std::uint32_t cursor_ = 0;
    std::array<std::uint32_t, Traits::kConfigCount> config_{};
    std::array<std::int32_t, kInternalValueCount> internal_{};
    std::uint32_t revision_ = 0xFFFFFFFFu;
    bool revisionKnown_ = false;
    bool revisionPlausible_ = false;
    std::optional<std::uint16_t> pendingHigh_;  // paired byte mode: the high byte waiting for its low byte
};

}  // namespace gx
