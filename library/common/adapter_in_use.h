// The adapter a chip object's handle is on, as the host named it in the selection that took it: its
// interface and the serial number given (none: the first adapter of that interface). A selection
// that names the same again reaches the same line, also after the adapter was unplugged and plugged
// in again.
#pragma once

#include <cstdint>
#include <string>

#include "library/common/handle_table.h"

namespace chip_library {

class AdapterInUse {
public:
    /// A selection of `interfaceId` (0: none) with `serial` (null or empty: the first found) went
    /// through.
    void selected(std::uint32_t interfaceId, const char* serial) {
        interface_ = interfaceId;
        serial_ = serial != nullptr ? serial : "";
    }
    /// Whether a selection of `interfaceId` with `serial` names the adapter the handle is on, while
    /// the chip object is on `current` (0: none; a selection that failed may have left none).
    bool same(std::uint32_t current, std::uint32_t interfaceId, const char* serial) const {
        return current != 0 && current == interface_ && interfaceId == interface_ &&
               serial_ == (serial != nullptr ? serial : "");
    }

private:
    std::uint32_t interface_ = 0;
    std::string serial_;
};

/// The selection export `Name` of `table` (kind `leave`): `select(chip)` selects `interfaceId` with
/// `serial` (its code). What is owed to the chips goes back first; where that fails, a selection of
/// the adapter the handle is on selects it all the same, and one of another adapter is refused
/// (`HandleTable::runSelection`). The chip object gives `currentInterface()` and `adapterInUse()`,
/// and may give `movedToAnotherLine()`, called when a selection of another adapter went through.
template <ExportName Name, class Table, class Select>
int runSelection(Table& table, int handle, std::uint32_t interfaceId, const char* serial, Select&& select) {
    using Chip = typename Table::Chip;
    const auto sameLine = [&](const Chip& chip) {
        return chip.adapterInUse().same(static_cast<std::uint32_t>(chip.currentInterface()), interfaceId,
                                        serial);
    };
    return table.template runSelection<Name>(handle, sameLine, [&](Chip& chip) {
        const bool stays = sameLine(chip);
        const int r = static_cast<int>(select(chip));
        if (r == 0) {
            chip.adapterInUse().selected(interfaceId, serial);
            if constexpr (requires { chip.movedToAnotherLine(); }) {
                if (!stays) {
                    chip.movedToAnotherLine();
                }
            }
        }
        return r;
    });
}

}  // namespace chip_library
