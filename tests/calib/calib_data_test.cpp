// The calibration object's settings, data arrays and their bounds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

#include "calib/calib_class.h"

namespace {

// Fills output buffers before a read, so an element the getter left alone can be told from one it
// wrote. It must stay different from every value the tests store or expect back, which here lie
// between -7 and 1099.
constexpr std::int32_t kUntouched = 0x7A7A7A7A;

// Element i equals first + i, so a single element proves its position: in ramp(100, 1000) index 49
// must read 1049.
std::vector<std::int32_t> ramp(std::uint32_t n, std::int32_t first = 0) {
    std::vector<std::int32_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(CalibSettings, FreshObjectHoldsTheDefaultsOnEveryChannel) {
    const CALIBClass calib;
    // Indexed by the numeric value of CAL_ConfigEnum, so renumbering the enumeration means
    // reordering this table. Its 15 entries match the loop bound below; id 15 is the first one
    // refused.
    const std::uint32_t defaults[] = {1, 0, 0, 0, 0, 1, 1, 1000000, 1000, 1000, 1000, 1000, 1000, 33, 1};
    // Channels 0 and 7 are the two ends of the accepted range.
    for (std::uint32_t channel : {0u, 7u}) {
        for (std::uint32_t id = 0; id < 15; ++id) {
            // 99 is not among the defaults, so a getter that answers CAL_OK without writing its
            // output fails the next comparison.
            std::uint32_t value = 99;
            EXPECT_EQ(calib.eCAL_Get_Cal_Cfg(channel, CAL_ConfigEnum(id), &value), CAL_OK);
            EXPECT_EQ(value, defaults[id]) << "channel " << channel << " id " << id;
        }
        // A sample of the readable ids. Ids 8, 9 and 10 cannot stand here, because
        // eCAL_Get_Adj_Param refuses them with CAL_ERR_ENUM.
        for (std::uint32_t id : {0u, 1u, 7u, 11u}) {
            std::int32_t value = 99;
            EXPECT_EQ(calib.eCAL_Get_Adj_Param(channel, Cal_AdjEnum(id), &value), CAL_OK);
            EXPECT_EQ(value, 0);
        }
    }
    // These four values take no channel, so they belong to the object as a whole and are checked
    // outside the channel loop.
    for (std::uint32_t id = 0; id < 4; ++id) {
        std::uint32_t value = 99;
        EXPECT_EQ(calib.eGetCfgValue(CALIB_ConfigDataEnum(id), &value), CAL_OK);
        EXPECT_EQ(value, 0u);
    }
    std::uint32_t value = 99;
    EXPECT_EQ(calib.eGetParam(CALIB_PARAM_7, 7, &value), CAL_OK);
    EXPECT_EQ(value, 0u);
}

TEST(CalibSettings, StoredPerChannelAndReadBack) {
    CALIBClass calib;
    EXPECT_EQ(calib.eCAL_Set_Cal_Cfg(3, CAL_CFG_COUNTS_PER_PERIOD, 4096), CAL_OK);
    EXPECT_EQ(calib.eSetParam(CALIB_PARAM_SCALE_5, 3, 77), CAL_OK);
    EXPECT_EQ(calib.eSetCfgValue(CALIB_CFG_REFERENCE_CHANNEL, 5), CAL_OK);
    std::uint32_t value = 0;
    calib.eCAL_Get_Cal_Cfg(3, CAL_CFG_COUNTS_PER_PERIOD, &value);
    EXPECT_EQ(value, 4096u);
    // The variable still holds 4096 from the read of channel 3, so the 0 expected here shows both
    // that channel 2 kept its default and that the getter wrote it.
    calib.eCAL_Get_Cal_Cfg(2, CAL_CFG_COUNTS_PER_PERIOD, &value);
    EXPECT_EQ(value, 0u);
    calib.eGetParam(CALIB_PARAM_SCALE_5, 3, &value);
    EXPECT_EQ(value, 77u);
    calib.eGetParam(CALIB_PARAM_SCALE_5, 4, &value);
    EXPECT_EQ(value, 0u);
    calib.eGetCfgValue(CALIB_CFG_REFERENCE_CHANNEL, &value);
    EXPECT_EQ(value, 5u);
}

// Every operation with an enumeration value past its range answers 1 (getters after writing 0),
// with a channel outside 0..7 answers 2, and changes nothing.
TEST(CalibSettings, RefusesEnumerationsAndChannelsOutOfRange) {
    CALIBClass calib;
    std::uint32_t u = 55;
    std::int32_t l = 55;
    // Must be 1 for the row with kind 6: a fresh channel has a sample count of 1, and a larger
    // request would be refused for its count with CAL_ERR_CONFIG before the kind is looked at.
    std::uint32_t count = 1;
    std::int32_t data[9] = {};
    struct Case {
        const char* what;
        // Holding the call as a function delays it until the loop runs. The lambdas capture by
        // reference, so all rows work on the same object and their side effects can be checked
        // afterwards.
        std::function<std::uint32_t()> call;
        std::uint32_t expected;
    };
    // Each row spoils one argument and keeps the others valid, so the expected code tells which
    // check answered. Kinds 2 and 5 of the data enumeration are named values, yet the setter
    // refuses them like numbers past the range.
    const Case cases[] = {
        {"Set_Cal_Cfg id 15", [&] { return calib.eCAL_Set_Cal_Cfg(0, CAL_ConfigEnum(15), 1); }, CAL_ERR_ENUM},
        {"Set_Adj_Cfg id 12", [&] { return calib.eCAL_Set_Adj_Cfg(0, Cal_AdjEnum(12), true); }, CAL_ERR_ENUM},
        {"Get_Adj_Param id 8", [&] { return calib.eCAL_Get_Adj_Param(0, CAL_ADJ_OFFSET, &l); }, CAL_ERR_ENUM},
        {"Get_Adj_Param id 9", [&] { return calib.eCAL_Get_Adj_Param(0, CAL_ADJ_FIT_SINE, &l); },
         CAL_ERR_ENUM},
        {"Get_Adj_Param id 10", [&] { return calib.eCAL_Get_Adj_Param(0, CAL_ADJ_FIT_COSINE, &l); },
         CAL_ERR_ENUM},
        {"Get_Adj_Param id 12", [&] { return calib.eCAL_Get_Adj_Param(0, Cal_AdjEnum(12), &l); },
         CAL_ERR_ENUM},
        {"Set_Cal_Data kind 2", [&] { return calib.eCAL_Set_Cal_Data(0, CAL_DATA_CONTINUOUS, 1, data); },
         CAL_ERR_ENUM},
        {"Set_Cal_Data kind 5", [&] { return calib.eCAL_Set_Cal_Data(0, CAL_DATA_ADJUST_CURVE, 1, data); },
         CAL_ERR_ENUM},
        {"Get_Cal_Data kind 6", [&] { return calib.eCAL_Get_Cal_Data(0, CAL_DataEnum(6), &count, data); },
         CAL_ERR_ENUM},
        {"SetCfgValue id 4", [&] { return calib.eSetCfgValue(CALIB_ConfigDataEnum(4), 1); }, CAL_ERR_ENUM},
        {"SetParam id 8", [&] { return calib.eSetParam(CALIB_ParamEnum(8), 0, 1); }, CAL_ERR_ENUM},
        {"SetVectorData kind 2", [&] { return calib.eSetVectorData(CALIB_VECTOR_CONTINUOUS, 0, 1, data); },
         CAL_ERR_ENUM},
        {"GetVectorData kind 10", [&] { return calib.eGetVectorData(CALIB_VectorEnum(10), 0, &count, data); },
         CAL_ERR_ENUM},
        {"Set_Cal_Cfg channel 8", [&] { return calib.eCAL_Set_Cal_Cfg(8, CAL_CFG_REFERENCE_MODE, 3); },
         CAL_ERR_CONFIG},
        {"Set_Adj_Cfg channel 8", [&] { return calib.eCAL_Set_Adj_Cfg(8, CAL_ADJ_FIRST_SINE, true); },
         CAL_ERR_CONFIG},
        {"Get_Adj_Param channel 8", [&] { return calib.eCAL_Get_Adj_Param(8, CAL_ADJ_FIRST_SINE, &l); },
         CAL_ERR_CONFIG},
        {"Set_Cal_Data channel 8", [&] { return calib.eCAL_Set_Cal_Data(8, CAL_DATA_RAW, 1, data); },
         CAL_ERR_CONFIG},
        {"Get_Cal_Data channel 8", [&] { return calib.eCAL_Get_Cal_Data(8, CAL_DATA_RAW, &count, data); },
         CAL_ERR_CONFIG},
        {"PrepareData channel 8",
         [&] {
             double p = 0;
             return calib.eCal_PrepareData(8, &p);
         },
         CAL_ERR_CONFIG},
        {"Data_Analysis channel 8", [&] { return calib.eCAL_Data_Analysis(8); }, CAL_ERR_CONFIG},
        {"Get_Adj_curve channel 8", [&] { return calib.eCAL_Get_Adj_curve(8, &count, data); },
         CAL_ERR_CONFIG},
        {"SetParam channel -1", [&] { return calib.eSetParam(CALIB_PARAM_6, -1, 1); }, CAL_ERR_CONFIG},
        {"SetParam channel 8", [&] { return calib.eSetParam(CALIB_PARAM_6, 8, 1); }, CAL_ERR_CONFIG},
        {"SetVectorData channel 8", [&] { return calib.eSetVectorData(CALIB_VECTOR_RAW, 8, 1, data); },
         CAL_ERR_CONFIG},
        {"GetVectorData channel -1",
         [&] { return calib.eGetVectorData(CALIB_VECTOR_REVOLUTIONS, -1, &count, data); }, CAL_ERR_CONFIG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
    }
    // The refused write to channel 8 offered 3 for this setting; reading 1 shows that it did not
    // land in channel 0.
    std::uint32_t mode = 0;
    calib.eCAL_Get_Cal_Cfg(0, CAL_CFG_REFERENCE_MODE, &mode);
    EXPECT_EQ(mode, 1u);
    // The refused eCAL_Get_Adj_Param calls leave their output as it was, unlike the getters in the
    // next table, which clear it.
    EXPECT_EQ(l, 55);
    EXPECT_EQ(calib.eGetVectorData(CALIB_VECTOR_RAW, 0, &count, data), CAL_ERR_CONFIG);  // nothing stored

    // Getters write 0 before they refuse an enumeration value.
    struct Getter {
        const char* what;
        // Takes the output pointer as a parameter so that one row serves both the normal call and
        // the call with a null pointer.
        std::function<std::uint32_t(std::uint32_t*)> call;
        std::uint32_t expected;
    };
    const Getter getters[] = {
        {"Get_Cal_Cfg id 15",
         [&](std::uint32_t* v) { return calib.eCAL_Get_Cal_Cfg(0, CAL_ConfigEnum(15), v); }, CAL_ERR_ENUM},
        {"Get_Cal_Cfg channel 8",
         [&](std::uint32_t* v) { return calib.eCAL_Get_Cal_Cfg(8, CAL_CFG_REFERENCE_MODE, v); },
         CAL_ERR_CONFIG},
        {"GetCfgValue id 4", [&](std::uint32_t* v) { return calib.eGetCfgValue(CALIB_ConfigDataEnum(4), v); },
         CAL_ERR_ENUM},
        {"GetParam id 8", [&](std::uint32_t* v) { return calib.eGetParam(CALIB_ParamEnum(8), 0, v); },
         CAL_ERR_ENUM},
        {"GetParam channel 9", [&](std::uint32_t* v) { return calib.eGetParam(CALIB_PARAM_6, 9, v); },
         CAL_ERR_CONFIG},
    };
    for (const Getter& g : getters) {
        // Set again for every row, so the 0 checked below comes from this call and not from the
        // one before.
        u = 55;
        EXPECT_EQ(g.call(&u), g.expected) << g.what;
        EXPECT_EQ(u, 0u) << g.what;
        // The null pointer is judged before the enumeration value: id 15 gives CAL_ERR_ENUM with a
        // valid pointer but CAL_ERR_CONFIG here.
        EXPECT_EQ(g.call(nullptr), CAL_ERR_CONFIG) << g.what;
    }
}

TEST(CalibData, InputsShareOneSampleCountAndKeepTheirOwnLength) {
    CALIBClass calib;
    const auto raw = ramp(100, 1000), reference = ramp(50, -7);
    ASSERT_EQ(calib.eCAL_Set_Cal_Data(2, CAL_DATA_RAW, 100, raw.data()), CAL_OK);
    // The order matters: this second, shorter store brings the channel's sample count from 100
    // down to 50, and the checks below depend on that.
    ASSERT_EQ(calib.eSetVectorData(CALIB_VECTOR_REFERENCE, 2, 50, reference.data()), CAL_OK);

    std::vector<std::int32_t> out(120, kUntouched);
    // The count goes in as the room in the buffer and comes back as the number of samples, here
    // 120 in and 50 out.
    std::uint32_t count = 120;
    EXPECT_EQ(calib.eGetVectorData(CALIB_VECTOR_REFERENCE, 2, &count, out.data()), CAL_OK);
    EXPECT_EQ(count, 50u);  // the sample count
    EXPECT_EQ(std::vector<std::int32_t>(out.begin(), out.begin() + 50), reference);
    EXPECT_EQ(out[50], kUntouched);

    // The raw array still holds 100 values: within the sample count it can be read...
    count = 50;
    EXPECT_EQ(calib.eCAL_Get_Cal_Data(2, CAL_DATA_RAW, &count, out.data()), CAL_OK);
    EXPECT_EQ(out[49], 1049);
    // One more than the sample count of 50 is refused, although the raw array itself holds 100
    // values.
    count = 51;
    EXPECT_EQ(calib.eCAL_Get_Cal_Data(2, CAL_DATA_RAW, &count, out.data()), CAL_ERR_CONFIG);
    // ...but no longer as a whole array of the channel's sample count.
    count = 120;
    EXPECT_EQ(calib.eGetVectorData(CALIB_VECTOR_RAW, 2, &count, out.data()), CAL_ERR_CONFIG);
}

TEST(CalibData, CopiesStopAtTheCallersCount) {
    CALIBClass calib;
    const auto raw = ramp(10, 5);
    ASSERT_EQ(calib.eCAL_Set_Cal_Data(0, CAL_DATA_RAW, 10, raw.data()), CAL_OK);

    std::vector<std::int32_t> out(12, kUntouched);
    // Here a count below the stored length asks for a prefix: four of the ten values, 5 to 8, so
    // out[3] is 8 and out[4] stays untouched.
    std::uint32_t count = 4;
    EXPECT_EQ(calib.eCAL_Get_Cal_Data(0, CAL_DATA_RAW, &count, out.data()), CAL_OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(out[3], 8);
    EXPECT_EQ(out[4], kUntouched);

    // A whole-array read into a buffer that is too small copies nothing and tells the size.
    out.assign(12, kUntouched);
    count = 9;
    EXPECT_EQ(calib.eGetVectorData(CALIB_VECTOR_RAW, 0, &count, out.data()), CAL_ERR_CONFIG);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(out[0], kUntouched);
    // The revolutions array has eight entries whatever the sample count, which is 10 here, and
    // reads as zeros before any analysis.
    count = 8;
    EXPECT_EQ(calib.eGetVectorData(CALIB_VECTOR_REVOLUTIONS, 0, &count, out.data()), CAL_OK);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(out[7], 0);
    EXPECT_EQ(out[8], kUntouched);
    for (CALIB_VectorEnum kind : {CALIB_VECTOR_FIT_VALUES, CALIB_VECTOR_RESULTS}) {
        out.assign(12, kUntouched);
        count = 8;
        EXPECT_EQ(calib.eGetVectorData(kind, 0, &count, out.data()), CAL_ERR_CONFIG);
        EXPECT_EQ(count, 9u);
        // The refused call above left the needed size, 9, in count, so the same call now succeeds
        // without setting it again.
        EXPECT_EQ(calib.eGetVectorData(kind, 0, &count, out.data()), CAL_OK);
        EXPECT_EQ(out,
                  std::vector<std::int32_t>({0, 0, 0, 0, 0, 0, 0, 0, 0, kUntouched, kUntouched, kUntouched}));
    }
    // A count of 1 is within the ten stored samples, so only the null pointer can cause the first
    // refusal.
    count = 1;
    EXPECT_EQ(calib.eCAL_Get_Cal_Data(0, CAL_DATA_RAW, &count, nullptr), CAL_ERR_CONFIG);
    EXPECT_EQ(calib.eCAL_Get_Cal_Data(0, CAL_DATA_RAW, nullptr, out.data()), CAL_ERR_CONFIG);
    EXPECT_EQ(calib.eGetVectorData(CALIB_VECTOR_RAW, 0, nullptr, out.data()), CAL_ERR_CONFIG);
}

// The expected codes fix the order of the checks: a count above the sample count is refused before
// the kind is judged, so kind 6 gives CAL_ERR_ENUM with count 1 but CAL_ERR_CONFIG with count 2.
// An array that was never stored is refused even for a count of 0.
TEST(CalibData, AbsentArraysAndCountsAboveTheSampleCountAreRefused) {
    const CALIBClass calib;
    std::int32_t out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    struct Case {
        CAL_DataEnum kind;
        std::uint32_t count;
        std::uint32_t expected;
    };
    // A fresh channel has a sample count of 1 and no arrays.
    for (const Case& c : {Case{CAL_DATA_CONTINUOUS, 1, CAL_ERR_CONFIG},
                          Case{CAL_DATA_CONTINUOUS, 2, CAL_ERR_CONFIG}, Case{CAL_DATA_RAW, 0, CAL_ERR_CONFIG},
                          Case{CAL_DataEnum(6), 1, CAL_ERR_ENUM}, Case{CAL_DataEnum(6), 2, CAL_ERR_CONFIG}}) {
        // A local copy, because the getter takes a pointer to a count it may change while the row
        // is const.
        std::uint32_t count = c.count;
        EXPECT_EQ(calib.eCAL_Get_Cal_Data(0, c.kind, &count, out), c.expected) << c.kind << "/" << c.count;
    }
    EXPECT_EQ(out[0], kUntouched);
}

TEST(CalibData, BadInputLeavesTheStoredDataAsItWas) {
    CALIBClass calib;
    const auto raw = ramp(3, 40);
    ASSERT_EQ(calib.eCAL_Set_Cal_Data(1, CAL_DATA_RAW, 3, raw.data()), CAL_OK);
    // The buffer holds three values, so a count this large has to be refused before any copying
    // starts.
    EXPECT_EQ(calib.eCAL_Set_Cal_Data(1, CAL_DATA_RAW, 1u << 29, raw.data()), CAL_ERR_CONFIG);
    EXPECT_EQ(calib.eCAL_Set_Cal_Data(1, CAL_DATA_RAW, 5, nullptr), CAL_ERR_CONFIG);
    EXPECT_EQ(calib.eSetVectorData(CALIB_VECTOR_REFERENCE, 1, 0xFFFFFFFFu, raw.data()), CAL_ERR_CONFIG);
    std::uint32_t count = 3;
    std::int32_t out[3] = {};
    // A whole-array read needs the sample count and the stored length to agree, so success with 3
    // shows that the refused stores changed neither.
    EXPECT_EQ(calib.eGetVectorData(CALIB_VECTOR_RAW, 1, &count, out), CAL_OK);
    EXPECT_EQ(std::vector<std::int32_t>(out, out + 3), raw);

    // An empty array is a stored array of no samples.
    EXPECT_EQ(calib.eCAL_Set_Cal_Data(1, CAL_DATA_RAW, 0, nullptr), CAL_OK);
    // Reading zero samples succeeds because an empty array is stored, whereas the same request on
    // a fresh channel is refused.
    count = 0;
    EXPECT_EQ(calib.eCAL_Get_Cal_Data(1, CAL_DATA_RAW, &count, out), CAL_OK);
}

TEST(CalibVersion, NumbersInTheirOrder) {
    const CALIBClass calib;
    std::uint32_t version[3] = {};
    EXPECT_EQ(calib.eCAL_GetLibraryVersion(version), CAL_OK);
    EXPECT_EQ(version[0], 2u);
    EXPECT_EQ(version[1], 1u);
    EXPECT_EQ(calib.eCAL_GetLibraryVersion(nullptr), CAL_ERR_CONFIG);
    // Reuses the array, so the 3, 2, 1 expected below must replace the 2, 1 left in its first two
    // entries by the library version.
    calib.vGetCalibVersion(version);
    EXPECT_EQ(version[0], 3u);
    EXPECT_EQ(version[1], 2u);
    EXPECT_EQ(version[2], 1u);
}

}  // namespace
