// The selection of a BiSS master adapter by a GX chip object: the BiSS layer's interface, the
// marks of a new link, and the acceptance of the master found there.
#pragma once

#include <cstdint>

#include "common/platform/platform.h"
#include "library/common/biss_calls.h"
#include "library/gx_family/gx_data_class.h"
#include "library/gx_family/gx_error_log.h"
#include "library/gx_family/gx_result.h"

namespace gx {

/// What the chips' selections differ in.
struct BissSelectionRules {
    /// The parameter of the chip's access code, set to 0 in the image (to be written again).
    std::uint32_t accessCodeParam;
    /// A master version of 0xFF (all ones: nothing answers) gives 3.
    bool allOnesAbsent;
};

inline constexpr std::uint32_t kSelectionSleepMs = 300;
inline constexpr std::uint32_t kConfigMasterVersion = 1;
inline constexpr std::uint32_t kConfigMasterRevision = 2;

/// Writes 0x11 to master register 0xE2 and reads it back (12 when it does not keep it); the old
/// value is restored.
int testMasterRegister(chip_library::BissCalls& biss, int handle);

/// Master version and revision (configuration values 1 and 2) → 0, 3 or 17.
int acceptMaster(std::uint32_t version, std::uint32_t revision, bool allOnesAbsent);

/// Selects BiSS interface `bissInterface` (0 for none) on the connection and, for a master,
/// reads and checks it: 0; 3 (status 12, or no master answering); 12; 17; a mapped status. The
/// caller undoes a failed selection and records a successful one.
template <typename Data>
int selectBissMaster(chip_library::BissCalls& biss, int handle, std::uint32_t bissInterface,
                     const char* serial, Data& data, const BissSelectionRules& rules) {
    const int status = biss.SetInterface(handle, bissInterface, serial != nullptr ? serial : "");
    platform::sleepMs(kSelectionSleepMs);
    data.SetInternalValue(kReconfigurationPending, 1);
    if (data.revisionInUse()) {
        data.SetParamInImage(rules.accessCodeParam, 0, 0, nullptr, nullptr);
    }
    if (status != 0) {
        return status == chip_library::biss_id::kMasterCommFailed
                   ? kNoConnection
                   : convertBissStatus(static_cast<std::uint32_t>(status));
    }
    if (bissInterface == chip_library::biss_id::kNone) {
        return kOk;
    }
    std::uint32_t version = 0;
    std::uint32_t revision = 0;
    biss.GetComParam(handle, chip_library::biss_id::kMasterVersion, &version);
    biss.GetComParam(handle, chip_library::biss_id::kMasterRevision, &revision);
    data.SetConfigValue(kConfigMasterVersion, version);
    data.SetConfigValue(kConfigMasterRevision, revision);
    const std::uint32_t top = (version >> 6) & 0x3u;
    if (version != 0 && (top == 0x1u || top == 0x3u)) {
        data.SetConfigValue(kConfigMasterRevision, 1);
    }
    if (const int accepted = acceptMaster(version, revision, rules.allOnesAbsent); accepted != kOk) {
        return accepted;
    }
    return testMasterRegister(biss, handle);
}

}  // namespace gx
