// The judgement of one probe of a slave position, over scripted statuses: what each status of the
// probe, of the restart and of the probe asked again decides, and what it sends.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "library/common/line_count.h"

namespace {

using chip_library::Probed;

/// A probe's statuses in turn, the restart's status, and what the judgement gives and sends.
struct Case {
    const char* name;
    std::vector<int> probes;
    int restart;
    Probed probed;
    int status;
    std::size_t probesMade;
    int restartsMade;
};

TEST(LineCount, EachStatusOfTheProbeDecidesWhatIsSentAndFound) {
    const Case cases[] = {
        {"answered at once", {0}, 0, Probed::answered, 0, 1, 0},
        {"no register bytes: no good answer, the line ends, nothing more sent",
         {24},
         0,
         Probed::missing,
         0,
         1,
         0},
        {"the access rejected: no good answer", {14}, 0, Probed::missing, 0, 1, 0},
        {"refused by the BiSS layer before sending", {5}, 0, Probed::linkFailed, 5, 1, 0},
        {"a USB transfer lost, answered when asked again", {8, 0}, 0, Probed::answered, 0, 2, 1},
        {"a USB transfer lost, then no good answer", {8, 24}, 0, Probed::missing, 0, 2, 1},
        {"a USB transfer lost twice", {8, 8}, 0, Probed::linkFailed, 8, 2, 1},
        {"an adapter's time-out, then a lost transfer", {15, 8}, 0, Probed::linkFailed, 8, 2, 1},
        {"a master that did not answer, then a time-out", {12, 15}, 0, Probed::linkFailed, 15, 2, 1},
        {"a lost transfer and a restart that failed", {8}, 12, Probed::linkFailed, 12, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t made = 0;
        int restarts = 0;
        const auto result =
            chip_library::probeSlave([&] { return made < c.probes.size() ? c.probes[made++] : (++made, -1); },
                                     [&] {
                                         ++restarts;
                                         return c.restart;
                                     });
        EXPECT_EQ(result.probed, c.probed);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(made, c.probesMade);
        EXPECT_EQ(restarts, c.restartsMade);
    }
}

}  // namespace
