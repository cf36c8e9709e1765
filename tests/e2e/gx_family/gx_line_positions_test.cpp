// Position reads of each chip of a GX line whose chips send frames of their own (test_gx::kLineChips:
// data length, CRC and 6-bit field, multiturn width), GX29 and GX39 over the BiSS adapters: every
// read gives the position of the chip addressed, in any order of addressing, whether the image holds
// the settings of one chip, of the chip read last of all, or of none; a read that failed leaves the
// next one of another chip to work. On a line of alike chips addressing another chip costs its read
// nothing more than a read of the same chip again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/gx_family/gx_chip_line.h"
#include "sim/control.h"
#include "sim/control_gx.h"
#include "support/library_calls_gx29.h"
#include "support/library_calls_gx39.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"

namespace {

using test_support::LibraryCalls;
using test_support::SimAdapter;

constexpr unsigned kChips = 3;

struct Desk {
    const LibraryCalls* library;
    const SimAdapter* adapter;
    /// A parameter of word 0x0016, which holds no part of a frame.
    std::uint32_t plainParam;
};

std::ostream& operator<<(std::ostream& os, const Desk& d) {
    return os << d.library->name << " on the " << d.adapter->name;
}

const Desk kDesks[] = {{&test_support::kGx29Calls, &test_support::kZi3v, 33},
                       {&test_support::kGx29Calls, &test_support::kRu4z, 33},
                       {&test_support::kGx29Calls, &test_support::kVo5z, 33},
                       {&test_support::kGx39Calls, &test_support::kRu4z, 12},
                       {&test_support::kGx39Calls, &test_support::kVo5z, 12}};

class GxLinePositions : public testing::TestWithParam<Desk> {
protected:
    void TearDown() override {
        if (h_ != 0) {
            library().close(h_);
        }
        test_support::loseWritesFrom(adapter(), -1);
        sim_biss_reset();
        sim_gx_reset();
    }

    const LibraryCalls& library() const { return *GetParam().library; }
    const SimAdapter& adapter() const { return *GetParam().adapter; }

    /// The line of chips of ids 0..2, each of the kind `kinds[id]`, a handle on it with the
    /// revision in use, nothing counted yet.
    void openOn(const std::array<unsigned, kChips>& kinds) {
        test_support::prepareForLoadedLibrary(adapter());
        sim_biss_reset();
        sim_gx_reset();
        for (unsigned id = 0; id < kChips; ++id) {
            ASSERT_GE(test_gx::attachChip(library().attachChip, id, kinds[id]), 0);
        }
        ASSERT_EQ(library().open(&h_), 0);
        ASSERT_EQ(library().select(h_, adapter()), 0) << library().lastError(h_);
        ASSERT_EQ(library().useRevision(h_), 0) << library().lastError(h_);
    }

    /// The parameters of the chip at `slave` read into the image, the line counted first.
    void readParamsOf(unsigned slave) {
        ASSERT_EQ(library().address(h_, slave), 0);
        ASSERT_EQ(library().readParams(h_), 0) << library().lastError(h_);
    }

    /// A position read of the chip at `slave`: its code, the outputs into `outputs`.
    int readPositionOf(unsigned slave, std::array<std::uint32_t, 5>& outputs) {
        EXPECT_EQ(library().address(h_, slave), 0);
        outputs.fill(0xFFFFFFFFu);
        return library().readPosition(h_, outputs.data());
    }

    /// The chip at `slave` (of its id's kind) reads its own position.
    void expectOwnPosition(unsigned slave) {
        SCOPED_TRACE(testing::Message() << "slave " << slave);
        std::array<std::uint32_t, 5> p{};
        ASSERT_EQ(readPositionOf(slave, p), 0) << library().lastError(h_);
        EXPECT_EQ(static_cast<int>(p[0]), test_gx::lineMultiturn(slave));
        EXPECT_EQ(static_cast<int>(p[1]), test_gx::lineSingleturn(slave));
        EXPECT_EQ(static_cast<int>(p[4]), test_gx::lineField6(slave));
    }

    /// Writes of the adapter that a position read of the chip at `slave` makes.
    std::uint64_t readWrites(unsigned slave) {
        adapter().clearCounters();
        std::array<std::uint32_t, 5> p{};
        EXPECT_EQ(readPositionOf(slave, p), 0) << library().lastError(h_);
        return adapter().traffic().writes;
    }

    int h_ = 0;
};

/// Chips of their ids' kinds: each frame differs from the others'.
constexpr std::array<unsigned, kChips> kDifferingChips = {0, 1, 2};

TEST_P(GxLinePositions, EachChipReadsItsOwnPositionInAnyOrder) {
    struct Step {
        const char* image;
        std::vector<unsigned> paramsRead;  // chips whose parameters are read, in turn
        bool oneParamOfAnother;            // then one parameter of slave 1: the image holds no chip's
    };
    const Step steps[] = {
        {"the settings of one chip", {1}, false},
        {"the settings of the chip read last of all", {0, 1, 2}, false},
        {"no chip's settings after a count", {0}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.image);
        ASSERT_NO_FATAL_FAILURE(openOn(kDifferingChips));
        for (const unsigned slave : step.paramsRead) {
            ASSERT_NO_FATAL_FAILURE(readParamsOf(slave));
        }
        if (step.oneParamOfAnother) {
            ASSERT_EQ(library().address(h_, 1), 0);
            ASSERT_EQ(library().readParam(h_, GetParam().plainParam), 0) << library().lastError(h_);
        }
        for (const unsigned slave : {2u, 0u, 1u, 0u, 2u, 1u, 2u}) {
            expectOwnPosition(slave);
        }
        ASSERT_EQ(library().close(h_), 0);
        h_ = 0;
    }
}

TEST_P(GxLinePositions, AFailedReadLeavesTheNextReadOfAnotherChipToWork) {
    ASSERT_NO_FATAL_FAILURE(openOn(kDifferingChips));
    ASSERT_NO_FATAL_FAILURE(readParamsOf(1));
    expectOwnPosition(0);
    test_support::loseWritesFrom(adapter(), 0);
    std::array<std::uint32_t, 5> p{};
    EXPECT_NE(readPositionOf(0, p), 0);
    test_support::loseWritesFrom(adapter(), -1);
    for (const unsigned slave : {2u, 1u, 0u}) {
        expectOwnPosition(slave);
    }
}

// On a line of alike chips every chip's channel has the frame it had, so addressing another chip
// makes no new set-up of the master. Over the RU4Z and the VO5Z: the ZI3V's writes count status
// polls, which follow the host's clock.
class GxAlikeLine : public GxLinePositions {};

TEST_P(GxAlikeLine, SharesOneSetUp) {
    ASSERT_NO_FATAL_FAILURE(openOn({0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(readParamsOf(1));
    readWrites(1);
    const std::uint64_t again = readWrites(1);
    for (const unsigned slave : {0u, 2u, 1u}) {
        EXPECT_EQ(readWrites(slave), again) << "slave " << slave;
    }
}

std::string deskName(const testing::TestParamInfo<Desk>& info) {
    return std::string(info.param.library->name) + "_" + info.param.adapter->name;
}

std::vector<Desk> qz4Desks() {
    std::vector<Desk> desks;
    for (const Desk& desk : kDesks) {
        if (desk.adapter != &test_support::kZi3v) {
            desks.push_back(desk);
        }
    }
    return desks;
}

INSTANTIATE_TEST_SUITE_P(Desks, GxLinePositions, testing::ValuesIn(kDesks), deskName);
INSTANTIATE_TEST_SUITE_P(Desks, GxAlikeLine, testing::ValuesIn(qz4Desks()), deskName);

}  // namespace
