// The procedures that change a host's settings for their own work and give them back, in all six
// chip libraries on the BiSS adapters each drives (chip_flows.h), on a line of three chips with the
// middle one addressed: each run once with none of its USB writes lost, then again from the same
// start with one write lost (every one in turn, or a sample of them where there are many), and then
// once more with none lost, as a host retries after a failure. After the retry every register of
// every chip, the library's register image and the link (the position a read gives among it) are as
// after the one run without a loss: nothing of the host's settings is lost to the failure, and
// nothing the procedure changes is changed twice.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "chip_flows.h"
#include "support/line_chip.h"
#include "support/lost_usb_transfer.h"
#include "sim/control.h"
#include "support/sim_adapters.h"

namespace {

using test_flows::Flow;
using test_flows::FlowLibrary;
using test_flows::State;
using test_support::LineChip;
using test_support::LineHandle;
using test_support::SimAdapter;

// ---- The table ------------------------------------------------------------------------------------

struct Row {
    const FlowLibrary* library;
    const Flow* flow;
    const SimAdapter* adapter;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.library->chip->name() << " " << row.flow->name << " on the " << row.adapter->name;
}

class FlowRetry : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override {
        test_flows::releaseFlowObjects();
        sim_biss_reset();
    }

    const LineChip& chip() const { return *GetParam().library->chip; }
    State state(int h) const { return GetParam().library->state(h, *GetParam().adapter); }
};

// The run without a loss gives the state to come back to. Then, from the start again each time,
// one write of the run lost, and the run again: the state after it is that state.
TEST_P(FlowRetry, ARetryAfterALostWriteEndsAsOneRunDoes) {
    const Row& row = GetParam();
    const SimAdapter& adapter = *row.adapter;
    ASSERT_TRUE(test_flows::powerUpFlowLine(*row.library, adapter));
    LineHandle handle(chip());
    ASSERT_TRUE(handle.opened);
    const int h = handle.h;
    ASSERT_TRUE(test_flows::learnFlowLine(*row.library, *row.flow, adapter, h));
    state(h);  // the position read before each run

    adapter.clearCounters();
    const int code = row.flow->run(h);
    ASSERT_EQ(code, 0) << chip().calls.lastError(h);
    const auto writes = static_cast<int>(adapter.traffic().writes);
    ASSERT_GT(writes, 0);
    const State once = state(h);

    int codes = 0;
    for (const int lost : test_flows::lostTransfers(writes, test_flows::sampleOf(adapter))) {
        SCOPED_TRACE(testing::Message() << "write " << lost << " of " << writes << " lost");
        if (row.flow->restart != nullptr) {
            ASSERT_EQ(row.flow->restart(h), 0) << chip().calls.lastError(h);
            state(h);
        }
        test_support::loseWrite(adapter, lost);
        const int failed = row.flow->run(h);
        test_support::loseWrite(adapter, -1);
        // A host retries a run that failed; one that gave its code despite the loss is not run
        // again.
        if (failed != 0) {
            ++codes;
            EXPECT_EQ(row.flow->run(h), code)
                << "the retry after " << failed << ": " << chip().calls.lastError(h);
        } else {
            EXPECT_EQ(failed, code);
        }
        EXPECT_TRUE(test_flows::sameState(state(h), once));
        if (HasFailure()) {
            break;  // one lost write is enough to show a fault
        }
    }
    EXPECT_GT(codes, 0) << "no lost write gave a code";
}

std::vector<Row> rows() {
    std::vector<Row> rows;
    for (const FlowLibrary* library : test_flows::kFlowLibraries) {
        for (const Flow& flow : library->flows) {
            for (const SimAdapter& adapter : test_support::kSimAdapters) {
                if (library->runs(flow, adapter)) {
                    rows.push_back({library, &flow, &adapter});
                }
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Lines, FlowRetry, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.library->chip->name()) + "_" +
                                    info.param.flow->name + "_" + info.param.adapter->name;
                         });

}  // namespace
