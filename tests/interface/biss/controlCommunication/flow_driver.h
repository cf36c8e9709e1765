// A minimal frame loop for flow tests: the CDS of each frame comes from a script.
#pragma once

#include <string>

#include "support/bit_text.h"

namespace test_support {

/// Runs a flow frame by frame: frame 0 sends firstCdm(); every later frame takes the CDM choice,
/// picks its member by the scripted CDS (blanks ignored, one character per frame from frame 1)
/// and hands the CDS to the flow. Stops when the script or the flow ends. Returns the CDM bits
/// sent, frame 0 first. Exceptions of the flow pass through; `cdm` then holds what was sent.
template <typename Flow>
std::string runFlow(Flow& flow, std::string_view cdsScript, std::string* cdm = nullptr) {
    std::string local;
    std::string& sent = cdm ? *cdm : local;
    sent = flow.firstCdm() ? "1" : "0";
    for (char c : bits(cdsScript)) {
        if (flow.isComplete()) {
            break;
        }
        const auto [low, high] = flow.nextCdsDependentCdm();
        const bool cds = c == '1';
        sent += (cds ? high : low) ? '1' : '0';
        flow.lastReceivedCds(cds);
    }
    return sent;
}

}  // namespace test_support
