#include "library/common/error_ring.h"

namespace chip_library {

ErrorRing::ErrorRing(std::string_view initialText)
    : slots_(kSize, ErrorLogStruct{std::string(initialText), 0, 0}) {}

ErrorLogStruct& ErrorRing::next() {
    ErrorLogStruct& slot = slots_[count_ % kSize];
    ++count_;
    return slot;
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
