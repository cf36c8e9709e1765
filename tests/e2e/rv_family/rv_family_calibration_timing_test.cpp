// The timing check of the calibration settings through the RV16, RV8 and RV libraries (each loaded
// as a host loads it) over the RU4Z and VO5Z: the activation of the calibration settings takes the
// clock and frame codes only when a frame of the chip fits the frame period, and refuses them
// otherwise. A clock code counts periods of 0.1 µs, or of 1 µs with its factor bit (bit 4) set (code
// 16, which would be one such period, selects no master clock and is refused where it is given: a
// period of 1 µs is code 9); a frame code counts periods of 1 µs, or of 31.25 µs with bit 7 set.
// Each library has its own frame:
//   RV16     28 clock periods: 25 and a time-out of 3, as the calibration settings force parameter 9
//            (bit 4 of register 4) to 1 whatever the chip held, and whatever bit 0 of register 124
//            holds;
//   RV8, RV  25 clock periods and a time-out of 2 µs with bit 4 of register 4 or bit 0 of register
//            124 set, else 16 µs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rv_family_libraries.h"
#include "sim/control.h"
#include "support/sim_adapters.h"

namespace {

using namespace rv_family;
using test_support::SimAdapter;

/// One library as this table drives it: its stand and calls, the parameters of its time-out bits
/// and the code it gives a frame that does not fit.
struct ChipLibrary {
    const LibraryCalls* calls;
    int refusal;
    /// The parameters of bit 4 of register 4 and of bit 0 of register 124.
    std::uint32_t timeoutBitParam;
    std::uint32_t register124BitParam;
};

const ChipLibrary kRv16{&kRv16Calls, eRV16_CAL_FAILED, eRV16_PARAM_9, eRV16_PARAM_44};
const ChipLibrary kRv8{&kRv8Calls, eRV8_CAL_SENSOR_ERROR, eRV8_PARAM_10, eRV8_PARAM_44};
const ChipLibrary kRv{&kRvCalls, eRV_CAL_FAILED, eRV_PARAM_9, eRV_PARAM_48};

/// A set of calibration codes on a chip with bit 4 of register 4 and bit 0 of register 124 as given,
/// and whether the frame fits (0) or is refused.
struct Timing {
    const ChipLibrary* library;
    std::int32_t clock;
    std::int32_t frame;
    std::uint32_t timeoutBit;
    bool fits;
    std::uint32_t register124Bit = 0;
};

const Timing kTimings[] = {
    // RV16: 28 clock periods.
    {&kRv16, 0x04, 13, 1, false},    // 14 µs in 14 µs: a frame that fills the period does not fit
    {&kRv16, 0x04, 14, 1, true},     // 14 µs in 15 µs
    {&kRv16, 0x00, 27, 1, true},     // 2.8 µs in 28 µs
    {&kRv16, 0x09, 27, 1, false},    // 28 µs in 28 µs
    {&kRv16, 0x09, 28, 0, true},     // 28 µs in 29 µs: the time-out is 3 periods also for a bit of 0
    {&kRv16, 0x03, 111, 1, true},    // 11.2 µs in 112 µs
    {&kRv16, 0x13, 111, 1, false},   // 112 µs in 112 µs
    {&kRv16, 0x13, 112, 1, true},    // 112 µs in 113 µs
    {&kRv16, 0x0F, 0x80, 1, false},  // 44.8 µs in 31.25 µs
    {&kRv16, 0x0F, 0x81, 1, true},   // 44.8 µs in 62.5 µs
    {&kRv16, 0x1F, 0x8D, 1, false},  // 448 µs in 437.5 µs
    {&kRv16, 0x1F, 0x8E, 1, true},   // 448 µs in 468.75 µs
    {&kRv16, 0x09, 28, 0, true, 1},  // 28 µs in 29 µs: bit 0 of register 124 changes nothing
    // RV8: 25 clock periods and 16 µs, or 2 µs with the bit set.
    {&kRv8, 0x00, 40, 0, true},      // 18.5 µs in 41 µs
    {&kRv8, 0x09, 40, 0, false},     // 41 µs in 41 µs
    {&kRv8, 0x09, 41, 0, true},      // 41 µs in 42 µs
    {&kRv8, 0x00, 26, 1, true},      // 4.5 µs in 27 µs
    {&kRv8, 0x09, 26, 1, false},     // 27 µs in 27 µs
    {&kRv8, 0x09, 27, 1, true},      // 27 µs in 28 µs
    {&kRv8, 0x0F, 0x8C, 0, true},    // 56 µs in 406.25 µs
    {&kRv8, 0x1F, 0x8C, 0, false},   // 416 µs in 406.25 µs
    {&kRv8, 0x1F, 0x8D, 0, true},    // 416 µs in 437.5 µs
    {&kRv8, 0x09, 26, 0, false, 1},  // 27 µs in 27 µs: the time-out of 2 µs with register 124 bit 0
    {&kRv8, 0x09, 27, 0, true, 1},   // 27 µs in 28 µs
    {&kRv8, 0x09, 40, 1, true, 1},   // both bits: 27 µs in 41 µs
    // RV: the same rule as RV8.
    {&kRv, 0x00, 40, 0, true},
    {&kRv, 0x09, 40, 0, false},
    {&kRv, 0x09, 41, 0, true},
    {&kRv, 0x00, 26, 1, true},
    {&kRv, 0x09, 26, 1, false},
    {&kRv, 0x09, 27, 1, true},
    {&kRv, 0x0F, 0x8C, 0, true},
    {&kRv, 0x1F, 0x8C, 0, false},
    {&kRv, 0x1F, 0x8D, 0, true},
    {&kRv, 0x09, 26, 0, false, 1},
    {&kRv, 0x09, 27, 0, true, 1},
    {&kRv, 0x09, 40, 1, true, 1},
};

using Stage = OnAdapter<ChipLibrary>;

/// The adapters of the table.
const SimAdapter kQz4Adapters[] = {test_support::kRu4z, test_support::kVo5z};

class CalibrationTiming : public ::testing::TestWithParam<Stage> {
protected:
    void SetUp() override {
        ASSERT_EQ(prepareStand(*lib.calls, GetParam().adapter), 0);
        ASSERT_EQ(lib.calls->open(&h), 0);
        ASSERT_EQ(lib.calls->select(h, GetParam().adapter), 0) << lib.calls->lastError(h);
        ASSERT_TRUE(lib.calls->paramsRead(lib.calls->readParams(h))) << lib.calls->lastError(h);
    }
    void TearDown() override {
        EXPECT_EQ(lib.calls->close(h), 0);
        sim_biss_reset();
    }

    const ChipLibrary& lib = *GetParam().library;
    int h = 0;
};

// Each set of codes is activated and deactivated again: a frame that fits takes the codes for the
// sensor frames, one that does not is refused with the library's code and leaves the clock code
// as it was; either way the deactivation returns to the user's settings.
TEST_P(CalibrationTiming, AFrameMustFitTheFramePeriod) {
    const std::uint32_t userClock = lib.calls->linkCodes(h)[kClock];
    for (const Timing& t : kTimings) {
        if (t.library != &lib) {
            continue;
        }
        SCOPED_TRACE(::testing::Message() << "clock code " << t.clock << ", frame code " << t.frame
                                          << ", bits " << t.timeoutBit << " and " << t.register124Bit);
        ASSERT_EQ(lib.calls->setParam(h, lib.timeoutBitParam, t.timeoutBit, test_support::kToTheChip), 0)
            << lib.calls->lastError(h);
        ASSERT_EQ(lib.calls->setParam(h, lib.register124BitParam, t.register124Bit, test_support::kToTheChip),
                  0)
            << lib.calls->lastError(h);
        ASSERT_EQ(lib.calls->setCalCode(h, kClock, t.clock), 0);
        ASSERT_EQ(lib.calls->setCalCode(h, kFrameRate, t.frame), 0);
        EXPECT_EQ(lib.calls->activate(h), t.fits ? 0 : lib.refusal) << lib.calls->lastError(h);
        EXPECT_EQ(lib.calls->linkCodes(h)[kClock], t.fits ? static_cast<std::uint32_t>(t.clock) : userClock);
        EXPECT_EQ(lib.calls->deactivate(h), 0) << lib.calls->lastError(h);
        EXPECT_EQ(lib.calls->linkCodes(h)[kClock], userClock);
    }
}

INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, CalibrationTiming,
                         ::testing::ValuesIn(rowsOver({&kRv16, &kRv8, &kRv}, kQz4Adapters)),
                         rowName<ChipLibrary>);

}  // namespace
