// The built RV library exports exactly the functions its header declares, and nothing else.
#include <gtest/gtest.h>

#include "support/export_table.h"
#include "support/tree_path.h"

namespace {

TEST(RvLibrary, ExportsExactlyTheFunctionsOfItsHeader) {
    const auto declared = test_support::declaredFunctions(test_support::treePath(RV_HEADER));
    EXPECT_EQ(declared.size(), 48u);
    EXPECT_EQ(test_support::exportedSymbols(NM_PROGRAM, test_support::treePath(RV_LIBRARY)), declared);
}

}  // namespace
