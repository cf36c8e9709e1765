// The call table of each chip library against its public header and its export sources: one row for
// every export the header declares, and none for anything else, so that every export takes its kind
// from the table; and every export that reaches a chip runs through the table by its own name, never
// by another export's (whose kind would then decide what it gives back first).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>

#include "library/common/handle_table.h"
#include "library/gx29_1sl/gx29_calls.h"
#include "library/gx39_1sl/gx39_calls.h"
#include "library/nl_1sl/nl_calls.h"
#include "library/rv16_1sl/rv16_calls.h"
#include "library/rv8_1sl/rv8_calls.h"
#include "library/rv_1sl/rv_calls.h"
#include "support/export_table.h"
#include "support/tree_path.h"

namespace {

using chip_library::CallKind;
using chip_library::CallRow;

struct Library {
    const char* name;
    const char* header;
    /// The folder of the library's export sources.
    const char* sources;
    std::span<const CallRow> calls;
};

void PrintTo(const Library& library, std::ostream* out) {
    *out << library.name;
}

class CallTable : public ::testing::TestWithParam<Library> {};

TEST_P(CallTable, HasOneRowForEveryExportOfTheHeaderAndNoOther) {
    const std::set<std::string> declared =
        test_support::declaredFunctions(test_support::treePath(GetParam().header));
    ASSERT_FALSE(declared.empty());
    std::multiset<std::string> rows;
    for (const CallRow& row : GetParam().calls) {
        rows.insert(row.name);
    }
    for (const std::string& name : declared) {
        EXPECT_EQ(rows.count(name), 1u) << name;
    }
    for (const std::string& name : rows) {
        EXPECT_EQ(declared.count(name), 1u) << name << " is no export of the header";
    }
}

/// The export names a source passes to the handle table, each as the first template argument
/// `<"NAME"` (`run<"NAME">`, `runByMode`, `runCounted`, `close`, NL's `giveBack` and
/// `giveBackFirst`, and the libraries' own helpers over them), counted by name.
std::map<std::string, int> namesPassed(const std::string& text) {
    static const std::regex passed(R"re(<"(\w+)"\s*[,>])re");
    std::map<std::string, int> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), passed); it != std::sregex_iterator();
         ++it) {
        ++names[(*it)[1]];
    }
    return names;
}

/// Whether a call of this kind reaches a chip, so that what it gives back first turns on its row.
bool reachesAChip(CallKind kind) {
    return kind != CallKind::noHandle && kind != CallKind::handleOnly;
}

// Every export takes its kind from its own row: its body passes its own name, and no other, to the
// table, and no source passes an export's name outside that export's body. An export that reaches a
// chip passes its name at least once.
TEST_P(CallTable, EveryExportRunsThroughTheTableByItsOwnName) {
    const std::string folder = test_support::treePath(GetParam().sources);
    const auto defined = test_support::definedFunctions(folder);
    std::map<std::string, int> everywhere;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".cpp") {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            for (const auto& [name, count] : namesPassed(text.str())) {
                everywhere[name] += count;
            }
        }
    }
    ASSERT_FALSE(everywhere.empty()) << "no export passes its name in " << folder;
    std::map<std::string, int> inOwnBody;
    for (const CallRow& row : GetParam().calls) {
        const auto found = defined.find(row.name);
        if (found == defined.end() || found->second.size() != 1) {
            ADD_FAILURE() << row.name << " is defined " << (found == defined.end() ? 0 : found->second.size())
                          << " times in " << folder;
            continue;
        }
        const test_support::Definition& definition = found->second.front();
        const std::map<std::string, int> names = namesPassed(definition.body);
        for (const auto& [name, count] : names) {
            if (name == row.name) {
                inOwnBody[name] += count;
            } else {
                ADD_FAILURE() << row.name << " (" << definition.file << ") runs through the row of " << name;
            }
        }
        if (reachesAChip(row.kind) && names.count(row.name) == 0) {
            ADD_FAILURE() << row.name << " (" << definition.file
                          << ") reaches a chip and passes its name nowhere";
        }
    }
    for (const auto& [name, count] : everywhere) {
        EXPECT_EQ(inOwnBody[name], count) << "the name " << name << " passed outside the body of its export";
    }
}

// The calls whose kind the held settings of a failed procedure turn on.
static_assert(chip_library::callKind(rv16_1sl::kRv16Calls, "RV16_ReadSens") == CallKind::line,
              "RV16's position read passes every chip");
static_assert(chip_library::callKind(rv16_1sl::kRv16Calls, "RV16_ReadRegister") == CallKind::chipCounted);
static_assert(chip_library::callKind(rv8_1sl::kRv8Calls, "RV8_ReadRegister") == CallKind::chipCounted);
static_assert(chip_library::callKind(rv_1sl::kRvCalls, "RV_ReadRegister") == CallKind::chipCounted);
static_assert(chip_library::callKind(nl_1sl::kNlCalls, "NL_ReadSens") == CallKind::line,
              "NL's frame read passes every chip");
// The calls that count the slaves of the line, probing chip after chip: they run also where what is
// held for a chip could not go back, and show the line as it is.
static_assert(chip_library::callKind(rv16_1sl::kRv16Calls, "RV16_ReadParams") == CallKind::count);
static_assert(chip_library::callKind(rv8_1sl::kRv8Calls, "RV8_ReadParams") == CallKind::count);
static_assert(chip_library::callKind(rv8_1sl::kRv8Calls, "RV8_ActivateCalCfg") == CallKind::count);
static_assert(chip_library::callKind(rv_1sl::kRvCalls, "RV_ReadParams") == CallKind::count);
static_assert(chip_library::callKind(rv_1sl::kRvCalls, "RV_Initialize") == CallKind::count);
static_assert(chip_library::callKind(rv_1sl::kRvCalls, "RV_ActivateCalCfg") == CallKind::count);
static_assert(chip_library::callKind(gx29_1sl::kGx29Calls, "GX29_ReadParams") == CallKind::count);
static_assert(chip_library::callKind(gx39_1sl::kGx39Calls, "GX39_ReadParams") == CallKind::count);
static_assert(chip_library::callKind(nl_1sl::kNlCalls, "NL_DetectBissConfiguration") == CallKind::count);
// The calibration's deactivation gives every chip whose calibration is active its settings back.
static_assert(chip_library::callKind(rv16_1sl::kRv16Calls, "RV16_DeactivateCalCfg") == CallKind::line);
static_assert(chip_library::callKind(rv8_1sl::kRv8Calls, "RV8_DeactivateCalCfg") == CallKind::line);
static_assert(chip_library::callKind(rv_1sl::kRvCalls, "RV_DeactivateCalCfg") == CallKind::line);

INSTANTIATE_TEST_SUITE_P(Libraries, CallTable,
                         ::testing::Values(Library{"RV16", RV16_HEADER, RV16_SOURCES, rv16_1sl::kRv16Calls},
                                           Library{"RV8", RV8_HEADER, RV8_SOURCES, rv8_1sl::kRv8Calls},
                                           Library{"RV", RV_HEADER, RV_SOURCES, rv_1sl::kRvCalls},
                                           Library{"GX29", GX29_HEADER, GX29_SOURCES, gx29_1sl::kGx29Calls},
                                           Library{"GX39", GX39_HEADER, GX39_SOURCES, gx39_1sl::kGx39Calls},
                                           Library{"NL", NL_HEADER, NL_SOURCES, nl_1sl::kNlCalls}),
                         [](const ::testing::TestParamInfo<Library>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
