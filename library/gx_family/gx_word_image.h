// The 16-bit words of a GX register image, kept in pages of 128 words. A page is allocated the
// first time a word in it gets a value other than 0; until then every word of it reads as 0. Pages
// can be made resident up front, so that writes into them never allocate.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace gx {

template <std::size_t Words>
class WordImage {
public:
    static constexpr std::size_t kPageWords = 128;
    static constexpr std::size_t kPages = (Words + kPageWords - 1) / kPageWords;

    WordImage() = default;

    /// Allocates the pages of words first .. first + count - 1 now, so that writes to them never
    /// allocate. Throws std::bad_alloc when that fails.
    void keepResident(std::size_t first, std::size_t count) {
        for (std::size_t p = first / kPageWords; p < kPages && p * kPageWords < first + count; ++p) {
            if (pages_[p] == nullptr) {
                pages_[p] = std::make_unique<Page>();
            }
        }
    }

    WordImage(const WordImage& other) {
        for (std::size_t p = 0; p < kPages; ++p) {
            if (other.pages_[p] != nullptr) {
                pages_[p] = std::make_unique<Page>(*other.pages_[p]);
            }
        }
    }
    /// All or nothing: a failed allocation leaves the image as it was.
    WordImage& operator=(const WordImage& other) {
        if (this != &other) {
            WordImage copy(other);
            pages_ = std::move(copy.pages_);
        }
        return *this;
    }
    WordImage(WordImage&&) noexcept = default;
    WordImage& operator=(WordImage&&) noexcept = default;
    ~WordImage() = default;

    /// Word `index` (below Words).
    std::uint16_t get(std::size_t index) const {
        const Page* page = pages_[index / kPageWords].get();
        return page != nullptr ? (*page)[index % kPageWords] : 0;
    }

    /// Stores word `index` (below Words). Throws std::bad_alloc when its page cannot be
    /// allocated; the image is then unchanged.
    void set(std::size_t index, std::uint16_t value) {
        std::unique_ptr<Page>& page = pages_[index / kPageWords];
        if (page == nullptr) {
            if (value == 0) {
                return;
            }
            page = std::make_unique<Page>();
        }
        (*page)[index % kPageWords] = value;
    }

    /// Pages allocated now.
    std::size_t allocatedPages() const {
        return static_cast<std::size_t>(
            std::count_if(pages_.begin(), pages_.end(), [](const auto& page) { return page != nullptr; }));
    }

private:
    using Page = std::array<std::uint16_t, kPageWords>;

    std::array<std::unique_ptr<Page>, kPages> pages_;
};

}  // namespace gx
