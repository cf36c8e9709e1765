// The NL library's multiturn tools through its exports, loaded at run time.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "e2e/nl_1sl/nl_mt_api.h"

namespace {

using test_support::NlMtApi;

NlMtApi& mt() {
    static NlMtApi loaded(E2E_LIBRARY);
    return loaded;
}

// ---- Offset analysis ---------------------------------------------------------------------------

/// An analysis made through the exports, deleted at the end of the scope.
class Analysis {
public:
    Analysis(std::uint32_t singleTurnBits, std::uint32_t multiTurnBits) {
        EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_Create(&box_, singleTurnBits, multiTurnBits), 0);
    }
    ~Analysis() { mt().NL_Mt_OffsetAnalysis_Delete(&box_); }
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    /// Samples as (multiturn, single-turn) pairs.
    void add(const std::vector<std::array<std::uint32_t, 2>>& samples) {
        ASSERT_EQ(mt().NL_Mt_OffsetAnalysis_AddData(box_, samples.front().data(),
                                                    static_cast<int32_t>(samples.size())),
                  0);
    }
    std::int64_t distance() {
        int64_t d = -1;
        EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_TotalDistanceSt(box_, &d), 0);
        return d;
    }
    std::uint8_t offset() {
        uint8_t k = 0xAA;
        EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_CalcOffset(box_, &k), 0);
        return k;
    }
    NL_MtOffsetAnalysis* box() { return box_; }

private:
    NL_MtOffsetAnalysis* box_ = nullptr;
};

TEST(NLMtOffsetAnalysis, StepsAndOffsetThroughTheExports) {
    {
        Analysis a(16, 8);
        a.add({{0, 65530}, {0, 5}});
        EXPECT_EQ(a.distance(), 11);
        a.add({{0, 65530}});
        EXPECT_EQ(a.distance(), 0);
    }
    {
        Analysis a(16, 8);
        a.add({{0, 0}, {0, 32768}});
        EXPECT_EQ(a.distance(), -32768);
    }
    {
        // Deviation 9 .. 11 at s 6 / m 4: the offset is multiturn step 2.
        Analysis a(6, 4);
        a.add({{0, 9}, {0, 11}});
        EXPECT_EQ(a.offset(), 0x02);
    }
    {
        Analysis a(6, 4);
        a.add({{0, 60}, {0, 61}});
        EXPECT_EQ(a.offset(), 0xFF);
    }
    {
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
    const Bits bitCounts[] = {{4, 2}, {6, 4}, {8, 4}, {9, 4}, {12, 8}, {16, 8}, {17, 8}, {8, 8}, {20, 8}};
    constexpr int kSamples = 24;
    for (const Bits& b : bitCounts) {
        const std::int64_t half = std::int64_t{1} << (b.s - 1);
        const std::int64_t speeds[] = {1, half / 2 + 3, half - 1};
        for (const std::int64_t speed : speeds) {
            for (const int direction : {1, -1}) {
                const std::int64_t halfM = std::int64_t{1} << (b.m - 1);
                for (std::int64_t k = -halfM; k < halfM; ++k) {
                    SCOPED_TRACE(::testing::Message() << "s " << b.s << " m " << b.m << " speed " << speed
                                                      << " direction " << direction << " k " << k);
                    std::vector<std::array<std::uint32_t, 2>> samples;
                    std::int64_t theta = (std::int64_t{0x5A5A5} << 20) + 977 * k;
                    for (int i = 0; i < kSamples; ++i, theta += direction * speed) {
                        const auto st = static_cast<std::uint32_t>(theta & ((std::int64_t{1} << b.s) - 1));
                        const auto mtValue = static_cast<std::uint32_t>(((theta >> (b.s - b.m)) - k) &
                                                                        ((std::int64_t{1} << b.m) - 1));
                        samples.push_back({mtValue, st});
                    }
                    Analysis a(b.s, b.m);
                    a.add(samples);
                    EXPECT_EQ(a.offset(), static_cast<std::uint8_t>(k & 0xFF));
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
    for (const Case& c :
         {Case{32, 8, 7}, Case{8, 9, 7}, Case{0xFFFFFFFFu, 0, 7}, Case{31, 31, 0}, Case{0, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.s << " / " << c.m);
        static char notAnAnalysis;
        NL_MtOffsetAnalysis* box = reinterpret_cast<NL_MtOffsetAnalysis*>(&notAnAnalysis);
        EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_Create(&box, c.s, c.m), c.result);
        EXPECT_EQ(box == nullptr, c.result != 0);
        EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_Delete(&box), 0);
        EXPECT_EQ(box, nullptr);
    }
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_Create(nullptr, 16, 8), 1);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_Delete(nullptr), 1);

    Analysis a(16, 8);
    int64_t distance = 0;
    uint8_t offset = 0;
    const uint32_t sample[2] = {1, 2};
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_AddData(nullptr, sample, 1), 1);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_AddData(a.box(), nullptr, 1), 1);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_AddData(a.box(), nullptr, 0), 0);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_AddData(a.box(), sample, -3), 0);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_TotalDistanceSt(nullptr, &distance), 1);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_TotalDistanceSt(a.box(), nullptr), 1);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_CalcOffset(nullptr, &offset), 1);
    EXPECT_EQ(mt().NL_Mt_OffsetAnalysis_CalcOffset(a.box(), nullptr), 1);
}

}  // namespace
