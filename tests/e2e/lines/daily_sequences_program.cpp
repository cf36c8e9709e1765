// Prints the daily sequences of the six chip libraries (daily_sequences.h), one line a step, for
// two builds to be compared line by line (scripts/compare-daily):
//
//   daily_sequences [--pinned] [RUN...]   the runs named (RV16_RU4Z_3, GX29_HID_1, ...), or all of
//                                         them; --pinned: those whose traffic is the same in every
//                                         run (not over the ZI3V)
//   daily_sequences --list                the names of the runs
//
// The program names the deliverables and the simulators relative to its own folder, so a copy at
// the same place in another build tree, run with that tree's simulators first on LD_LIBRARY_PATH,
// drives that tree's libraries.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "daily_sequences.h"

int main(int argc, char** argv) {
    bool list = false;
    bool pinned = false;
    std::set<std::string> named;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0) {
            list = true;
        } else if (std::strcmp(argv[i], "--pinned") == 0) {
            pinned = true;
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: %s [--list] [--pinned] [RUN...]\n", argv[0]);
            return 2;
        } else {
            named.insert(argv[i]);
        }
    }
    std::set<std::string> unknown = named;
    for (const test_daily::Run& run : test_daily::runs()) {
        const std::string name = test_daily::runName(run);
        unknown.erase(name);
        if ((!named.empty() && named.count(name) == 0) || (pinned && !test_daily::exact(*run.desk))) {
            continue;
        }
        if (list) {
            std::printf("%s\n", name.c_str());
            continue;
        }
        for (const test_daily::StepLine& line : test_daily::runDaily(run)) {
            std::printf("%s\n", line.text().c_str());
        }
        std::fflush(stdout);
    }
    for (const std::string& name : unknown) {
        std::fprintf(stderr, "no run %s\n", name.c_str());
    }
    return unknown.empty() ? 0 : 2;
}
