// The HID adapter module's binary against the simulated hidapi library (sim/hid).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "support/tree_path.h"

namespace {

// Every hidapi function the module's binary needs is one the simulated library exports.
std::set<std::string> symbols(const std::string& options, const std::string& file) {
    std::set<std::string> out;
    // The program's error output is dropped, so a missing tool or file gives an empty set, just as
    // a failing popen does.
    FILE* p = popen((std::string(NM_PROGRAM) + " " + options + " " + file + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char line[512];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string s(line);
        // Cuts the newline and a symbol version, so that a name followed by "@" and a version
        // equals the plain one.
        s = s.substr(0, s.find_first_of("@\n"));
        const std::size_t name = s.find_last_of(' ');
        // Without a space in the line, npos + 1 wraps to 0 and the whole line is kept.
        s = s.substr(name + 1);
        if (s.starts_with("hid_")) {
            out.insert(s);
        }
    }
    pclose(p);
    return out;
}

TEST(HidAdapterLinkTest, TheSimulatorHasEveryHidapiFunctionTheModuleCalls) {
    const auto needed = symbols("-D --undefined-only", test_support::treePath(TEST_BINARY));
    const auto offered = symbols("-D --defined-only", test_support::treePath(SIM_HID_LIBRARY));
    // Comparing the exact set also catches an empty one, which the loop below would pass
    // unchecked.
    EXPECT_EQ(needed, (std::set<std::string>{"hid_close", "hid_enumerate", "hid_free_enumeration",
                                             "hid_open_path", "hid_read_timeout", "hid_write"}));
    for (const auto& name : needed) {
        EXPECT_TRUE(offered.contains(name)) << name;
    }
}

}  // namespace
