// The register test a GX chip object makes of a master as it selects it, on the stand-in BiSS
// layer: the same rows for GX29 and GX39.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/bus_biss.h"

namespace test_gx {

/// Selects `adapter` (from `none`) on a master whose register 0xE2 holds 0x5A, with one transfer
/// of the register test failing in each row (the hook sees the call before it acts), and checks
/// the test's transfers, the result and the interface selected.
template <class Chip, class Interface>
void expectTheMasterRegisterTestDecidesTheSelection(Chip& chip, test_support::BusBiss::Shared& link,
                                                    Interface none, Interface adapter) {
    const std::string read = "ReadMasterRegister E2";
    const std::string test = "WriteMasterRegister E2 17";
    const std::string writeBack = "WriteMasterRegister E2 90";
    struct Case {
        const char* what;
        std::string failing;
        int occurrence;   ///< of the failing call's text, from 0
        bool doneAnyway;  ///< the call acts though it reports failure (its answer lost)
        int result;
        std::vector<std::string> traffic;
    };
    const Case cases[] = {
        {"none fails", "", 0, false, 0, {read, test, read, writeBack}},
        {"the first read: nothing is written", read, 0, false, 12, {read}},
        {"the write of 0x11, which moves nothing", test, 0, false, 12, {read, test, read}},
        {"the write of 0x11, which reaches the master", test, 0, true, 0, {read, test, read, writeBack}},
        {"the read-back", read, 1, false, 12, {read, test, read}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link.fault = nullptr;
        ASSERT_EQ(chip.eSetInterface(none, ""), 0);
        link.master[0xE2] = 0x5A;
        auto seen = std::make_shared<int>(0);
        link.fault = [&link, &c, seen](const std::string& call) {
            if (call != c.failing || (*seen)++ != c.occurrence) {
                return 0;
            }
            if (c.doneAnyway) {
                link.master[0xE2] = 0x11;
            }
            return 12;
        };
        link.log.clear();
        EXPECT_EQ(chip.eSetInterface(adapter, ""), c.result);
        std::vector<std::string> traffic;
        for (const std::string& call : link.log) {
            if (call.rfind("ReadMasterRegister E2", 0) == 0 ||
                call.rfind("WriteMasterRegister E2 ", 0) == 0) {
                traffic.push_back(call);
            }
            if (call.rfind("SetFrameParam", 0) == 0) {
                break;  // the link set-up of an accepted master
            }
        }
        EXPECT_EQ(traffic, c.traffic);
        std::int32_t selected = -1;
        chip.eGetInterface(&selected);
        EXPECT_EQ(selected, c.result == 0 ? static_cast<std::int32_t>(adapter) : 0);
    }
    link.fault = nullptr;
}

}  // namespace test_gx
