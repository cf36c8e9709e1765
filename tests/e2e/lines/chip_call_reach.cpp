// How the table of what each export reaches (chip_call_reach.h) calls the exports alike in all six
// libraries, on each library's calls (support/library_calls.h), with the library's own arguments
// (RowArguments), and what each reaches where the library does not say otherwise.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chip_call_reach.h"
#include "support/sim_adapters.h"

namespace test_reach {

namespace {

using test_support::kImageOnly;
using test_support::kReadBack;
using test_support::kToTheChip;

/// Values the register rows write, the files hold and the loads read.
const std::array<std::uint32_t, 4> kRegisterValues = {0x3C, 0x3D, 0x3E, 0x3F};

/// What the rows write: a register, a parameter.
constexpr std::uint32_t kValue = 0x3C;

// A reference into the library of the desk, not a copy, so it holds only as long as that library
// does. The calls below ask for it at each run, which lets one function serve whichever library
// the desk carries.
const RowArguments& arguments(const Desk& d) {
    return d.library->arguments;
}

int close(Desk& d) {
    // Set before the call, so the desk counts as closed even when the close returns an error code.
    d.closed = true;
    return d.handle->close();
}

// The code, the type and the text are dropped: a row hands back only what the export itself
// returns.
int getLastError(Desk& d) {
    // The length comes from the library's own calls, because the export writes into this buffer
    // and is not told its size here.
    std::vector<char> text(d.calls().errorTextSize, '\0');
    int code = 0, type = 0;
    return d.calls().getLastError(d.h, &code, &type, text.data());
}

int getInterfaceInfo(Desk& d) {
    std::vector<char> text(d.calls().interfaceInfoSize, '\0');
    return d.calls().getInterfaceInfo(d.h, 0, text.data());
}

int getInterface(Desk& d) {
    int id = 0;
    return d.calls().getInterface(d.h, &id);
}

int getConfig(Desk& d) {
    std::uint32_t value = 0;
    return d.calls().getConfig(d.h, arguments(d).readConfig, &value);
}

int getRegister(Desk& d) {
    std::uint32_t value = 0;
    return d.calls().getRegister(d.h, arguments(d).plainRegister, &value);
}

// The value is 64 bits wide here, unlike those of the register and configuration reads, which are
// 32.
int getParam(Desk& d) {
    std::uint64_t value = 0;
    return d.calls().getParam(d.h, arguments(d).readParam, &value);
}

// Serves two rows: the SaveParams row calls it, and the LoadParams row names it as its last entry.
// Both use paramsFile, so the load finds the file this one wrote.
int saveParams(Desk& d) {
    return d.calls().saveParams(d.h, d.file(arguments(d).paramsFile).c_str());
}

// Writes the four values 0x3C to 0x3F under fileRegister. The LoadRegister row names this function
// too and asks for the same file name and first register, so a change of either here has to be
// made there as well.
int saveRegisters(Desk& d) {
    return d.calls().saveRegisters(d.h, d.file("registers.txt").c_str(), arguments(d).fileRegister,
                                   static_cast<std::uint32_t>(kRegisterValues.size()),
                                   kRegisterValues.data());
}

/// The rows of the exports alike in all six libraries.
std::vector<ExportCall> rowsOfEveryLibrary(const test_support::LibraryCalls& calls) {
    // Captures the calls by reference, which is enough because it runs only while the table is
    // built. The rows' own lambdas capture nothing and take the library from the desk they are
    // given.
    const auto n = [&](const char* rest) { return exportName(calls, rest); };
    return {
        {n("Close"), "", Reach::kLine, close},
        {n("GetLastError"), "", Reach::kNoChip, getLastError},
        {n("SetInterface"), "", Reach::kLine,
         [](Desk& d) { return d.calls().select(d.h, test_support::kRu4z); }},
        {n("SetInterface"), "AnotherAdapter", Reach::kLine,
         [](Desk& d) {
             // The second adapter has to be there before the selection can find it, so this row
             // adds it itself.
             addVo5z();
             return d.calls().select(d.h, test_support::kVo5z);
         }},
        {n("GetInterface"), "", Reach::kNoChip, getInterface},
        {n("GetInterfaceInfo"), "", Reach::kNoChip, getInterfaceInfo},
        {n("Initialize"), "", Reach::kNoChip, [](Desk& d) { return d.calls().initialize(d.h); }},
        {n("SetConfig"), "", Reach::kNoChip,
         [](Desk& d) {
             return d.calls().setConfig(d.h, arguments(d).setConfig, arguments(d).setConfigValue);
         }},
        {n("GetConfig"), "", Reach::kNoChip, getConfig},
        {n("SetRegister"), "Verified", Reach::kAddressed,
         [](Desk& d) { return d.calls().setRegister(d.h, arguments(d).plainRegister, kValue, kReadBack); }},
        {n("SetRegister"), "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return d.calls().setRegister(d.h, arguments(d).plainRegister, kValue, kImageOnly); }},
        {n("GetRegister"), "", Reach::kNoChip, getRegister},
        {n("WriteRegister"), "", Reach::kAddressed,
         [](Desk& d) {
             // A variable because the export takes the count by pointer. With 2, the first two of
             // the four values, 0x3C and 0x3D, are handed over for writing.
             std::uint32_t count = 2;
             return d.calls().writeRegisters(d.h, arguments(d).plainRegister, &count, kRegisterValues.data());
         }},
        {n("ReadRegister"), "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{};
             // The array above has room for four values, so a library's idRegisterCount must not
             // exceed 4.
             std::uint32_t count = arguments(d).idRegisterCount;
             return d.calls().readRegisters(d.h, arguments(d).idRegister, &count, values.data());
         }},
        {n("SetParam"), "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return d.calls().setParam(d.h, arguments(d).writtenParam, kValue, kToTheChip); }},
        {n("SetParam"), "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return d.calls().setParam(d.h, arguments(d).writtenParam, kValue, kImageOnly); }},
        {n("GetParam"), "", Reach::kNoChip, getParam},
        // The parameter read counts the slaves of the line first.
        {n("ReadParams"), "", Reach::kCount, [](Desk& d) { return d.calls().readParams(d.h); }},
        {n("WriteParams"), "", Reach::kAddressed,
         [](Desk& d) { return d.calls().writeParams(d.h, arguments(d).writeParamsVerify); }},
        {n("GetCorrectedRegisters"), "", Reach::kNoChip,
         [](Desk& d) {
             std::vector<std::uint32_t> flags(d.calls().correctedFlags);
             return d.calls().getCorrectedRegisters(d.h, flags.data());
         }},
        {n("SaveParams"), "", Reach::kNoChip, saveParams},
        {n("LoadParams"), "", Reach::kNoChip,
         [](Desk& d) { return d.calls().loadParams(d.h, d.file(arguments(d).paramsFile).c_str()); }, 0,
         saveParams},
        {n("SaveRegister"), "", Reach::kNoChip, saveRegisters},
        {n("LoadRegister"), "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{};
             // Tells the export how many values the array can take: four, as many as saveRegisters
             // puts into the file.
             auto count = static_cast<std::uint32_t>(values.size());
             return d.calls().loadRegisters(d.h, d.file("registers.txt").c_str(), arguments(d).fileRegister,
                                            &count, values.data());
         },
         0, saveRegisters},
        // The position frame passes every chip of the line.
        {n(calls.readPositionName), "", Reach::kLine, [](Desk& d) { return d.calls().readSens(d.h); }},
    };
}

}  // namespace

void addVo5z() {
    // The full qualification matters: a plain addVo5z() here would call this function itself
    // without end.
    test_support::sim_adapters::addVo5z();
}

// Puts an underscore between the library's name and the rest, so "NL" and "Close" give "NL_Close".
// The table and the search in exportCalls both build names here and therefore match.
std::string exportName(const test_support::LibraryCalls& calls, const char* rest) {
    return std::string(calls.name) + "_" + rest;
}

// Joins the common rows with the library's own, then applies the differences in the order given.
// If two differences name the same row, the later one stands.
std::vector<ExportCall> exportCalls(const test_support::LibraryCalls& calls, std::vector<ExportCall> rows,
                                    std::initializer_list<RowDifference> differences) {
    std::vector<ExportCall> all = rowsOfEveryLibrary(calls);
    // The rows were passed by value, so their strings can be moved out. They are added before the
    // differences are applied, so a difference can change one of them too.
    all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    for (const RowDifference& difference : differences) {
        bool found = false;
        for (ExportCall& row : all) {
            // Name and variant must both match, compared as text. A difference for "SetInterface"
            // with an empty variant changes the plain row and leaves "AnotherAdapter" as it is.
            if (row.name == exportName(calls, difference.name) &&
                std::string(row.variant) == difference.variant) {
                // All three fields are replaced together, so a difference meant to change only the
                // reach must also carry the code and byFrames the row is to keep. The search goes
                // on after a match, and a second row of the same name and variant would change as
                // well.
                row.reach = difference.reach;
                row.code = difference.code;
                row.byFrames = difference.byFrames;
                found = true;
            }
        }
        // A difference that matches nothing, such as one with a misspelt variant, stops the
        // building of the table instead of leaving the common expectation silently in force. The
        // message gives the export's name but not the variant.
        if (!found) {
            throw std::logic_error(exportName(calls, difference.name) + " has no row");
        }
    }
    return all;
}

}  // namespace test_reach
