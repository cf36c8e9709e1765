// Storage of a bit vector's blocks: the first two blocks (128 bits, a whole BiSS frame or CRC
// register) live inside the object, longer vectors on the heap. Most vectors the protocol code
// makes are short and short-lived, so they cost no allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace bitvector_detail {

template <typename Block, typename Allocator>
class BlockStorage {
public:
    using value_type = Block;
    using size_type = std::size_t;
    using iterator = Block*;
    using const_iterator = const Block*;

    static constexpr size_type kInlineBlocks = 2;

    BlockStorage() = default;
    BlockStorage(size_type n, Block value) { resize(n, value); }
    BlockStorage(const BlockStorage&) = default;
    BlockStorage(BlockStorage&& other) noexcept
        : inline_{other.inline_[0], other.inline_[1]}, heap_(std::move(other.heap_)), size_(other.size_) {
        other.heap_.clear();
        other.size_ = 0;
    }
    /// All or nothing: a failed allocation leaves the blocks as they were.
    BlockStorage& operator=(const BlockStorage& other) {
        if (this != &other) {
            BlockStorage copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    BlockStorage& operator=(BlockStorage&& other) noexcept {
        if (this != &other) {
            std::copy(other.inline_, other.inline_ + kInlineBlocks, inline_);
            heap_ = std::move(other.heap_);
            size_ = other.size_;
            other.heap_.clear();
            other.size_ = 0;
        }
        return *this;
    }
    ~BlockStorage() = default;

    size_type size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Block* data() { return onHeap() ? heap_.data() : inline_; }
    const Block* data() const { return onHeap() ? heap_.data() : inline_; }
    Block* begin() { return data(); }
    Block* end() { return data() + size_; }
    const Block* begin() const { return data(); }
    const Block* end() const { return data() + size_; }
    Block& operator[](size_type i) { return data()[i]; }
    const Block& operator[](size_type i) const { return data()[i]; }
    const Block& at(size_type i) const {
        if (i >= size_) {
            throw std::out_of_range("bit vector block index out of range");
        }
        return data()[i];
    }
    Block& back() { return data()[size_ - 1]; }
    const Block& back() const { return data()[size_ - 1]; }

    /// Keeps the heap buffer, if any, for reuse.
    void clear() {
        heap_.clear();
        size_ = 0;
    }

    /// New blocks get `value`; the first min(n, size()) blocks are kept.
    void resize(size_type n, Block value = Block{0}) {
        if (n <= kInlineBlocks) {
            if (onHeap()) {
                std::copy(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(n), inline_);
                heap_.clear();
            } else {
                std::fill(inline_ + std::min(size_, n), inline_ + n, value);
            }
        } else if (onHeap()) {
            heap_.resize(n, value);
        } else {
            // The only step that may throw comes first: nothing changes when it does.
            std::vector<Block, Allocator> blocks(n, value);
            std::copy(inline_, inline_ + size_, blocks.begin());
            heap_ = std::move(blocks);
        }
        size_ = n;
    }

    friend bool operator==(const BlockStorage& a, const BlockStorage& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    bool onHeap() const { return size_ > kInlineBlocks; }

    Block inline_[kInlineBlocks]{};
    std::vector<Block, Allocator> heap_;  // the blocks when there are more than kInlineBlocks
    size_type size_ = 0;
};

}  // namespace bitvector_detail
