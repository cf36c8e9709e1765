// Which chips each export of the six chip libraries reaches, as a host calls it on a line of three
// chips over one BiSS adapter (the RU4Z) with the middle one addressed and settings held for the
// other two: the table of how to call every export that takes a handle (chip_call_reach_*.cpp),
// and the library beside it that the table runs on (its line adapter and the procedure that forces
// the settings held, chip_flows.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "chip_flows.h"
#include "library/common/handle_table.h"
#include "support/line_chip.h"
#include "support/temp_folder.h"

struct NL_Mt;

namespace test_reach {

/// What an export reaches, as its work needs it (not as its library files it).
enum class Reach {
    /// No chip: the image, the files, configuration values, the error ring, the master alone.
    kNoChip,
    /// The addressed chip alone.
    kAddressed,
    /// Every chip of the line: a count of the line, a frame that passes every chip, a selection that
    /// leaves the line, Close. What is held for every chip goes back first.
    kLine,
};

/// What an export call has at hand: the handle, a folder for its files, and NL's raw-data object
/// made on the addressed chip.
struct Desk {
    int h = 0;
    test_support::LineHandle* handle = nullptr;
    const test_support::TempFolder* folder = nullptr;
    NL_Mt* mt = nullptr;
    /// Whether the call closed the handle.
    bool closed = false;

    std::string file(const char* name) const { return folder->file(name); }
};

/// One export as the table calls it.
struct ExportCall {
    /// The export, by its name in the public header.
    const char* name;
    /// What the row shows of the call, beside the export's name (a write mode, another adapter);
    /// empty for the export's one row.
    const char* variant;
    Reach reach;
    /// The call with sensible arguments, so that it does its work: its code.
    int (*call)(Desk& desk);
    /// What the call gives.
    int code = 0;
    /// What the host does first, before any setting is held (on the addressed chip a calibration
    /// activated, an acquisition, a raw-data object; the calibration of the other chips activated; a
    /// file to load); null: nothing.
    int (*prepare)(Desk& desk) = nullptr;
    /// Whether the call reaches the addressed chip by its sensor frames alone (an acquisition),
    /// which no register access shows.
    bool byFrames = false;
};

/// A library the table runs on.
struct ReachLibrary {
    /// Its line adapter and its procedures.
    const test_flows::FlowLibrary* library;
    /// The procedure that forces a setting of the addressed chip, of the library's flows.
    const char* forcing;
    /// The host's settings of what the procedure forces, made on the addressed chip (at `slave`)
    /// before it runs.
    int (*host)(int h, unsigned slave);
    /// What the host tells the image of the addressed chip when it addresses it again after the other
    /// two, in the image only (GX39's one image of the handle: the chip in BiSS mode); null: nothing.
    int (*readdressed)(int h);
    /// What the procedure forces in the chip at `slave`, as the chip holds it now.
    std::vector<std::uint32_t> (*forced)(unsigned slave);
    /// The chip registers at which a give-back of what the procedure forces writes.
    std::vector<unsigned> givenBackAt;
    /// The library's call table.
    std::span<const chip_library::CallRow> calls;
    std::vector<ExportCall> exports;
};

extern const ReachLibrary kRv16Reach;
extern const ReachLibrary kRv8Reach;
extern const ReachLibrary kRvReach;
extern const ReachLibrary kGx29Reach;
extern const ReachLibrary kGx39Reach;
extern const ReachLibrary kNlReach;

}  // namespace test_reach
