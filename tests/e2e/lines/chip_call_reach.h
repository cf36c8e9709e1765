// Which chips each export of the six chip libraries reaches, as a host calls it on a line of three
// chips over one BiSS adapter (the RU4Z) with the middle one addressed and settings held for the
// other two: the table of how to call every export that takes a handle, on each library's calls
// (support/library_calls.h): the rows of the exports alike in all six libraries (chip_call_reach.cpp),
// a family's and a library's own (chip_call_reach_rv.cpp, _gx.cpp, _nl.cpp); and the library beside
// it that the table runs on (its line adapter and the procedure that forces the settings held,
// chip_flows.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chip_flows.h"
#include "library/common/handle_table.h"
#include "support/library_calls.h"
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
    /// Every chip of the line: a frame that passes every chip, a selection that leaves the line,
    /// Close. What is held for every chip goes back first.
    kLine,
    /// Every chip of the line, by a count of it: what is held for every chip goes back first, and
    /// where that fails the count runs all the same and gives back what is still held for the chips
    /// it found before anything else reaches them.
    kCount,
};

struct ReachLibrary;

/// What an export call has at hand: the handle, a folder for its files, NL's raw-data object made
/// on the addressed chip, and the library the row is of.
struct Desk {
    int h = 0;
    test_support::LineHandle* handle = nullptr;
    const test_support::TempFolder* folder = nullptr;
    NL_Mt* mt = nullptr;
    const ReachLibrary* library = nullptr;
    /// Whether the call closed the handle.
    bool closed = false;

    std::string file(const char* name) const { return folder->file(name); }
    /// The library's calls (support/library_calls.h).
    const test_support::LibraryCalls& calls() const;
};

/// One export as the table calls it.
struct ExportCall {
    /// The export, by its name in the public header.
    std::string name;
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

/// Where a library's row differs from the row of its export alike in several libraries: the export
/// by the rest of its name, the row's variant, what the call reaches in this library and what it
/// gives.
struct RowDifference {
    const char* name;
    const char* variant;
    Reach reach;
    int code = 0;
    bool byFrames = false;
};

/// The arguments of a library's rows alike in several libraries.
struct RowArguments {
    /// A configuration value of no effect on the line and a value for it, and the configuration
    /// value the read reads.
    std::uint32_t setConfig;
    std::uint32_t setConfigValue;
    std::uint32_t readConfig;
    /// A register of no setting, which the register rows set, write and get.
    std::uint32_t plainRegister;
    /// The register that holds each chip's id, and how many registers the read reads from it.
    std::uint32_t idRegister;
    std::uint32_t idRegisterCount;
    /// The first register of the register files.
    std::uint32_t fileRegister;
    /// The parameter the parameter writes write, and the one the parameter reads read.
    std::uint32_t writtenParam;
    std::uint32_t readParam;
    /// The parameter write's read-back.
    std::uint32_t writeParamsVerify;
    const char* paramsFile;
    /// RV family: the host's values of the parameters the procedure forces.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hostParams{};
    /// RV family: the signal errors of the addressed chip for an analysis to correct, the read
    /// setting of the OTP verification, and the word of the pattern that burns a bit of register 15.
    void (*signalErrors)() = nullptr;
    std::uint32_t zapVerifyMode = 0;
    std::size_t zapPatternWord = 0;
    /// GX: the parameters of the dynamic registers.
    std::array<unsigned, 2> dynamicParams{};
};

/// A library the table runs on.
struct ReachLibrary {
    /// Its calls.
    const test_support::LibraryCalls& calls;
    /// Its line adapter and its procedures.
    const test_flows::FlowLibrary* library;
    /// The procedure that forces a setting of the addressed chip, of the library's flows.
    const char* forcing;
    /// The host's settings of what the procedure forces, made on the addressed chip (at `slave`)
    /// before it runs (host()).
    int (*hostOf)(const ReachLibrary& library, int h, unsigned slave);
    /// What the host tells the image of the addressed chip when it addresses it again after the other
    /// two, in the image only (GX39's one image of the handle: the chip in BiSS mode); null: nothing.
    int (*readdressed)(int h);
    /// What the procedure forces in the chip at `slave`, as the chip holds it now (forced()).
    std::vector<std::uint32_t> (*forcedOf)(const ReachLibrary& library, unsigned slave);
    /// The chip registers at which a give-back of what the procedure forces writes.
    std::vector<unsigned> givenBackAt;
    /// Whether that give-back goes out as writes no chip answers (GX39's mode word, sent as SSI
    /// writes): the master sees no fault of the line there, only a lost USB transfer.
    bool givenBackUnanswered;
    /// The library's call table.
    std::span<const chip_library::CallRow> callTable;
    RowArguments arguments;
    std::vector<ExportCall> exports;

    int host(int h, unsigned slave) const { return hostOf(*this, h, slave); }
    std::vector<std::uint32_t> forced(unsigned slave) const { return forcedOf(*this, slave); }
};

inline const test_support::LibraryCalls& Desk::calls() const {
    return library->calls;
}

/// The export `<prefix>_<rest>` of the library.
std::string exportName(const test_support::LibraryCalls& calls, const char* rest);

/// The rows of a library: those of the exports alike in all six libraries, then `rows` (its
/// family's and its own), each as `differences` has it in this library.
std::vector<ExportCall> exportCalls(const test_support::LibraryCalls& calls, std::vector<ExportCall> rows,
                                    std::initializer_list<RowDifference> differences);

/// Another adapter beside the RU4Z, with the same line on its bus: the VO5Z. The lost transfers of
/// the table reach it from now on.
void addVo5z();

extern const ReachLibrary kRv16Reach;
extern const ReachLibrary kRv8Reach;
extern const ReachLibrary kRvReach;
extern const ReachLibrary kGx29Reach;
extern const ReachLibrary kGx39Reach;
extern const ReachLibrary kNlReach;

}  // namespace test_reach
