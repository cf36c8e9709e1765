// A growable bit array in 64-bit blocks: frames, control-bit sequences, CRC polynomials and results.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>
#include "common/bitvector/block_storage.h"

/// Bit i is bit (i mod 64) of block i / 64, bit 0 being a block's least significant bit. Integers
/// go in and out least significant bit first. Where a vector stands for a polynomial or a serial
/// stream, bit k is the coefficient of x^k and the highest index is the first bit of the stream.
///
/// Invariants: the vector holds exactly ceil(size / 64) blocks and every stored bit at or above
/// the size is 0.
template <typename Block = unsigned long long, typename Allocator = std::allocator<Block>>
class BitVector {
    static_assert(std::is_unsigned_v<Block> && std::numeric_limits<Block>::digits == 64,
                  "BitVector is built on 64-bit blocks");

public:
    using block_type = Block;
    using size_type = std::uint32_t;
    static constexpr size_type bits_per_block = 64;

    /// A proxy for one bit of a block.
    class reference {
    public:
        reference(Block& block, size_type inBlockPos) : block_(block), mask_(calcBlockMask(inBlockPos)) {
            assert(inBlockPos < bits_per_block);
        }
        reference(const reference&) = default;

        reference& operator=(bool value) {
            if (value) {
                block_ |= mask_;
            } else {
                block_ &= ~mask_;
            }
            return *this;
        }
        reference& operator=(const reference& other) { return *this = static_cast<bool>(other); }
        operator bool() const { return (block_ & mask_) != 0; }

    private:
        Block& block_;
        Block mask_;
    };

    BitVector() = default;
    /// n bits, all 0.
    explicit BitVector(size_type n) : data_(calcDataBufferSize(n), Block{0}), bitSize_(n) {}
    BitVector(const BitVector&) = default;
    BitVector(BitVector&&) noexcept = default;
    BitVector& operator=(const BitVector&) = default;
    BitVector& operator=(BitVector&&) noexcept = default;
    ~BitVector() = default;

    size_type size() const { return bitSize_; }
    bool empty() const { return bitSize_ == 0; }
    bool any() const {
        return std::any_of(data_.begin(), data_.end(), [](Block b) { return b != 0; });
    }

    /// Removes all bits (the storage is kept for reuse).
    void clear() {
        data_.clear();
        bitSize_ = 0;
    }
    /// Every bit 0, size unchanged.
    void reset() { std::fill(data_.begin(), data_.end(), Block{0}); }
    /// Inverts every bit, size unchanged.
    void flip() {
        for (Block& b : data_) {
            b = ~b;
        }
        zeroUnusedBits();
    }

    /// Growing appends bits of `value`; shrinking drops the bits from index n upward.
    void resize(size_type n, bool value = false) {
        if (n > bitSize_) {
            append(n - bitSize_, value);
        } else if (n < bitSize_) {
            bitSize_ = n;
            data_.resize(calcDataBufferSize(n));
            zeroUnusedBits();
        }
    }

    /// Adds `count` bits of `value` at the top.
    void append(size_type count, bool value) {
        if (count == 0) {
            return;
        }
        const size_type first = bitSize_;
        grow(count);
        if (value) {
            operateRange(first, count, true);
        }
    }

    /// Bit pos, for modification; pos must be below the size.
    reference operator[](size_type pos) {
        assert(pos < bitSize_);
        return reference(data_[calcBlockIndex(pos)], calcBlockBitIndex(pos));
    }
    /// Bit pos; pos must be below the size.
    bool operator[](size_type pos) const {
        assert(pos < bitSize_);
        return bitAt(pos);
    }
    /// Bit pos; a position at or beyond the size throws std::out_of_range.
    bool test(size_type pos) const {
        if (pos >= bitSize_) {
            throw std::out_of_range("pos < bitSize");
        }
        return bitAt(pos);
    }
    /// Bit pos without the size check; a position in a block that is not stored throws
    /// std::out_of_range.
    bool uncheckedTest(size_type pos) const {
        return (data_.at(calcBlockIndex(pos)) & calcBlockMask(calcBlockBitIndex(pos))) != 0;
    }

    /// Writes the `count` low bits of `value` (its N low bits, zero above) into bits pos to
    /// pos + count - 1; other bits are unchanged. Bits beyond the size throw std::out_of_range.
    template <typename T, unsigned N = std::numeric_limits<T>::digits>
    BitVector& set(T value, size_type pos, size_type count) {
        static_assert(std::is_integral_v<T> && N <= 64 && N <= sizeof(T) * 8);
        if (count > 64) {
            throw std::invalid_argument("BitVector::set of more than 64 bits");
        }
        if (std::uint64_t{pos} + count > bitSize_) {
            throw std::out_of_range("BitVector::set beyond the end");
        }
        writeBits(static_cast<std::uint64_t>(value) & lowMask(N), pos, count);
        return *this;
    }

    /// Appends the N value bits of T at the top, value bit 0 first. For a signed 32-bit value N is
    /// 31: the sign bit is not appended.
    template <typename T, unsigned N = std::numeric_limits<T>::digits>
    void push_back(T value) {
        static_assert(std::is_integral_v<T> && N >= 1 && N <= 64 && N <= sizeof(T) * 8);
        const size_type pos = bitSize_;
        grow(N);
        writeBits(static_cast<std::uint64_t>(value) & lowMask(N), pos, N);
    }

    /// The N bits from pos upward, vector bit pos as result bit 0; bits at or beyond the size
    /// read as 0.
    template <typename T, unsigned N = std::numeric_limits<T>::digits>
    T get(size_type pos) const {
        static_assert(std::is_integral_v<T> && N >= 1 && N <= 64 && N <= sizeof(T) * 8);
        if (pos >= bitSize_) {
            return T{0};
        }
        return static_cast<T>(readBits(pos, N));
    }

    /// XORs every bit of `other` into this vector, growing it first to other's size.
    BitVector& operator^=(const BitVector& other) {
        if (other.bitSize_ > bitSize_) {
            resize(other.bitSize_);
        }
        for (std::size_t i = 0; i < other.data_.size(); ++i) {
            data_[i] ^= other.data_[i];
        }
        return *this;
    }

    /// Moves every bit up by n and grows the vector by n; bits 0 to n - 1 become 0.
    BitVector& operator<<=(size_type n) {
        if (n == 0) {
            return *this;
        }
        const std::size_t oldBlocks = data_.size();
        grow(n);
        const std::size_t blockShift = n / bits_per_block;
        const unsigned bitShift = n % bits_per_block;
        for (std::size_t i = data_.size(); i-- > 0;) {
            Block value = 0;
            if (i >= blockShift) {
                const std::size_t j = i - blockShift;
                if (j < oldBlocks) {
                    value = static_cast<Block>(data_[j] << bitShift);
                }
                if (bitShift != 0 && j >= 1 && j - 1 < oldBlocks) {
                    value |= static_cast<Block>(data_[j - 1] >> (bits_per_block - bitShift));
                }
            }
            data_[i] = value;
        }
        zeroUnusedBits();
        return *this;
    }

    /// Moves every bit down by n, dropping the n lowest bits and shrinking the vector by n. An n
    /// at or beyond the size clears every bit and keeps the size.
    BitVector& operator>>=(size_type n) {
        if (n == 0) {
            return *this;
        }
        if (n >= bitSize_) {
            reset();
            return *this;
        }
        const size_type newSize = bitSize_ - n;
        const std::size_t oldBlocks = data_.size();
        const std::size_t newBlocks = calcDataBufferSize(newSize);
        const std::size_t blockShift = n / bits_per_block;
        const unsigned bitShift = n % bits_per_block;
        for (std::size_t i = 0; i < newBlocks; ++i) {
            const std::size_t j = i + blockShift;
            Block value = static_cast<Block>(data_[j] >> bitShift);
            if (bitShift != 0 && j + 1 < oldBlocks) {
                value |= static_cast<Block>(data_[j + 1] << (bits_per_block - bitShift));
            }
            data_[i] = value;
        }
        data_.resize(newBlocks);
        bitSize_ = newSize;
        zeroUnusedBits();
        return *this;
    }

    BitVector operator<<(size_type n) const {
        BitVector copy(*this);
        copy <<= n;
        return copy;
    }
    BitVector operator>>(size_type n) const {
        BitVector copy(*this);
        copy >>= n;
        return copy;
    }

    /// The storage blocks (block k holds bits 64k to 64k + 63; bits above the size are 0).
    const bitvector_detail::BlockStorage<Block, Allocator>& blocks() const { return data_; }

    friend bool operator==(const BitVector& a, const BitVector& b) {
        return a.bitSize_ == b.bitSize_ && a.data_ == b.data_;
    }

private:
    static constexpr std::size_t calcBlockIndex(std::uint64_t bit) { return bit / bits_per_block; }
    static constexpr unsigned calcBlockBitIndex(std::uint64_t bit) { return bit % bits_per_block; }
    static constexpr std::size_t calcDataBufferSize(std::uint64_t bits) {
        return (bits + bits_per_block - 1) / bits_per_block;
    }
    static constexpr Block calcBlockMask(unsigned bit) { return Block{1} << (bit % bits_per_block); }
    /// The mask of bits first to last (first <= last < 64) of a block.
    static constexpr Block calcBlockMask(unsigned first, unsigned last) {
        const Block upTo = last >= bits_per_block - 1 ? ~Block{0} : ((Block{1} << (last + 1)) - 1);
        return upTo & ~((Block{1} << first) - 1);
    }
    static constexpr std::uint64_t lowMask(unsigned n) {
        return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    }
    static void setBlockBits(Block& block, unsigned first, unsigned last, bool value) {
        const Block mask = calcBlockMask(first, last);
        block = value ? (block | mask) : (block & ~mask);
    }

    bool bitAt(size_type pos) const {
        return (data_[calcBlockIndex(pos)] & calcBlockMask(calcBlockBitIndex(pos))) != 0;
    }

    /// Grows the size by n zero bits, refusing sizes that do not fit the 32-bit bit count.
    void grow(std::uint64_t n) {
        const std::uint64_t newSize = std::uint64_t{bitSize_} + n;
        if (newSize > std::numeric_limits<size_type>::max()) {
            throw std::length_error("BitVector longer than 2^32 - 1 bits");
        }
        data_.resize(calcDataBufferSize(newSize), Block{0});
        bitSize_ = static_cast<size_type>(newSize);
    }

    /// Sets or clears bits first to first + count - 1: partial masks at the ends, whole blocks
    /// in between.
    void operateRange(size_type first, size_type count, bool value) {
        assert(std::uint64_t{first} + count <= bitSize_);
        if (count == 0) {
            return;
        }
        const std::uint64_t last = std::uint64_t{first} + count - 1;
        const std::size_t firstBlock = calcBlockIndex(first);
        const std::size_t lastBlock = calcBlockIndex(last);
        if (firstBlock == lastBlock) {
            setBlockBits(data_[firstBlock], calcBlockBitIndex(first), calcBlockBitIndex(last), value);
            return;
        }
        setBlockBits(data_[firstBlock], calcBlockBitIndex(first), bits_per_block - 1, value);
        std::fill(data_.begin() + firstBlock + 1, data_.begin() + lastBlock, value ? ~Block{0} : Block{0});
        setBlockBits(data_[lastBlock], 0, calcBlockBitIndex(last), value);
    }

    /// Writes the count (<= 64) low bits of v at pos; pos + count lies within the size.
    void writeBits(std::uint64_t v, size_type pos, unsigned count) {
        if (count == 0) {
            return;
        }
        v &= lowMask(count);
        const std::size_t b = calcBlockIndex(pos);
        const unsigned off = calcBlockBitIndex(pos);
        const unsigned inFirst = std::min<unsigned>(count, bits_per_block - off);
        const Block firstMask = static_cast<Block>(lowMask(inFirst)) << off;
        data_[b] = (data_[b] & ~firstMask) | (static_cast<Block>(v << off) & firstMask);
        if (inFirst < count) {
            const Block secondMask = static_cast<Block>(lowMask(count - inFirst));
            data_[b + 1] = (data_[b + 1] & ~secondMask) | (static_cast<Block>(v >> inFirst) & secondMask);
        }
    }

    /// The count (<= 64) bits from pos, from at most two blocks; bits beyond the storage read 0.
    std::uint64_t readBits(size_type pos, unsigned count) const {
        const std::size_t b = calcBlockIndex(pos);
        const unsigned off = calcBlockBitIndex(pos);
        std::uint64_t v = b < data_.size() ? static_cast<std::uint64_t>(data_[b] >> off) : 0;
        if (off != 0 && b + 1 < data_.size()) {
            v |= static_cast<std::uint64_t>(data_[b + 1]) << (bits_per_block - off);
        }
        return v & lowMask(count);
    }

    void zeroUnusedBits() {
        assert(data_.size() == calcDataBufferSize(bitSize_));
        const unsigned used = calcBlockBitIndex(bitSize_);
        if (used != 0) {
            data_.back() &= static_cast<Block>(lowMask(used));
        }
    }

    bitvector_detail::BlockStorage<Block, Allocator> data_;
    size_type bitSize_ = 0;
};
