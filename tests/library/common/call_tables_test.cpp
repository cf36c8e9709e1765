// The call table of each chip library against its public header: one row for every export the
// header declares, and none for anything else, so that every export takes its kind from the table.
#include <gtest/gtest.h>

#include <set>
#include <span>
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

// The calls whose kind the held settings of a failed procedure turn on.
static_assert(chip_library::callKind(rv16_1sl::kRv16Calls, "RV16_ReadSens") == CallKind::line,
              "RV16's position read passes every chip");
static_assert(chip_library::callKind(rv16_1sl::kRv16Calls, "RV16_ReadRegister") == CallKind::chipCounted);
static_assert(chip_library::callKind(rv8_1sl::kRv8Calls, "RV8_ReadRegister") == CallKind::chipCounted);
static_assert(chip_library::callKind(rv_1sl::kRvCalls, "RV_ReadRegister") == CallKind::chipCounted);
static_assert(chip_library::callKind(nl_1sl::kNlCalls, "NL_ReadSens") == CallKind::line,
              "NL's frame read passes every chip");

INSTANTIATE_TEST_SUITE_P(Libraries, CallTable,
                         ::testing::Values(Library{"RV16", RV16_HEADER, rv16_1sl::kRv16Calls},
                                           Library{"RV8", RV8_HEADER, rv8_1sl::kRv8Calls},
                                           Library{"RV", RV_HEADER, rv_1sl::kRvCalls},
                                           Library{"GX29", GX29_HEADER, gx29_1sl::kGx29Calls},
                                           Library{"GX39", GX39_HEADER, gx39_1sl::kGx39Calls},
                                           Library{"NL", NL_HEADER, nl_1sl::kNlCalls}),
                         [](const ::testing::TestParamInfo<Library>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
