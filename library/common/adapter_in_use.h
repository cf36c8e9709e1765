// The adapter a chip object's handle is on: the one the last selection of an adapter that went
// through opened, known by its interface and the serial number the adapter gave. A selection of
// none, or one that failed, changes none of this: a later selection of that adapter reaches the
// same line, also after the adapter was unplugged and plugged in again, and one of any other
// adapter leaves the line.
//
// One rule tells whether a selection names the handle's adapter, the rule by which the adapters'
// own open finds an adapter: an adapter that gives no serial number (the ZI3V, the GX HID adapter,
// NL's SPI cable), whose open takes the first adapter of its interface found whatever text the host
// names, is the handle's by its interface alone; one that gives a serial number (the RU4Z, the VO5Z)
// is named by any text its serial number ends with, the empty text (the first adapter found)
// included, one whose serial number is the text itself before any other. Where what is owed to the
// line could not go back, or where the handle's adapter failed (a library that opens its adapter
// again after a failure of it tells so, `failed`) and no selection of an adapter went through since,
// a selection that names the handle's adapter takes that one alone: it opens it by its whole serial
// number and takes no other adapter (`AdapterSerial::whole`), so that neither the first adapter
// found nor one whose serial number ends alike only in the text the host named, nor one whose serial
// number ends with the whole of the handle's, is taken for the line: with the handle's adapter away,
// the open finds none and the selection is refused as one that found no adapter, having sent nothing
// to another adapter. Otherwise the open takes the adapter as the host named it, the first found
// included. An adapter that gives no serial number is opened as the host named it: the first of its
// interface found, which nothing here tells from the handle's; where the handle's RU4Z or VO5Z gave
// none, the open by the host's text may take one that gives a serial number, which `isOwn` tells
// from the handle's, and the selection lets it go again and is refused so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "library/common/biss_calls.h"
#include "library/common/handle_table.h"

namespace chip_library {

class AdapterInUse {
public:
    /// A selection of the adapter of interface `interfaceId` went through, and the adapter it opened
    /// gave the serial number `serial` (empty: none). A selection of none (0) keeps the adapter the
    /// handle was on.
    void selected(std::uint32_t interfaceId, std::string serial) {
        if (interfaceId != 0) {
            interface_ = interfaceId;
            serial_ = std::move(serial);
            failed_ = false;
        }
    }

    /// The adapter the handle has open failed, or its USB connection did: it may have left the bus,
    /// to come back later or never. Until a selection of an adapter goes through, a selection that
    /// names it takes it alone (`takesItAlone`), also after a selection of none. Before any
    /// selection of an adapter went through, this changes nothing.
    void failed() {
        if (interface_ != 0) {
            failed_ = true;
        }
    }

    /// Whether a selection of interface `interfaceId` with `serial` (null or empty: the first adapter
    /// found) names the handle's adapter. A selection of none (0) never does, nor does any before a
    /// selection of an adapter went through.
    bool names(std::uint32_t interfaceId, const char* serial) const {
        const std::string_view named = serial != nullptr ? serial : "";
        return interface_ != 0 && interfaceId == interface_ && (serial_.empty() || serial_.ends_with(named));
    }

    /// Whether the adapter a selection of `interfaceId` has just opened, which gave the serial number
    /// `serial` (empty: none), is the handle's: by the same rule, its serial number being a whole one.
    bool isOwn(std::uint32_t interfaceId, std::string_view serial) const {
        return interface_ != 0 && interfaceId == interface_ && serial == serial_;
    }

    /// Whether a selection of `interfaceId` with `serial` takes the handle's adapter alone: where
    /// what is owed to the line could not go back first (`owedLeft`, the selection naming the
    /// handle's adapter), or where it names the handle's adapter after that one `failed`.
    bool takesItAlone(std::uint32_t interfaceId, const char* serial, bool owedLeft) const {
        return owedLeft || (failed_ && names(interfaceId, serial));
    }

    /// What a selection opens the adapter by: the serial text, and whether only an adapter whose
    /// serial number is the whole of it is taken.
    struct Opening {
        std::string serial;
        bool whole = false;

        AdapterSerial adapterSerial() const { return {serial.c_str(), whole}; }
    };

    /// What a selection that the host made with `serial` opens the adapter by: where it takes the
    /// handle's adapter alone (`alone`, `takesItAlone`), the adapter's whole serial number and no
    /// other adapter; otherwise, and for an adapter that gives none, the text the host named, as
    /// the adapter's open finds it.
    Opening openBy(const char* serial, bool alone) const {
        if (alone && !serial_.empty()) {
            return {serial_, true};
        }
        return {serial != nullptr ? serial : "", false};
    }

private:
    std::uint32_t interface_ = 0;
    std::string serial_;
    bool failed_ = false;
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
/// `interfaceId` by `serial` (an `AdapterSerial`; its code). What is owed to the chips goes back
/// first; where that fails, a selection that names the adapter the handle is on selects it all the
/// same, opened by its whole serial number and no other adapter, and one of another adapter is
/// refused (`HandleTable::runSelection`). A selection that names the handle's adapter after it
/// failed (`AdapterInUse::failed`) opens it so too. Where such a selection's open took another
/// adapter all the same (the handle's gave no serial number to open it by), `letOpenedAdapterGo()`
/// lets it go and the selection is refused.
/// The chip object gives `adapterInUse()`, `adapterSerial()` (the serial number of the adapter it
/// has just opened, empty for none) and `letOpenedAdapterGo()` (the handle left on none as by a
/// selection that found no adapter, that selection's code), and may give `movedToAnotherLine()`,
/// called when a selection opened another adapter than the handle's.
template <ExportName Name, class Table, class Select>
int runSelection(Table& table, int handle, std::uint32_t interfaceId, const char* serial, Select&& select) {
    using Chip = typename Table::Chip;
    const auto namesOwn = [&](const Chip& chip) { return chip.adapterInUse().names(interfaceId, serial); };
    return table.template runSelection<Name>(handle, namesOwn, [&](Chip& chip, bool owedLeft) {
        AdapterInUse& inUse = chip.adapterInUse();
        const bool alone = inUse.takesItAlone(interfaceId, serial, owedLeft);
        const AdapterInUse::Opening opening = inUse.openBy(serial, alone);
        const int r = static_cast<int>(select(chip, opening.adapterSerial()));
        if (r == 0 && interfaceId != 0) {
            std::string opened = chip.adapterSerial();
            const bool stays = inUse.isOwn(interfaceId, opened);
            if (alone && !stays) {
                return static_cast<int>(chip.letOpenedAdapterGo());
            }
            inUse.selected(interfaceId, std::move(opened));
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
