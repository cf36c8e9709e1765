// The NL library's multiturn tools through its exports, loaded at run time.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "e2e/nl_1sl/nl_api.h"
#include "sim/control.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

using test_support::NlApi;
using test_support::SimAdapter;

// Gives the tests their way into the exports, bound by name at run time as a host would bind them.
// The offset tests need no handle and own their object through Analysis. The chip tests open a
// handle, build a model on one slave, move the handle to another and then read the chip back
// through the same exports. Success is 0 and outputs come back through pointers, so the helpers
// preset those outputs to make a missing write show up.
NlApi& mt() {
    return test_support::loadedOnce<NlApi>(E2E_LIBRARY);
}

// ---- Offset analysis ---------------------------------------------------------------------------

/// An analysis made through the exports, deleted at the end of the scope.
class Analysis {
public:
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    // After a failed create the object still exists.
    Analysis(std::uint32_t singleTurnBits, std::uint32_t multiTurnBits) {
        EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_Create(&box_, singleTurnBits, multiTurnBits), 0);
    }
    // Delete takes the address of the pointer because it also sets the pointer to null.
    ~Analysis() { mt().NL_Mt_OffsetAnalysis_Delete(&box_); }
    // A copy would hold the same box_ and the two destructors would both delete it.
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    /// Samples as (multiturn, single-turn) pairs.
    void add(const std::vector<std::array<std::uint32_t, 2>>& samples) {
        // The pairs lie one after the other in the vector, so the export gets one flat array of
        // words. The count is in pairs, not words. An empty vector is not allowed here, since
        // front() needs an element.
        ASSERT_EQ(mt().NL_Mt_OffsetAnalysis_AddData(box_, samples.front().data(),
                                                    static_cast<int32_t>(samples.size())),
                  0);
    }
    std::int64_t distance() {
        // The preset of -1 differs from the 0 expected of an empty analysis, so a call that writes
        // nothing is noticed.
        int64_t d = -1;
        EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_TotalDistanceSt(box_, &d), 0);
        return d;
    }
    std::uint8_t offset() {
        // 0xAA is none of the offsets 0x02, 0xFF and 0 that the fixed cases expect.
        uint8_t k = 0xAA;
        EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_CalcOffset(box_, &k), 0);
        return k;
    }
    // Lends the pointer for the argument checks; the Analysis still owns it and deletes it.
    NL_MtOffsetAnalysis* box() { return box_; }

private:
    NL_MtOffsetAnalysis* box_ = nullptr;
};

TEST(NLMtOffsetAnalysis, StepsAndOffsetThroughTheExports) {
    {
        Analysis a(16, 8);
        // The step crosses the 16-bit wrap and is taken the short way: 65536 - 65530 + 5 = 11, not
        // -65525.
        a.add({{0, 65530}, {0, 5}});
        EXPECT_EQ(a.distance(), 11);
        // A second call carries on from the last sample of the first. Going from 5 back to 65530
        // is -11, so the sum returns to 0: the distance is a net one, not the length of the path.
        a.add({{0, 65530}});
        EXPECT_EQ(a.distance(), 0);
    }
    {
        Analysis a(16, 8);
        // Exactly half a turn could be either direction; it counts as backwards.
        a.add({{0, 0}, {0, 32768}});
        EXPECT_EQ(a.distance(), -32768);
    }
    {
        // Deviation 9 .. 11 at s 6 / m 4: the offset is multiturn step 2.
        Analysis a(6, 4);
        // One multiturn step spans 2^(6 - 4) = 4 single-turn steps, and step 2 covers 8 to 11.
        a.add({{0, 9}, {0, 11}});
        EXPECT_EQ(a.offset(), 0x02);
    }
    {
        Analysis a(6, 4);
        // 60 and 61 lie in step 15, which is -1 modulo 16 and comes back as the signed byte 0xFF.
        a.add({{0, 60}, {0, 61}});
        EXPECT_EQ(a.offset(), 0xFF);
    }
    {
        // Without samples both results are 0 and neither call fails.
        Analysis none(12, 8);
        EXPECT_EQ(none.distance(), 0);
        EXPECT_EQ(none.offset(), 0);
    }
}

/// An encoder turning at a constant speed whose multiturn value lags its single-turn value by k
/// multiturn steps: single-turn theta mod 2^s, multiturn ((theta >> (s - m)) - k) mod 2^m.
TEST(NLMtOffsetAnalysis, RotationModelGivesEveryOffsetAndTheDistance) {
    struct Bits {
        unsigned s;
        unsigned m;
    };
    // No m is above 8, so each signed offset fits the result byte. The pair 8 and 8 makes the
    // shift s - m zero.
    const Bits bitCounts[] = {{4, 2}, {6, 4}, {8, 4}, {9, 4}, {12, 8}, {16, 8}, {17, 8}, {8, 8}, {20, 8}};
    constexpr int kSamples = 24;
    for (const Bits& b : bitCounts) {
        const std::int64_t half = std::int64_t{1} << (b.s - 1);
        // The speeds stay below half a turn per sample, because from there on the direction can no
        // longer be told. For s 4, half is 8 and the speeds are 1, 7 and 7.
        const std::int64_t speeds[] = {1, half / 2 + 3, half - 1};
        for (const std::int64_t speed : speeds) {
            for (const int direction : {1, -1}) {
                const std::int64_t halfM = std::int64_t{1} << (b.m - 1);
                // Covers each offset modulo 2^m once in its signed form, for m 4 from -8 to 7.
                for (std::int64_t k = -halfM; k < halfM; ++k) {
                    SCOPED_TRACE(::testing::Message() << "s " << b.s << " m " << b.m << " speed " << speed
                                                      << " direction " << direction << " k " << k);
                    std::vector<std::array<std::uint32_t, 2>> samples;
                    // The large start keeps theta positive when turning backwards, so the shift
                    // and the masks work on positive numbers. The term in k starts each lag at
                    // another angle.
                    std::int64_t theta = (std::int64_t{0x5A5A5} << 20) + 977 * k;
                    for (int i = 0; i < kSamples; ++i, theta += direction * speed) {
                        const auto st = static_cast<std::uint32_t>(theta & ((std::int64_t{1} << b.s) - 1));
                        // With s 6, m 4, theta 9 and k 2 the single-turn value is 9 and the
                        // multiturn value (9 >> 2) - 2 = 0, the sample 0, 9 of the test above.
                        const auto mtValue = static_cast<std::uint32_t>(((theta >> (b.s - b.m)) - k) &
                                                                        ((std::int64_t{1} << b.m) - 1));
                        samples.push_back({mtValue, st});
                    }
                    Analysis a(b.s, b.m);
                    a.add(samples);
                    // The offset comes back sign-extended to 8 bits whatever m is: k = -1 gives
                    // 0xFF for m 2 as well as for m 8.
                    EXPECT_EQ(a.offset(), static_cast<std::uint8_t>(k & 0xFF));
                    // 24 samples have 23 steps between them.
                    EXPECT_EQ(a.distance(), direction * speed * (kSamples - 1));
                }
            }
        }
    }
}

TEST(NLMtOffsetAnalysis, BadBitCountsAndMissingArguments) {
    struct Case {
        std::uint32_t s;
        std::uint32_t m;
        int result;
    };
    // The single-turn count may reach 31 and the multiturn count may equal it but not exceed it.
    // Zero for both is accepted.
    for (const Case& c :
         {Case{32, 8, 7}, Case{8, 9, 7}, Case{0xFFFFFFFFu, 0, 7}, Case{31, 31, 0}, Case{0, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.s << " / " << c.m);
        // Its address only serves as a pointer that is not null, so a null box after a refused
        // create proves that the export cleared it.
        static char notAnAnalysis;
        NL_MtOffsetAnalysis* box = reinterpret_cast<NL_MtOffsetAnalysis*>(&notAnAnalysis);
        EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_Create(&box, c.s, c.m), c.result);
        EXPECT_EQ(box == nullptr, c.result != 0);
        // After a refused create the box is null, and deleting that still succeeds.
        EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_Delete(&box), 0);
        EXPECT_EQ(box, nullptr);
    }
    // A missing address is refused with 1, unlike an address whose pointer is null.
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_Create(nullptr, 16, 8), 1);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_Delete(nullptr), 1);

    Analysis a(16, 8);
    int64_t distance = 0;
    uint8_t offset = 0;
    const uint32_t sample[2] = {1, 2};
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_AddData(nullptr, sample, 1), 1);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_AddData(a.box(), nullptr, 1), 1);
    // The sample pointer matters only for a positive count: null with 1 is refused above, null
    // with 0 succeeds, and a negative count adds nothing.
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_AddData(a.box(), nullptr, 0), 0);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_AddData(a.box(), sample, -3), 0);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_TotalDistanceSt(nullptr, &distance), 1);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_TotalDistanceSt(a.box(), nullptr), 1);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_CalcOffset(nullptr, &offset), 1);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_CalcOffset(a.box(), nullptr), 1);
}

// ---- Chip model and raw-data mode --------------------------------------------------------------

// The host record: six 32-bit fields, then the one-byte interleave flag.
static_assert(offsetof(NL_MtRawDataConfig, param32) == 20 && offsetof(NL_MtRawDataConfig, interleaved) == 24);

using Params = std::map<std::uint32_t, std::uint64_t>;
using Record = std::array<std::uint32_t, NL_RAW_RECORD_WORDS>;

constexpr std::uint8_t kBankRegister = 64;
// The model and the handle use different slaves, so an operation that forgets to switch there or
// back is seen.
constexpr std::uint32_t kModelSlave = 0;
constexpr std::uint32_t kHandleSlave = 2;

/// A chip with two external stages (parameter 23 = 1), 2 low bits, 1 extra bit, no repeat bits,
/// its ADI on and a multiturn length MT_PDL of 16.
Params twoStages(std::uint64_t mtPdl) {
    // Only parameter 18 follows the argument; 76 and 88 stay at 16. Parameter 117 is nonzero so
    // that both its clearing and its restoring can be seen.
    return {{18, mtPdl}, {19, 2}, {20, 3}, {21, 1}, {22, 1}, {23, 1},  {25, 1},  {26, 1},      {27, 0},
            {28, 1},     {29, 0}, {30, 1}, {31, 1}, {32, 0}, {76, 16}, {88, 16}, {117, 0x1234}};
}

/// A handle over the RU4Z with banked slaves at 0 and 2 of its line; the model is made on slave 0
/// and the handle then works on slave 2.
class NLMtChipModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::prepareForLoadedLibrary(test_support::kRu4z);
        sim_biss_reset();
        for (const unsigned id : {kModelSlave, kHandleSlave}) {
            ASSERT_EQ(sim_biss_attach_slave(id), 0);
            ASSERT_EQ(sim_biss_set_bank_register(id, kBankRegister), 0);
        }
        ASSERT_EQ(mt().NL_Open(&h), 0);
        ASSERT_EQ(mt().NL_SetInterface(h, eNL_INTERFACE_RU4Z), 0);
    }
    // The model goes first, because deleting it while raw mode is on restores the chip. A test
    // that has already deleted it leaves null here, which Delete accepts.
    void TearDown() override {
        mt().NL_Mt_Delete(&model);
        mt().NL_Close(h);
        sim_biss_reset();
    }
    /// Writes the parameters to the model's chip and makes the model with the handle on that
    /// slave, then moves the handle to its own slave.
    void makeModel(const Params& chip) {
        // SetParam and FromChip work on the current slave, so the switch must come before both. A
        // failed ASSERT in here ends only this helper, not the test that called it.
        onSlave(kModelSlave);
        for (const auto& [p, value] : chip) {
            // The export takes the 64-bit value as its low and high 32-bit halves.
            ASSERT_EQ(mt().NL_SetParam(h, p, static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32),
                                       eNL_WRITE_AND_VERIFY),
                      0)
                << p;
        }
        ASSERT_EQ(mt().NL_Mt_FromChip(h, &model), 0);
        ASSERT_NE(model, nullptr);
        onSlave(kHandleSlave);
    }
    void onSlave(std::uint32_t slave) { ASSERT_EQ(mt().NL_SetConfig(h, eNL_CURRENT_SLAVE, slave), 0); }
    std::uint32_t currentSlave() const {
        std::uint32_t slave = 99;
        EXPECT_EQ(mt().NL_GetConfig(h, eNL_CURRENT_SLAVE, &slave), 0);
        return slave;
    }
    /// The model chip's parameters as read from the chip now.
    Params chipParams(const Params& which) {
        // Only the keys of the argument count, its values are ignored. ReadParams must come before
        // GetParam so that the values are the chip's present ones. The handle ends on kHandleSlave
        // wherever it was before.
        onSlave(kModelSlave);
        EXPECT_EQ(mt().NL_ReadParams(h), 0);
        Params out;
        for (const auto& [p, unused] : which) {
            uint64_t value = 0;
            EXPECT_EQ(mt().NL_GetParam(h, p, &value), 0);
            out[p] = value;
        }
        onSlave(kHandleSlave);
        return out;
    }
    struct Entry {
        int code = -1;
        int type = -1;
        std::string text;
    };
    // The fields of the entry stay at -1 if the export writes nothing.
    Entry newest(int handle) const {
        Entry e;
        char text[NL_ERROR_TEXT_SIZE] = "";
        mt().NL_GetLastError(handle, &e.code, &e.type, text);
        e.text = text;
        return e;
    }

    int h = 0;
    NL_Mt* model = nullptr;
};

TEST_F(NLMtChipModelTest, EnableSizesTheMultiturnFieldAndDisableRestores) {
    const Params chip = twoStages(16);
    makeModel(chip);
    EXPECT_EQ(mt().NL_Mt_EnableRawData(model), 0);
    EXPECT_EQ(currentSlave(), kHandleSlave);
    Params raw = chip;
    for (const std::uint32_t p : {18u, 76u, 88u}) {
        raw[p] = 22;  // 2 x (8 data + 2 low + 1 extra bits)
    }
    // 27 is the one switched on here. 29 and 32 are 0 already and are listed to pin that they stay
    // so.
    for (const auto& [p, value] :
         Params{{117, 0}, {23, 0}, {19, 0}, {21, 0}, {29, 0}, {32, 0}, {27, 1}, {26, 0}}) {
        raw[p] = value;
    }
    // Comparing whole maps also shows that the parameters not named above, such as 20 and 22, keep
    // their values.
    EXPECT_EQ(chipParams(chip), raw);

    EXPECT_EQ(mt().NL_Mt_DisableRawData(model), 0);
    EXPECT_EQ(currentSlave(), kHandleSlave);
    EXPECT_EQ(chipParams(chip), chip);

    // Deleting while on restores as well.
    EXPECT_EQ(mt().NL_Mt_EnableRawData(model), 0);
    EXPECT_EQ(mt().NL_Mt_Delete(&model), 0);
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(chipParams(chip), chip);
}

TEST_F(NLMtChipModelTest, TooLongMultiturnFieldIsRefusedWithItsLength) {
    const Params chip = twoStages(32);
    makeModel(chip);
    // The low and extra bits add 2 x (2 + 1) = 6 to the length: 16 became 22 in the test above,
    // and 32 would become 38, over the maximum of 32.
    EXPECT_EQ(mt().NL_Mt_EnableRawData(model), eNL_INVALID_VALUE);
    EXPECT_EQ(currentSlave(), kHandleSlave);
    const Entry e = newest(h);
    EXPECT_EQ(e.code, eNL_INVALID_VALUE);
    EXPECT_EQ(e.type, eNL_ERRTYPE_ERROR);
    EXPECT_EQ(e.text,
              "Parameter MT_PDL would be set to 38 with the current settings. The maximum value of MT_PDL is "
              "32.\n");
    // The refusal leaves no setting half changed.
    EXPECT_EQ(chipParams(chip), chip);
}

TEST_F(NLMtChipModelTest, GivenLayoutAndTheRawDataCopy) {
    makeModel(twoStages(16));
    // Three stages of 5 data bits and 1 low bit, interleaved (parameter 21 taken as 2), with
    // repeat bits: 8 bits a stage.
    const NL_MtRawDataConfig config{3, 5, 1, 0, 1, 0, 1};
    EXPECT_EQ(mt().NL_Mt_EnableRawDataWithConfig(model, &config), 0);
    // The 0 in the request is ignored, only the key 18 counts. Three stages of 8 bits make 24.
    EXPECT_EQ(chipParams({{18, 0}})[18], 24u);
    // Repeat bits 1 0 1, extra bits 0 1 1, then low bit and data of stages 0, 1 and 2.
    const std::uint32_t raw =
        0b101 | 0b110u << 3 | (0x11u << 1 | 1u) << 6 | (0x0Au << 1) << 12 | (0x1Fu << 1 | 1u) << 18;
    std::array<Record, 4> out{};
    out.fill({7, 7, 7, 7});
    // Stage 0 takes repeat bit 0 = 1, extra bit 3 = 0, low bit 6 = 1 and bits 7 to 11 = 0x11,
    // stored as data, low, extra, repeat. There are three stages, so the fourth record keeps its
    // 7s.
    EXPECT_EQ(mt().NL_Mt_DecodeRawData(model, raw, out[0].data(), 4), 0);
    EXPECT_EQ(out,
              (std::array<Record, 4>{{{0x11, 1, 0, 1}, {0x0A, 0, 1, 0}, {0x1F, 1, 1, 1}, {7, 7, 7, 7}}}));
    out.fill({7, 7, 7, 7});
    // The capacity counts records; stages beyond it are dropped without an error.
    EXPECT_EQ(mt().NL_Mt_DecodeRawData(model, raw, out[0].data(), 1), 0);
    EXPECT_EQ(out[1], (Record{7, 7, 7, 7}));
    EXPECT_EQ(out[0], (Record{0x11, 1, 0, 1}));
    out.fill({7, 7, 7, 7});
    for (const int32_t capacity : {0, -1}) {
        EXPECT_EQ(mt().NL_Mt_DecodeRawData(model, raw, out[0].data(), capacity), 0);
        EXPECT_EQ(out[0], (Record{7, 7, 7, 7}));
    }
    // With no capacity the output pointer may be null.
    EXPECT_EQ(mt().NL_Mt_DecodeRawData(model, raw, nullptr, 0), 0);
    EXPECT_EQ(currentSlave(), kHandleSlave);
}

TEST_F(NLMtChipModelTest, FailuresAreLoggedAtTheModelsHandleAndTheHandleSwitchedBack) {
    makeModel(twoStages(16));
    // With its slave gone the model cannot reach its chip, yet the handle must still end up on its
    // own slave.
    ASSERT_EQ(sim_biss_detach_slave(kModelSlave), 0);
    const int code = mt().NL_Mt_EnableRawData(model);
    EXPECT_NE(code, 0);
    EXPECT_EQ(newest(h).code, code);
    EXPECT_EQ(currentSlave(), kHandleSlave);
    ASSERT_EQ(sim_biss_attach_slave(kModelSlave), 0);

    // A model outlives its handle; a reopened handle number gets none of its errors.
    ASSERT_EQ(mt().NL_Close(h), 0);
    ASSERT_EQ(mt().NL_Open(&h), 0);
    // Taken as the baseline, so the check does not depend on what a newly opened handle reports.
    const Entry fresh = newest(h);
    // Two stages of 20 data bits need at least 40 bits, over the maximum of 32.
    const NL_MtRawDataConfig wide{2, 20, 0, 0, 0, 0, 0};
    EXPECT_EQ(mt().NL_Mt_EnableRawDataWithConfig(model, &wide), eNL_INVALID_VALUE);
    EXPECT_EQ(newest(h).code, fresh.code);
    EXPECT_EQ(newest(h).text, fresh.text);
    EXPECT_EQ(mt().NL_Mt_Delete(&model), 0);
}

TEST_F(NLMtChipModelTest, FromChipWithoutAnInterfaceCreatesNothing) {
    ASSERT_EQ(mt().NL_SetInterface(h, eNL_INTERFACE_NONE), 0);
    // Starts as a pointer that is not null, so the null below must have been written by the
    // export.
    NL_Mt* made = reinterpret_cast<NL_Mt*>(&h);
    EXPECT_EQ(mt().NL_Mt_FromChip(h, &made), eNL_NO_INTERFACE);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(newest(h).code, eNL_NO_INTERFACE);
}

TEST(NLMtNullObjects, AreRefusedWithoutALogEntry) {
    uint32_t words[NL_RAW_RECORD_WORDS] = {};
    const NL_MtRawDataConfig config{};
    EXPECT_EQ(mt().NL_Mt_FromChip(0, nullptr), eNL_INVALID_HANDLE);
    EXPECT_EQ(mt().NL_Mt_EnableRawData(nullptr), eNL_INVALID_HANDLE);
    EXPECT_EQ(mt().NL_Mt_EnableRawDataWithConfig(nullptr, &config), eNL_INVALID_HANDLE);
    EXPECT_EQ(mt().NL_Mt_CurrentRawData(nullptr, words, 1), eNL_INVALID_HANDLE);
    EXPECT_EQ(mt().NL_Mt_DecodeRawData(nullptr, 0, words, 1), eNL_INVALID_HANDLE);
    EXPECT_EQ(mt().NL_Mt_DisableRawData(nullptr), eNL_INVALID_HANDLE);
    EXPECT_EQ(mt().NL_Mt_Delete(nullptr), eNL_INVALID_HANDLE);
    // A pointer that holds null is fine to delete; only a missing address is refused.
    NL_Mt* none = nullptr;
    EXPECT_EQ(mt().NL_Mt_Delete(&none), 0);
}

}  // namespace
