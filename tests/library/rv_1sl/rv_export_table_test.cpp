// The built RV library exports exactly the functions its header declares, and nothing else.
#include <gtest/gtest.h>

#include "support/export_table.h"

namespace {

TEST(RvLibrary, ExportsExactlyTheFunctionsOfItsHeader) {
    const auto declared = test_support::declaredFunctions(RV_HEADER);
    EXPECT_EQ(declared.size(), 48u);
    EXPECT_EQ(test_support::exportedSymbols(NM_PROGRAM, RV_LIBRARY), declared);
}

}  // namespace
