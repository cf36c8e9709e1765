// The adapter a chip object's handle is on: the one the last selection that went through opened,
// by its interface and the serial number the adapter gave (none for the ZI3V, the GX HID adapter
// and NL's SPI cable, which are told apart by their interface alone), whatever a selection that
// failed left since. A selection of it reaches the same line, also after the adapter was unplugged
// and plugged in again; one of any other adapter leaves the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "library/common/biss_calls.h"
#include "library/common/handle_table.h"

namespace chip_library {

class AdapterInUse {
public:
    /// A selection of `interfaceId` (0: none) went through: the host named `asked` (empty: the first
    /// adapter found), and the adapter it opened gave the serial number `opened` (empty: none).
    void selected(std::uint32_t interfaceId, std::string_view asked, std::string opened) {
        interface_ = interfaceId;
        asked_ = asked;
        serial_ = std::move(opened);
    }

    /// Whether a selection of `interfaceId` with `serial` (null or empty: the first adapter found)
    /// names the adapter the handle is on: its interface, and its serial number or the text that
    /// opened it, or no serial number at all (the first adapter found is taken for the handle's own:
    /// where something owed could not go back, `serialToOpen` opens that one and no other). No
    /// adapter (0) is never the handle's.
    bool names(std::uint32_t interfaceId, const char* serial) const {
        const std::string_view asked = serial != nullptr ? serial : "";
        return interface_ != 0 && interfaceId == interface_ &&
               (asked.empty() || asked == serial_ || asked == asked_);
    }

    /// The serial number a selection that `names` the handle's adapter opens it by, where what is
    /// owed to the line could not go back first (`owedLeft`): the adapter's own serial number in
    /// place of "the first adapter found", so that no other adapter of the same interface plugged
    /// in meanwhile is taken for the line. Otherwise, and for an adapter that gave none, the text
    /// the host named.
    std::string serialToOpen(const char* serial, bool owedLeft) const {
        const std::string_view asked = serial != nullptr ? serial : "";
        return std::string(owedLeft && asked.empty() && !serial_.empty() ? std::string_view(serial_) : asked);
    }

    /// Whether the adapter a selection of `interfaceId` has just opened, which gave the serial
    /// number `opened` (empty: none), is the one the handle was on: the line stays the same.
    bool is(std::uint32_t interfaceId, std::string_view opened) const {
        return interface_ != 0 && interfaceId == interface_ && opened == serial_;
    }

private:
    std::uint32_t interface_ = 0;
    std::string asked_;
    std::string serial_;
};

/// The serial number of the adapter that the BiSS connection `bissHandle` opened, as the BiSS layer
/// recorded it at the selection (no traffic): empty for none, and for the ZI3V, which gives none.
inline std::string openedAdapterSerial(BissCalls& biss, int bissHandle) {
    char text[100] = {};
    if (biss.GetInterfaceInfo(bissHandle, 0, text) != 0) {
        return {};
    }
    text[sizeof text - 1] = '\0';
    return text;
}

/// The selection export `Name` of `table` (kind `leave`): `select(chip, serial)` selects
/// `interfaceId` with `serial` (its code). What is owed to the chips goes back first; where that
/// fails, a selection of the adapter the handle is on selects it all the same, opened by its own
/// serial number where the host named none, and one of another adapter is refused
/// (`HandleTable::runSelection`). The chip object gives `adapterInUse()` and `adapterSerial()` (the
/// serial number of the adapter it has just opened, empty for none), and may give
/// `movedToAnotherLine()`, called when a selection opened another adapter than the handle's.
template <ExportName Name, class Table, class Select>
int runSelection(Table& table, int handle, std::uint32_t interfaceId, const char* serial, Select&& select) {
    using Chip = typename Table::Chip;
    const auto namesOwn = [&](const Chip& chip) { return chip.adapterInUse().names(interfaceId, serial); };
    return table.template runSelection<Name>(handle, namesOwn, [&](Chip& chip, bool owedLeft) {
        AdapterInUse& inUse = chip.adapterInUse();
        const std::string opening = inUse.serialToOpen(serial, owedLeft);
        const int r = static_cast<int>(select(chip, opening.c_str()));
        if (r == 0) {
            std::string opened = interfaceId != 0 ? chip.adapterSerial() : std::string();
            const bool stays = inUse.is(interfaceId, opened);
            inUse.selected(interfaceId, opening, std::move(opened));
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
