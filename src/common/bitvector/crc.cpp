#include "common/bitvector/crc.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

namespace bitvector_detail {

namespace {

/// The register is held left-aligned in a 64-bit word: its top bit is word bit 63, and the bits
/// below it stay 0. A data byte is XORed onto the top 8 bits and shifted out in one step.
struct CrcTable {
    std::uint64_t polynomial;  // left-aligned, without the top term
    unsigned c;
    std::array<std::uint64_t, 256> entry;  // the register after 8 shifts of (i << 56)
};

std::uint64_t shiftBit(std::uint64_t reg, std::uint64_t polynomial, bool in) {
    const bool feedback = ((reg >> 63) != 0) != in;
    return (reg << 1) ^ (feedback ? polynomial : 0);
}

std::unique_ptr<CrcTable> buildTable(std::uint64_t polynomial, unsigned c) {
    auto table = std::make_unique<CrcTable>();
    table->polynomial = polynomial;
    table->c = c;
    for (std::uint64_t i = 0; i < 256; ++i) {
        std::uint64_t reg = i << 56;
        for (int k = 0; k < 8; ++k) {
            reg = shiftBit(reg, polynomial, false);
        }
        table->entry[i] = reg;
    }
    return table;
}

/// Tables of the polynomials met so far. A link uses a handful (control communication and a few
/// channel CRCs); once the cache is full, further polynomials run bit by bit. A table stays until
/// the module is unloaded, so a reader needs no lock.
constexpr std::size_t kCachedTables = 32;
std::atomic<const CrcTable*> cachedTables[kCachedTables];
std::mutex cacheWriter;

/// Releases the tables when the module is unloaded. The cache itself has no destructor, so a CRC
/// computed later still finds a valid (emptied) cache.
struct CacheRelease {
    CacheRelease() = default;
    CacheRelease(const CacheRelease&) = delete;
    CacheRelease& operator=(const CacheRelease&) = delete;
    ~CacheRelease() {
        for (auto& slot : cachedTables) {
            delete slot.exchange(nullptr);
        }
    }
} cacheRelease;

const CrcTable* findTable(std::uint64_t polynomial, unsigned c) {
    for (const auto& slot : cachedTables) {
        const CrcTable* table = slot.load(std::memory_order_acquire);
        if (table == nullptr) {
            break;
        }
        if (table->polynomial == polynomial && table->c == c) {
            return table;
        }
    }
    return nullptr;
}

const CrcTable* tableFor(std::uint64_t polynomial, unsigned c) {
    if (const CrcTable* table = findTable(polynomial, c)) {
        return table;
    }
    const std::lock_guard<std::mutex> guard(cacheWriter);
    for (auto& slot : cachedTables) {
        const CrcTable* table = slot.load(std::memory_order_relaxed);
        if (table == nullptr) {
            table = buildTable(polynomial, c).release();
            slot.store(table, std::memory_order_release);
            return table;
        }
        if (table->polynomial == polynomial && table->c == c) {
            return table;
        }
    }
    return nullptr;
}

}  // namespace

std::uint64_t crcRegister(std::uint64_t polynomial, unsigned c, std::uint64_t start,
                          const unsigned long long* blocks, std::uint32_t m) {
    if (m == 0) {
        return 0;
    }
    const unsigned unused = 64 - c;
    const std::uint64_t mask = c == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << c) - 1;
    const std::uint64_t poly = (polynomial & mask) << unused;
    std::uint64_t reg = (start & mask) << unused;

    const CrcTable* table = tableFor(poly, c);
    if (table == nullptr) {
        for (std::uint32_t i = m; i-- > 0;) {
            reg = shiftBit(reg, poly, ((blocks[i / 64] >> (i % 64)) & 1u) != 0);
        }
        return reg >> unused;
    }
    // Block by block from the highest: the block's bits, left-aligned so that the first one is
    // bit 63, are XORed onto the register; then a byte at a time through the table, and the bits
    // short of a whole byte one by one. Data bits below the register ride along untouched until
    // they reach it.
    const auto& entry = table->entry;
    std::uint32_t bits = m % 64 == 0 ? 64 : m % 64;
    for (std::size_t k = (m + 63) / 64; k-- > 0; bits = 64) {
        reg ^= static_cast<std::uint64_t>(blocks[k]) << (64 - bits);
        for (std::uint32_t n = bits / 8; n != 0; --n) {
            reg = (reg << 8) ^ entry[reg >> 56];
        }
        for (std::uint32_t n = bits % 8; n != 0; --n) {
            reg = shiftBit(reg, poly, false);
        }
    }
    return reg >> unused;
}

}  // namespace bitvector_detail
