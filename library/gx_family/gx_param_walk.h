// The walks of a GX chip's parameter register blocks: reading them with the write-back of words
// the correction rules changed, and writing them with the words never written or never verified
// (gx_param_lists.h). The chip object gives the word transfers; the walks fix the order and the
// results.
#pragma once

#include <cstdint>
#include <vector>

#include "library/gx_family/gx_data_class.h"
#include "library/gx_family/gx_param_lists.h"
#include "library/gx_family/gx_result.h"

namespace gx {

/// Word 0x0026 is checked by reading word 0x0020 back.
inline constexpr std::uint32_t kVerifiedThroughWord = 0x0026;
inline constexpr std::uint32_t kVerifyingWord = 0x0020;
/// The word of a block whose correction is written back without being reported.
inline constexpr std::uint32_t kUnreportedBlockIndex = 4;

/// A read of the parameter blocks from the chip at `slave` into the image `data` that gives a code
/// part-way leaves the blocks as they were: the host's words, also those set in the image only,
/// and their corrected flags, and with them the record of whose settings and readings the image
/// holds (`owner`, a chip_library::ImageRecord). Taken when the read starts; unless `commit()` is
/// called once every block was read and stored, the blocks and the record go back on destruction.
/// A corrected word written back to the chip before the failure stays there, as a read that went
/// right leaves it; the image keeps the host's.
template <class Data, class Record>
class BlockRead {
public:
    BlockRead(Data& data, Record& owner, std::uint32_t slave)
        : data_(data), before_(data.blockState()), owner_(owner), ownerBefore_(owner), slave_(slave) {}
    BlockRead(const BlockRead&) = delete;
    BlockRead& operator=(const BlockRead&) = delete;
    ~BlockRead() {
        if (!committed_) {
            data_.restoreBlocks(before_);
            owner_ = ownerBefore_;
        }
    }
    /// Every block was read and stored: the image keeps what the read left, the chip's settings.
    void commit() {
        committed_ = true;
        owner_.set(slave_);
    }

private:
    Data& data_;
    typename Data::BlockState before_;
    Record& owner_;
    Record ownerBefore_;
    std::uint32_t slave_;
    bool committed_ = false;
};

/// Reads every block as runs of the words `reachable` admits (`readRun(first, values, count)`),
/// stores each word read through `store(address, value)` (0, 21 or 6); a word the store corrected
/// or refused is written back by `writeBack(address)`. The first failing transfer is returned;
/// else 21 or 6 when a store reported it (the word with index 4 of a block excepted), else 0, and
/// `whole()` is called once every block was read and stored (a `BlockRead` commits there).
template <typename Reachable, typename ReadRun, typename Store, typename WriteBack, typename Whole>
int readParamBlocks(Reachable reachable, ReadRun readRun, Store store, WriteBack writeBack, Whole whole) {
    int result = kOk;
    std::vector<std::int32_t> values;
    for (const GxBlock& block : kParamBlocks) {
        values.assign(block.words, 0);
        std::vector<bool> read(block.words, false);
        for (std::uint32_t i = 0; i < block.words;) {
            if (!reachable(block.first + 2 * i)) {
                ++i;
                continue;
            }
            std::uint32_t end = i + 1;
            while (end < block.words && reachable(block.first + 2 * end)) {
                ++end;
            }
            if (const int r = readRun(block.first + 2 * i, values.data() + i, end - i); r != kOk) {
                return r;
            }
            for (std::uint32_t k = i; k < end; ++k) {
                read[k] = true;
            }
            i = end;
        }
        for (std::uint32_t i = 0; i < block.words; ++i) {
            if (!read[i]) {
                continue;
            }
            const std::uint32_t address = block.first + 2 * i;
            const int stored = store(address, static_cast<std::uint16_t>(values[i]));
            if (stored != kCorrected && stored != kBadAddress) {
                continue;
            }
            if (i != kUnreportedBlockIndex) {
                result = stored;
            }
            if (const int r = writeBack(address); r != kOk) {
                return r;
            }
        }
    }
    whole();
    return result;
}

/// Writes every block word but those never written (`write(address)`), each read back with
/// `read(address, &value)` when `verify` and the word is verified, and compared with
/// `image(address)`; word 0x0026 is checked through word 0x0020. A failed transfer is returned at
/// once; a difference makes the result 11 and the walk goes on.
template <typename Write, typename Read, typename Image>
int writeParamBlocks(bool verify, Write write, Read read, Image image) {
    int result = kOk;
    for (const GxBlock& block : kParamBlocks) {
        for (std::uint32_t i = 0; i < block.words; ++i) {
            const std::uint32_t address = block.first + 2 * i;
            if (skippedOnWrite(address)) {
                continue;
            }
            if (const int r = write(address); r != kOk) {
                return r;
            }
            if (!verify || notVerified(address)) {
                continue;
            }
            const std::uint32_t checked = address == kVerifiedThroughWord ? kVerifyingWord : address;
            std::int32_t value = 0;
            if (const int r = read(checked, &value); r != kOk) {
                return r;
            }
            if (static_cast<std::uint16_t>(value) != image(checked)) {
                result = kVerifyFailed;
            }
        }
    }
    return result;
}

}  // namespace gx
