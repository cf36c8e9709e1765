// The ways a host selects a BiSS adapter and fills the register image before its first position
// read, for the GX libraries' end-to-end tests: from no interface, after a deselection, after a
// re-selection, with the image loaded from a parameter file or set parameter by parameter (image
// only, so that no register access sets the link up first). Whatever the way, the first position
// read gives the chip's position.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/control_biss.h"
#include "sim/control_gx.h"
#include "support/sim_adapters.h"

namespace test_gx {

enum class HostStep { kSelect, kDeselect, kUseRevision, kLoadParams, kSetParams };

struct SelectionSequence {
    const char* name;
    std::vector<HostStep> steps;
};

inline std::vector<SelectionSequence> selectionSequences() {
    using enum HostStep;
    return {
        {"from none, parameter file", {kSelect, kUseRevision, kLoadParams}},
        {"from none, parameter by parameter", {kSelect, kUseRevision, kSetParams}},
        {"image before the selection", {kUseRevision, kLoadParams, kSelect}},
        {"after a deselection, parameter file", {kSelect, kDeselect, kSelect, kUseRevision, kLoadParams}},
        {"after a deselection, parameter by parameter",
         {kSelect, kDeselect, kSelect, kUseRevision, kSetParams}},
        {"re-selection, parameter file", {kSelect, kSelect, kUseRevision, kLoadParams}},
        {"re-selection, parameter by parameter", {kSelect, kUseRevision, kSetParams, kSelect}},
    };
}

/// The position of the chip: 26 singleturn and 12 multiturn bits, no bit of them 0.
inline constexpr int kSequenceSingleturn = 0x2345678;
inline constexpr int kSequenceMultiturn = 0xABC;

/// `Host` drives one GX library over one simulated BiSS adapter, every call giving the library's
/// result code:
///   int open(int* h);  int close(int h);
///   int select(int h);  int deselect(int h);  int useRevision(int h);
///   int setFrameParams(int h);  the chip's frame parameters, into the image only
///   int readParams(int h);  int saveParams(int h, const std::string& file);
///   int loadParams(int h, const std::string& file);
///   int readPosition(int h, int* multiturn, int* singleturn);
template <class Host>
int runStep(Host& host, int h, HostStep step, const std::string& file) {
    switch (step) {
        case HostStep::kSelect:
            return host.select(h);
        case HostStep::kDeselect:
            return host.deselect(h);
        case HostStep::kUseRevision:
            return host.useRevision(h);
        case HostStep::kLoadParams:
            return host.loadParams(h, file);
        case HostStep::kSetParams:
            return host.setFrameParams(h);
    }
    return -1;
}

/// `adapter` as powered up with one chip at slave 0, attached by `attach` (sim_gx29_attach_biss
/// or sim_gx39_attach_biss), at the position above; a failure when the chip cannot be attached.
[[nodiscard]] inline testing::AssertionResult attachSequenceLine(const test_support::SimAdapter& adapter,
                                                                 int (*attach)(unsigned)) {
    sim_biss_reset();
    sim_gx_reset();
    test_support::prepareForLoadedLibrary(adapter);
    const int chip = attach(0);
    if (chip < 0) {
        return testing::AssertionFailure() << "no chip attached at slave 0";
    }
    sim_gx_set_position(chip, kSequenceSingleturn, kSequenceMultiturn);
    return testing::AssertionSuccess();
}

/// The parameter file is saved once from the chip, as a host keeps it; then each sequence runs on a
/// fresh line with a new handle.
template <class Host>
void expectChipPositionAfterEverySequence(Host& host, const test_support::SimAdapter& adapter,
                                          int (*attach)(unsigned), const std::string& file) {
    ASSERT_TRUE(attachSequenceLine(adapter, attach));
    int h = 0;
    ASSERT_EQ(host.open(&h), 0);
    ASSERT_EQ(host.select(h), 0);
    ASSERT_EQ(host.useRevision(h), 0);
    ASSERT_EQ(host.readParams(h), 0);
    ASSERT_EQ(host.saveParams(h, file), 0);
    ASSERT_EQ(host.close(h), 0);

    for (const SelectionSequence& sequence : selectionSequences()) {
        SCOPED_TRACE(sequence.name);
        ASSERT_TRUE(attachSequenceLine(adapter, attach));
        ASSERT_EQ(host.open(&h), 0);
        for (const HostStep step : sequence.steps) {
            EXPECT_EQ(runStep(host, h, step, file), 0) << static_cast<int>(step);
        }
        int multiturn = -1;
        int singleturn = -1;
        EXPECT_EQ(host.readPosition(h, &multiturn, &singleturn), 0);
        EXPECT_EQ(multiturn, kSequenceMultiturn);
        EXPECT_EQ(singleturn, kSequenceSingleturn);
        EXPECT_EQ(host.close(h), 0);
    }
}

/// Makes write `index` (from 0, counted from now) of the adapter fail and move nothing: an FT_Write
/// of the ZI3V's bridge, an OUT transfer of the RU4Z or VO5Z. `index` -1 lets every write pass.
inline void loseWrite(const test_support::SimAdapter& adapter, int index) {
    constexpr std::uint32_t kFtIoError = 4;
    constexpr int kLibusbIo = -1;
    if (adapter.prepare == test_support::kZi3v.prepare) {
        sim_ftdi_fail_call("FT_Write", index < 0 ? 0 : static_cast<unsigned>(index), index < 0 ? 0 : 1,
                           kFtIoError);
        return;
    }
    std::vector<int> codes(index < 0 ? 0 : static_cast<std::size_t>(index) + 1, 0);
    if (!codes.empty()) {
        codes.back() = kLibusbIo;
    }
    sim_usb_out_sequence(test_support::sim_adapters::usbAdapter, codes.data(), codes.size());
}

/// The first position read after a selection, with each of its USB writes lost in turn (counted on
/// a clean run first): the read gives the chip's position with 0, or a failure with the outputs as
/// they were; the read after it gives the position.
template <class Host>
void expectFirstReadWithALostWrite(Host& host, const test_support::SimAdapter& adapter,
                                   int (*attach)(unsigned)) {
    constexpr int kUntouched = -7;
    int h = 0;
    // Opens a handle on a fresh line, selects the adapter and describes the chip's frame in the
    // image alone, so that the first read makes the position set-up.
    auto prepare = [&]() -> testing::AssertionResult {
        if (auto attached = attachSequenceLine(adapter, attach); !attached) {
            return attached;
        }
        if (adapter.prepare == test_support::kZi3v.prepare) {
            // A QZ3 of version 0x84 has no memory banks for the set-up to clear: some forty writes
            // where the QZ3Z takes some six hundred.
            adapter.setIdentity(0x84, 0);
        }
        for (const int r : {host.open(&h), host.select(h), host.useRevision(h), host.setFrameParams(h)}) {
            if (r != 0) {
                return testing::AssertionFailure() << "preparing the handle: " << r;
            }
        }
        return testing::AssertionSuccess();
    };
    ASSERT_TRUE(prepare());
    adapter.clearCounters();
    int multiturn = kUntouched;
    int singleturn = kUntouched;
    ASSERT_EQ(host.readPosition(h, &multiturn, &singleturn), 0);
    ASSERT_EQ(multiturn, kSequenceMultiturn);
    ASSERT_EQ(singleturn, kSequenceSingleturn);
    const auto writes = static_cast<int>(adapter.traffic().writes);
    ASSERT_GT(writes, 0);
    ASSERT_EQ(host.close(h), 0);

    for (int lost = 0; lost < writes; ++lost) {
        SCOPED_TRACE(testing::Message() << "write " << lost << " of " << writes << " lost");
        ASSERT_TRUE(prepare());
        loseWrite(adapter, lost);
        multiturn = singleturn = kUntouched;
        const int result = host.readPosition(h, &multiturn, &singleturn);
        loseWrite(adapter, -1);
        if (result == 0) {
            EXPECT_EQ(multiturn, kSequenceMultiturn);
            EXPECT_EQ(singleturn, kSequenceSingleturn);
        } else {
            EXPECT_EQ(multiturn, kUntouched) << result;
            EXPECT_EQ(singleturn, kUntouched) << result;
        }
        multiturn = singleturn = kUntouched;
        EXPECT_EQ(host.readPosition(h, &multiturn, &singleturn), 0) << "the read after it";
        EXPECT_EQ(multiturn, kSequenceMultiturn);
        EXPECT_EQ(singleturn, kSequenceSingleturn);
        EXPECT_EQ(host.close(h), 0);
    }
}

}  // namespace test_gx
