// A GX parameter definition as the chip's parameter table gives it, and the check of a data
// class's table against such rows: every number's word, top bit, width and kind (bit field or byte
// stream).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "library/gx_family/gx_data_class.h"

namespace test_gx {

struct ParamRow {
    std::uint32_t param;
    std::uint32_t address;
    std::uint8_t msb;
    std::uint8_t width;
    bool byteStream = false;
};

/// The data class `data` defines every parameter of `rows` as the row says.
template <class Data>
void expectParamTable(const Data& data, std::span<const ParamRow> rows) {
    for (const ParamRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "parameter " << row.param);
        const gx::GxParamDef* def = data.definition(row.param);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->address, row.address);
        EXPECT_EQ(def->msb, row.msb);
        EXPECT_EQ(def->width, row.width);
        EXPECT_EQ(def->kind, row.byteStream ? gx::kParamByteStream : gx::kParamBitField);
    }
}

}  // namespace test_gx
