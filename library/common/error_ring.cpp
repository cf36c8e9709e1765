/*
 * Records failures in a ring whose slots are stored on first use. Both add functions drop code 0,
 * then fill the slot that next() hands out; slot() answers with the shared initial entry for one
 * not stored yet.
 */
#include "library/common/error_ring.h"

#include <stdexcept>

namespace chip_library {

ErrorRing::ErrorRing(std::string_view initialText) : initial_{std::string(initialText), 0, 0} {}

const ErrorLogStruct& ErrorRing::slot(std::size_t index) const {
    if (index >= kSize) {
        throw std::out_of_range("error ring slot");
    }
    return index < slots_.size() ? slots_[index] : initial_;
}

ErrorLogStruct& ErrorRing::next() {
    // The 4097th entry finds count_ at 4096 and reuses slot 0, the oldest. As 2^32 is a multiple
    // of 4096, the order also holds when count_ wraps.
    const std::size_t index = count_ % kSize;
    ++count_;
    if (index == slots_.size()) {
        // First use of this slot: code 0 and type 0, as an unused slot reads; the caller writes
        // the text.
        slots_.emplace_back();
    }
    return slots_[index];
}

int ErrorRing::addStandard(int code, const ErrorTable& table, std::string_view suffix) {
    if (code == 0) {
        return 0;
    }
    ErrorLogStruct& slot = next();
    slot.code = code;
    slot.text.assign(table.text(code));
    slot.text.append(suffix);
    if (const auto type = table.type(code)) {
        slot.type = *type;
    }
    return code;
}

int ErrorRing::addGiven(int code, int type, std::string_view text) {
    if (code == 0) {
        return 0;
    }
    ErrorLogStruct& slot = next();
    slot.code = code;
    slot.type = type;
    slot.text.assign(text);
    return code;
}

}  // namespace chip_library
