// The ways a host selects a BiSS adapter and fills the register image before its first position
// read, for the GX libraries' end-to-end tests: from no interface, after a deselection, after a
// re-selection, with the image loaded from a parameter file or set parameter by parameter (image
// only, so that no register access sets the link up first). Whatever the way, the first position
// read gives the chip's position.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace test_gx
