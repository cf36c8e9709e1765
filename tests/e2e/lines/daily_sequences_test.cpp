// The daily sequences of the six chip libraries (daily_sequences.h) pinned where their traffic is
// the same in every run: over the RU4Z, the VO5Z, the GX HID adapter and NL's SPI cable, each step
// gives the code, the USB traffic and the digests of what it gave and of the chips, the image and
// the file it left that tests/data/lines/daily_sequences.txt holds. So a change of the traffic or of
// the result of a call that goes right fails here, by the step that changed. (Over the ZI3V the
// status polls of a wait follow the host's clock: scripts/compare-daily compares those runs.)
//
// The expected file is the output of `daily_sequences --pinned` (in the build's
// tests/e2e/lines/); a change made on purpose writes it anew, and its commit says why each step
// changed.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "daily_sequences.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace test_daily {

void PrintTo(const Run& run, std::ostream* out) {
    *out << runName(run);
}

}  // namespace test_daily

namespace {

using test_daily::Run;
using test_daily::StepLine;

/// The expected lines of every run, by the run's name.
const std::map<std::string, std::vector<StepLine>>& expected() {
    static const auto* lines = [] {
        auto* byRun = new std::map<std::string, std::vector<StepLine>>();
        std::istringstream in(test_support::readFile(test_support::treePath(DAILY_SEQUENCES_EXPECTED)));
        std::string text;
        while (std::getline(in, text)) {
            if (const auto line = StepLine::parse(text)) {
                (*byRun)[line->library + "_" + line->desk + "_" + std::to_string(line->chips)].push_back(
                    *line);
            }
        }
        return byRun;
    }();
    return *lines;
}

/// What differs between a step as run and as expected; empty when nothing does.
std::string differences(const StepLine& got, const StepLine& want) {
    std::ostringstream out;
    const auto compare = [&](const char* what, const auto& g, const auto& w) {
        if (g != w) {
            out << "\n    " << what << " " << g << ", expected " << w;
        }
    };
    compare("code", got.code, want.code);
    compare("USB writes", got.traffic.writes, want.traffic.writes);
    compare("reads", got.traffic.reads, want.traffic.reads);
    compare("round trips", got.traffic.roundTrips, want.traffic.roundTrips);
    compare("requests", got.traffic.requests, want.traffic.requests);
    compare("bytes out", got.traffic.bytesOut, want.traffic.bytesOut);
    compare("bytes in", got.traffic.bytesIn, want.traffic.bytesIn);
    compare("what it gave (digest)", got.gave, want.gave);
    compare("chip registers (digest)", got.chipState, want.chipState);
    compare("image (digest)", got.image, want.image);
    compare("file (digest)", got.file, want.file);
    return out.str();
}

class DailySequence : public testing::TestWithParam<Run> {};

// Every step of the run as the expected file holds it: the same steps in the same order, each with
// its code, traffic and digests. A failure names each step that changed and what changed in it.
TEST_P(DailySequence, GivesTheExpectedCodesTrafficAndState) {
    const std::string name = test_daily::runName(GetParam());
    const auto found = expected().find(name);
    ASSERT_NE(found, expected().end())
        << "no expected lines of " << name << " in " << DAILY_SEQUENCES_EXPECTED;
    const std::vector<StepLine>& want = found->second;
    const std::vector<StepLine> got = test_daily::runDaily(GetParam());
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i].key() != want[i].key()) {
            ADD_FAILURE() << "step " << got[i].key() << ", expected " << want[i].key();
            break;  // the steps after it do not line up
        }
        if (const std::string changed = differences(got[i], want[i]); !changed.empty()) {
            ADD_FAILURE() << "step " << got[i].key() << " changed:" << changed
                          << "\n  now:      " << got[i].text() << "\n  expected: " << want[i].text();
        }
    }
    EXPECT_EQ(got.size(), want.size()) << "steps of " << name;
}

std::vector<Run> pinnedRuns() {
    std::vector<Run> pinned;
    for (const Run& run : test_daily::runs()) {
        if (test_daily::exact(*run.desk)) {
            pinned.push_back(run);
        }
    }
    return pinned;
}

INSTANTIATE_TEST_SUITE_P(Lines, DailySequence, testing::ValuesIn(pinnedRuns()),
                         [](const testing::TestParamInfo<Run>& info) {
                             return test_daily::runName(info.param);
                         });

}  // namespace
