// The ways a host selects a BiSS adapter and fills the register image before its first position
// read, for the GX libraries' end-to-end tests: from no interface, after a deselection, after a
// re-selection, with the image loaded from a parameter file or set parameter by parameter (image
// only, so that no register access sets the link up first). Whatever the way, the first position
// read gives the chip's position.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/control_biss.h"
#include "sim/control_gx.h"
#include "support/library_calls.h"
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

/// One GX library (its calls, support/library_calls.h) over one simulated BiSS adapter, with the
/// parameters of its chip's frame: the multiturn bits and the data bits.
struct SequenceHost {
    const test_support::LibraryCalls& calls;
    const test_support::SimAdapter& adapter;
    unsigned multiturnBitsParam;
    unsigned dataBitsParam;

    /// The chip's frame into the image only: 12 multiturn bits, 40 data bits.
    int setFrameParams(int h) const {
        const int r = calls.setParam(h, multiturnBitsParam, 3, test_support::kImageOnly);
        return r != 0 ? r : calls.setParam(h, dataBitsParam, 39, test_support::kImageOnly);
    }
    /// The position read's multiturn and singleturn, each written only where the read writes it.
    int readPosition(int h, int* multiturn, int* singleturn) const {
        std::array<std::uint32_t, test_support::kMostPositionOutputs> outputs{};
        outputs[0] = static_cast<std::uint32_t>(*multiturn);
        outputs[1] = static_cast<std::uint32_t>(*singleturn);
        const int r = calls.readPosition(h, outputs.data());
        *multiturn = static_cast<int>(outputs[0]);
        *singleturn = static_cast<int>(outputs[1]);
        return r;
    }
};

inline int runStep(const SequenceHost& host, int h, HostStep step, const std::string& file) {
    switch (step) {
        case HostStep::kSelect:
            return host.calls.select(h, host.adapter);
        case HostStep::kDeselect:
            return host.calls.deselect(h);
        case HostStep::kUseRevision:
            return host.calls.useRevision(h);
        case HostStep::kLoadParams:
            return host.calls.loadParams(h, file.c_str());
        case HostStep::kSetParams:
            return host.setFrameParams(h);
    }
    return -1;
}

/// The host's adapter as powered up with one chip of its library at slave 0, at the position
/// above; a failure when the chip cannot be attached.
[[nodiscard]] inline testing::AssertionResult attachSequenceLine(const SequenceHost& host) {
    sim_biss_reset();
    sim_gx_reset();
    test_support::prepareForLoadedLibrary(host.adapter);
    const int chip = host.calls.attachChip(0);
    if (chip < 0) {
        return testing::AssertionFailure() << "no chip attached at slave 0";
    }
    sim_gx_set_position(chip, kSequenceSingleturn, kSequenceMultiturn);
    return testing::AssertionSuccess();
}

/// The parameter file is saved once from the chip, as a host keeps it; then each sequence runs on a
/// fresh line with a new handle.
inline void expectChipPositionAfterEverySequence(const SequenceHost& host, const std::string& file) {
    const test_support::LibraryCalls& calls = host.calls;
    ASSERT_TRUE(attachSequenceLine(host));
    int h = 0;
    ASSERT_EQ(calls.open(&h), 0);
    ASSERT_EQ(calls.select(h, host.adapter), 0);
    ASSERT_EQ(calls.useRevision(h), 0);
    ASSERT_EQ(calls.readParams(h), 0);
    ASSERT_EQ(calls.saveParams(h, file.c_str()), 0);
    ASSERT_EQ(calls.close(h), 0);

    for (const SelectionSequence& sequence : selectionSequences()) {
        SCOPED_TRACE(sequence.name);
        ASSERT_TRUE(attachSequenceLine(host));
        ASSERT_EQ(calls.open(&h), 0);
        for (const HostStep step : sequence.steps) {
            EXPECT_EQ(runStep(host, h, step, file), 0) << static_cast<int>(step);
        }
        int multiturn = -1;
        int singleturn = -1;
        EXPECT_EQ(host.readPosition(h, &multiturn, &singleturn), 0);
        EXPECT_EQ(multiturn, kSequenceMultiturn);
        EXPECT_EQ(singleturn, kSequenceSingleturn);
        EXPECT_EQ(calls.close(h), 0);
    }
}

}  // namespace test_gx
