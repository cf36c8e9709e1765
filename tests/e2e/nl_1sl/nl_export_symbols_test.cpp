// The NL library's dynamic symbols against its public header.
#include <gtest/gtest.h>

#include "support/export_table.h"
#include "support/tree_path.h"

namespace {

TEST(NLExports, ExactlyTheHeadersFunctions) {
    EXPECT_EQ(test_support::exportedSymbols(NM_PROGRAM, test_support::treePath(E2E_LIBRARY)),
              test_support::declaredFunctions(test_support::treePath(NL_HEADER)));
}

}  // namespace
