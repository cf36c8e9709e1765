// Position reads of each chip of a GX line whose chips differ in every setting that shapes a frame
// (test_gx::kLineChips: data length, CRC and 6-bit field, multiturn width, resolution, direction),
// GX29 and GX39 over the BiSS adapters: every read gives the position of the chip addressed as that
// chip sends it, in any order of addressing, whether the image holds the settings of one chip, of
// the chip read last of all, or of none; after a frame or resolution written into one chip, with
// no count between; after a value set in the image alone or another chip's file loaded. After a
// move to another adapter's line of other chips none is read on the frames of the line left behind.
// A read that failed leaves the next one of another chip to work. On a line of alike chips
// addressing another chip costs its read nothing more than a read of the same chip again, once the
// library has read the resolution of a chip that only the count told it of, and the read after one
// that failed sets the master up again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/gx_family/gx_chip_line.h"
#include "sim/control.h"
#include "sim/control_gx.h"
#include "support/library_calls_gx29.h"
#include "support/library_calls_gx39.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using test_support::LibraryCalls;
using test_support::SimAdapter;

constexpr unsigned kChips = 3;
/// Each chip's multiturn count, by slave id: wider than its kind's field (12, 8 and 16 bits), so
/// that a field read narrower than the chip sends it shows, and a field widened in the chip sends
/// more of it.
constexpr int kMultiturn[kChips] = {0xA10, 0xB1, 0xDC212};

struct Desk {
    const LibraryCalls* library;
    const SimAdapter* adapter;
    /// A parameter of word 0x0016, which holds no part of a frame.
    std::uint32_t plainParam;
    /// The library's parameters of the data length − 1, the 16-bit CRC (none in GX39: word 0x001A
    /// bit 4), the multiturn width in nibbles and the steps per revolution.
    std::uint32_t dataLength, crc16, multiturn, steps;
    /// The other adapter a handle moves from onto this desk's.
    const SimAdapter* other;
};

std::ostream& operator<<(std::ostream& os, const Desk& d) {
    return os << d.library->name << " on the " << d.adapter->name;
}

constexpr std::uint32_t kNoParam = 0xFFFF;

const Desk kDesks[] = {
    {&test_support::kGx29Calls, &test_support::kZi3v, 33, 46, 41, 34, 43, &test_support::kRu4z},
    {&test_support::kGx29Calls, &test_support::kRu4z, 33, 46, 41, 34, 43, &test_support::kVo5z},
    {&test_support::kGx29Calls, &test_support::kVo5z, 33, 46, 41, 34, 43, &test_support::kRu4z},
    {&test_support::kGx39Calls, &test_support::kRu4z, 12, 21, kNoParam, 13, 18, &test_support::kVo5z},
    {&test_support::kGx39Calls, &test_support::kVo5z, 12, 21, kNoParam, 13, 18, &test_support::kRu4z}};

/// A stand of a GX line on one desk: the chips, a handle on them and what a host does with it.
class GxLineStand : public testing::Test {
protected:
    virtual const Desk& desk() const = 0;

    void TearDown() override {
        if (h_ != 0) {
            library().close(h_);
        }
        test_support::loseWritesFrom(adapter(), -1);
        sim_biss_reset();
        sim_gx_reset();
    }

    const LibraryCalls& library() const { return *desk().library; }
    const SimAdapter& adapter() const { return *desk().adapter; }

    /// A fresh bus with the chips of ids 0..2, each of the kind `kinds[id]` at a position of its id
    /// (`turns` its multiturn counts).
    void attachLine(const std::array<unsigned, kChips>& kinds, const int (&turns)[kChips] = kMultiturn) {
        sim_biss_reset();
        sim_gx_reset();
        for (unsigned id = 0; id < kChips; ++id) {
            const int n = test_gx::attachChip(library().attachChip, id, kinds[id]);
            ASSERT_GE(n, 0);
            test_gx::sendPosition(n, kinds[id], static_cast<std::uint32_t>(test_gx::lineSingleturn(id)),
                                  static_cast<std::uint32_t>(turns[id]));
            chips_[id] = n;
        }
    }

    /// The line of chips of ids 0..2, each of the kind `kinds[id]`, a handle on it with the
    /// revision in use, nothing counted yet.
    void openOn(const std::array<unsigned, kChips>& kinds) {
        test_support::prepareForLoadedLibrary(adapter());
        ASSERT_NO_FATAL_FAILURE(attachLine(kinds));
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

    /// The chip at `slave` reads its own position, as it sends it now.
    void expectOwnPosition(unsigned slave) {
        SCOPED_TRACE(testing::Message() << "slave " << slave);
        const test_gx::Sent sent = test_gx::sentBy(chips_[slave], slave);
        std::array<std::uint32_t, 5> p{};
        ASSERT_EQ(readPositionOf(slave, p), 0) << library().lastError(h_);
        EXPECT_EQ(static_cast<int>(p[0]), sent.multiturn);
        EXPECT_EQ(static_cast<int>(p[1]), sent.singleturn);
        EXPECT_EQ(static_cast<int>(p[4]), sent.field6);
    }
    void expectEveryChipsOwnPosition() {
        for (const unsigned slave : {2u, 0u, 1u, 0u, 2u, 1u, 2u}) {
            expectOwnPosition(slave);
        }
    }

    /// Writes of the adapter that a position read of the chip at `slave` makes.
    std::uint64_t readWrites(unsigned slave) {
        adapter().clearCounters();
        std::array<std::uint32_t, 5> p{};
        EXPECT_EQ(readPositionOf(slave, p), 0) << library().lastError(h_);
        return adapter().traffic().writes;
    }

    bool gx39() const { return &library() == &test_support::kGx39Calls; }

    int h_ = 0;
    /// The simulator's numbers of the chips, by slave id.
    std::array<int, kChips> chips_{};
};

class GxLinePositions : public GxLineStand, public testing::WithParamInterface<Desk> {
protected:
    const Desk& desk() const override { return GetParam(); }
};

/// Chips of their ids' kinds: each frame and resolution differs from the others'.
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
            ASSERT_EQ(library().readParam(h_, desk().plainParam), 0) << library().lastError(h_);
        }
        expectEveryChipsOwnPosition();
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

// A value set in the image alone (not written into the chip), or another chip's parameter file
// loaded, changes how no chip is decoded: every chip reads its own position still.
TEST_P(GxLinePositions, AValueInTheImageAloneDecodesNoChip) {
    struct Set {
        const char* what;
        std::uint32_t param;  // kNoParam: the word below
        std::uint32_t word;
        std::uint64_t value;
    };
    const Set sets[] = {
        {"data length", desk().dataLength, 0, 45},
        {"16-bit CRC", gx39() ? kNoParam : desk().crc16, 0x001A, gx39() ? 0x0010u : 1u},
        {"multiturn width", desk().multiturn, 0, 1},
        {"resolution", desk().steps, 0, 1u << 14},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.what);
        ASSERT_NO_FATAL_FAILURE(openOn(kDifferingChips));
        ASSERT_NO_FATAL_FAILURE(readParamsOf(1));
        ASSERT_EQ(set.param == kNoParam
                      ? library().setRegister(h_, set.word, static_cast<std::uint32_t>(set.value),
                                              test_support::kImageOnly)
                      : library().setParam(h_, set.param, set.value, test_support::kImageOnly),
                  0);
        expectEveryChipsOwnPosition();
        ASSERT_EQ(library().close(h_), 0);
        h_ = 0;
    }
    SCOPED_TRACE("the parameter file of another chip loaded");
    test_support::TempFolder dir;
    const std::string file = dir.file("chip2.hex");
    ASSERT_NO_FATAL_FAILURE(openOn(kDifferingChips));
    ASSERT_NO_FATAL_FAILURE(readParamsOf(2));
    ASSERT_EQ(library().saveParams(h_, file.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(readParamsOf(1));
    ASSERT_EQ(library().loadParams(h_, file.c_str()), 0) << library().lastError(h_);
    expectEveryChipsOwnPosition();
}

// A handle moves to another adapter whose line holds other chips (the simulated adapters reach one
// bus: its chips are changed for the move). Nothing the library learnt of the line it left decodes
// a chip of the new one: before a count every read gives 13 with nothing sent; after the count
// every chip reads its own position.
TEST_P(GxLinePositions, AfterAMoveToALineOfOtherChipsNoneIsReadOnTheFramesLeftBehind) {
    const SimAdapter& other = *desk().other;
    if (&other == &test_support::kZi3v || &adapter() == &test_support::kZi3v) {
        test_support::prepareForLoadedLibrary(other);
        test_support::prepareForLoadedLibrary(adapter());
    } else {
        test_support::prepareForLoadedLibrary(other);
        if (&adapter() == &test_support::kRu4z) {
            test_support::sim_adapters::addRu4z();
        } else {
            test_support::sim_adapters::addVo5z();
        }
    }
    ASSERT_NO_FATAL_FAILURE(attachLine(kDifferingChips));
    ASSERT_EQ(library().open(&h_), 0);
    ASSERT_EQ(library().select(h_, other), 0) << library().lastError(h_);
    ASSERT_EQ(library().useRevision(h_), 0) << library().lastError(h_);
    ASSERT_NO_FATAL_FAILURE(readParamsOf(1));
    expectEveryChipsOwnPosition();

    // The line of the other adapter: every chip of another kind, at other positions.
    constexpr int kOtherTurns[kChips] = {0x5A1, 0x5A, 0x77A5};
    ASSERT_NO_FATAL_FAILURE(attachLine({2, 0, 1}, kOtherTurns));
    ASSERT_EQ(library().select(h_, adapter()), 0) << library().lastError(h_);
    for (const unsigned slave : {0u, 1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "slave " << slave << " before a count");
        ASSERT_EQ(library().address(h_, slave), 0);
        adapter().clearCounters();
        std::array<std::uint32_t, 5> p{};
        p.fill(0xFFFFFFFFu);
        EXPECT_EQ(library().readPosition(h_, p.data()), 13);
        EXPECT_EQ(adapter().traffic().writes, 0u);
        EXPECT_EQ(p, (std::array<std::uint32_t, 5>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                   0xFFFFFFFFu}));
    }
    ASSERT_NO_FATAL_FAILURE(readParamsOf(2));
    expectEveryChipsOwnPosition();
}

// A frame or resolution written into one chip of the line is that chip's at once: with no count
// between, every chip then reads its own position, the written chip included, whichever chip's
// settings the image holds.
struct FrameWrite {
    const char* name;
    unsigned chip;       // the chip written
    unsigned imageOf;    // the chip whose parameters were read last
    std::uint32_t word;  // a word write of this word (0: a parameter write, below)
    std::uint32_t Desk::*param;
    std::uint32_t value;
    /// A chip whose parameters were read before those of `imageOf`, or -1: the library then knows
    /// all its frame words, none from the count alone.
    int readBefore = -1;
};

std::ostream& operator<<(std::ostream& os, const FrameWrite& w) {
    return os << w.name;
}

// Chip 0 sends 12 multiturn bits in 40 data bits, 26 singleturn bits, the 6-bit CRC; chip 1 8
// multiturn bits counted backwards in 41 data bits, 25 singleturn bits, the 16-bit CRC; chip 2 16
// multiturn bits in 43 data bits (4 above its multiturn field), 21 singleturn bits, the 6-bit CRC.
const FrameWrite kFrameWrites[] = {
    // 40 → 44 data bits: every other chip's channel moves.
    {"DataLengthParamIntoTheImagesChip", 0, 0, 0, &Desk::dataLength, 43},
    {"DataLengthWordIntoAnotherChip", 2, 0, 0x0028, nullptr, 44},
    // The 16-bit CRC and its 6-bit field off: 10 bits fewer sent.
    {"CrcParamIntoAnotherChip", 1, 2, 0, &Desk::crc16, 0},
    // The 16-bit CRC and its 6-bit field on: the multiturn field cut to the 6 bits left of it.
    {"CrcWordIntoTheImagesChip", 0, 0, 0x001A, nullptr, 0x0010},
    // 16 → 20 multiturn bits in the 4 data bits above the field.
    {"MultiturnParamIntoTheImagesChip", 2, 2, 0, &Desk::multiturn, 5},
    // The written chip's multiturn width known from its parameters, not filled up from its data.
    {"MultiturnWordIntoAnotherChip", 2, 1, 0x0018, nullptr, 5, 2},
    // 2^24 steps: 24 singleturn bits instead of 25.
    {"ResolutionParamIntoAnotherChip", 1, 0, 0, &Desk::steps, 1u << 24},
    // 0x3E8480 steps: 22 singleturn bits instead of 21.
    {"ResolutionWordIntoTheImagesChip", 2, 2, 0x001E, nullptr, 0x003E},
};

using FrameWriteRow = std::tuple<Desk, FrameWrite>;

class GxFrameWritten : public GxLineStand, public testing::WithParamInterface<FrameWriteRow> {
protected:
    const Desk& desk() const override { return std::get<0>(GetParam()); }
    const FrameWrite& write() const { return std::get<1>(GetParam()); }
};

TEST_P(GxFrameWritten, IsThatChipsAtOnce) {
    const FrameWrite& w = write();
    ASSERT_NO_FATAL_FAILURE(openOn(kDifferingChips));
    if (w.readBefore >= 0) {
        ASSERT_NO_FATAL_FAILURE(readParamsOf(static_cast<unsigned>(w.readBefore)));
    }
    ASSERT_NO_FATAL_FAILURE(readParamsOf(w.imageOf));
    // The master holds a set-up of every chip's frame.
    expectEveryChipsOwnPosition();
    ASSERT_EQ(library().address(h_, w.chip), 0);
    // GX39 has no parameter of the 16-bit CRC: its bit of word 0x001A, the rest as the chip has it.
    const std::uint32_t param = w.param == nullptr ? kNoParam : desk().*w.param;
    if (w.param != nullptr && param != kNoParam) {
        ASSERT_EQ(library().setParam(h_, param, w.value, test_support::kToTheChip), 0)
            << library().lastError(h_);
    } else {
        const std::uint32_t word = w.param != nullptr ? 0x001A : w.word;
        ASSERT_EQ(library().setRegister(h_, word, w.value, test_support::kToTheChip), 0)
            << library().lastError(h_);
    }
    if (w.word != 0) {
        std::uint16_t taken = 0;
        sim_gx_get_word(chips_[w.chip], static_cast<std::uint16_t>(w.word), &taken);
        ASSERT_EQ(taken, w.value) << "the chip did not take the word";
    }
    expectEveryChipsOwnPosition();
}

std::string writeName(const testing::TestParamInfo<FrameWriteRow>& info) {
    const Desk& desk = std::get<0>(info.param);
    return std::string(desk.library->name) + "_" + desk.adapter->name + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Lines, GxFrameWritten,
                         testing::Combine(testing::ValuesIn(kDesks), testing::ValuesIn(kFrameWrites)),
                         writeName);

std::string deskName(const testing::TestParamInfo<Desk>& info) {
    return std::string(info.param.library->name) + "_" + info.param.adapter->name;
}

// The writes of position reads on a line of alike chips, over the RU4Z and the VO5Z (the ZI3V's
// writes count status polls, which follow the host's clock). Every chip's channel has the frame it
// had, so addressing another chip makes no new set-up of the master.
class GxAlikeLine : public GxLinePositions {};

TEST_P(GxAlikeLine, SharesOneSetUp) {
    ASSERT_NO_FATAL_FAILURE(openOn({0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(readParamsOf(1));
    readWrites(1);
    const std::uint64_t again = readWrites(1);
    // The count alone told the library nothing of the other chips' resolutions: the first read of
    // each reads it from that chip, once.
    for (const unsigned slave : {0u, 2u}) {
        EXPECT_GT(readWrites(slave), again) << "slave " << slave;
    }
    for (const unsigned slave : {0u, 2u, 1u}) {
        EXPECT_EQ(readWrites(slave), again) << "slave " << slave;
    }
}

// After the parameters of every chip were read in turn (a count each time), no chip's first read
// reads anything more: each read costs what a read of the same chip again costs.
TEST_P(GxAlikeLine, AfterEveryChipsParametersReadsAddNothing) {
    ASSERT_NO_FATAL_FAILURE(openOn({0, 0, 0}));
    for (const unsigned slave : {0u, 1u, 2u}) {
        ASSERT_NO_FATAL_FAILURE(readParamsOf(slave));
    }
    readWrites(2);
    const std::uint64_t again = readWrites(2);
    for (const unsigned slave : {0u, 1u, 2u, 0u}) {
        EXPECT_EQ(readWrites(slave), again) << "slave " << slave;
    }
}

// A read that failed leaves no set-up known to be held: the next read sets the master up again,
// and the one after it reads on that set-up.
TEST_P(GxAlikeLine, AFailedReadLeavesTheSetUpToBeMadeAgain) {
    ASSERT_NO_FATAL_FAILURE(openOn({0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(readParamsOf(1));
    readWrites(1);
    const std::uint64_t again = readWrites(1);
    test_support::loseWritesFrom(adapter(), 0);
    std::array<std::uint32_t, 5> p{};
    EXPECT_NE(readPositionOf(1, p), 0);
    test_support::loseWritesFrom(adapter(), -1);
    EXPECT_GT(readWrites(1), again);
    EXPECT_EQ(readWrites(1), again);
}

// A data length written into one chip whose answer is lost, each answer of the write in turn
// (over the RU4Z and VO5Z, where every transfer has its answer): the word may have landed, in part
// (the chip takes the window's bytes one at a time) or not at all, whatever the code said. The next
// reads read it again, and every chip reads its own position.
class GxAnswersLost : public GxLinePositions {};

TEST_P(GxAnswersLost, AFrameWriteWithoutAGoodAnswerIsReadAgain) {
    const auto stand = [&] {
        openOn(kDifferingChips);
        readParamsOf(0);
        expectEveryChipsOwnPosition();
        ASSERT_EQ(library().address(h_, 2), 0);
    };
    constexpr std::uint32_t kWord = 0x0028;
    constexpr std::uint32_t kLonger = 44;  // 43 -> 45 data bits
    ASSERT_NO_FATAL_FAILURE(stand());
    adapter().clearCounters();
    ASSERT_EQ(library().setRegister(h_, kWord, kLonger, test_support::kToTheChip), 0);
    const auto answers = static_cast<int>(adapter().traffic().writes);
    ASSERT_GT(answers, 0);
    ASSERT_EQ(library().close(h_), 0);
    h_ = 0;
    for (int lost = 0; lost < answers; ++lost) {
        SCOPED_TRACE(testing::Message() << "answer " << lost << " of " << answers << " lost");
        ASSERT_NO_FATAL_FAILURE(stand());
        test_support::loseTransfer(adapter(), test_support::UsbDirection::kRead, lost);
        library().setRegister(h_, kWord, kLonger, test_support::kToTheChip);
        test_support::loseTransfer(adapter(), test_support::UsbDirection::kRead, -1);
        expectEveryChipsOwnPosition();
        ASSERT_EQ(library().close(h_), 0);
        h_ = 0;
    }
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
INSTANTIATE_TEST_SUITE_P(Desks, GxAnswersLost, testing::ValuesIn(qz4Desks()), deskName);

}  // namespace
