/*
 * Backs register access with a sparse map that reads never grow.
 */
#include "hid/word_store.h"

namespace sim::hid {

Reading WordStore::readWord(std::uint16_t address) {
    const auto found = words_.find(address);
    const std::uint32_t word = found == words_.end() ? 0 : found->second;
    // Widened to 32 bits beforehand, 0x8001 shifts losslessly to 0x80010000.
    return {registerStatus_, word << 16};
}

void WordStore::writeWord(std::uint16_t address, std::uint16_t value) {
    words_[address] = value;
}

}  // namespace sim::hid
