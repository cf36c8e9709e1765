// The GX29 library's dynamic symbols against its public header.
#include <gtest/gtest.h>

#include "support/export_table.h"

namespace {

TEST(GX29Exports, ExactlyTheHeadersFunctions) {
    EXPECT_EQ(test_support::exportedSymbols(NM_PROGRAM, E2E_LIBRARY),
              test_support::declaredFunctions(GX29_HEADER));
}

}  // namespace
