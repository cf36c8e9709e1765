// The selection of a BiSS master adapter by a GX chip object: the BiSS layer's interface, the
// marks of a new link, and the acceptance of the master found there.
#pragma once

#include <cstdint>

#include "common/platform/platform.h"
#include "library/common/biss_calls.h"
#include "library/common/master_setup.h"
#include "library/gx_family/gx_data_class.h"
#include "library/gx_family/gx_error_log.h"
#include "library/gx_family/gx_result.h"

namespace gx {

/// What the chips' selections differ in.
struct BissSelectionRules {
    /// The parameter of the chip's access code, set to 0 in the image (to be written again).
    std::uint32_t accessCodeParam;
    /// A master version of 0xFF counts as a master (bit 6 set); else it is none (nothing
    /// answers) and gives 3.
    bool allOnesIsAMaster;
};

inline constexpr std::uint32_t kSelectionSleepMs = 300;
inline constexpr std::uint32_t kConfigMasterVersion = 1;
inline constexpr std::uint32_t kConfigMasterRevision = 2;

/// The result of a GX selection for the master checks' verdict: 3 (interface not found) for no
/// master, 17 (master not compatible), 12 (master failure) when its register test failed; 0 for
/// an accepted one.
constexpr int masterRefusal(chip_library::MasterCheck check) {
    switch (check) {
        case chip_library::MasterCheck::noMaster:
            return kNoConnection;
        case chip_library::MasterCheck::unsupported:
            return kMasterNotCompatible;
        case chip_library::MasterCheck::registerTestFailed:
            return kMasterFailure;
        case chip_library::MasterCheck::accepted:
            break;
    }
    return kOk;
}

/// Selects BiSS interface `bissInterface` (0 for none) on the connection and, for a master,
/// checks it (`chip_library::checkMaster`), its version and kept revision stored as configuration
/// values 1 and 2: 0; 3 (status 12, or no master answering); 12; 17; a mapped status. The caller
/// undoes a failed selection and records a successful one.
template <typename Data>
int selectBissMaster(chip_library::BissCalls& biss, int handle, std::uint32_t bissInterface,
                     chip_library::AdapterSerial serial, Data& data, const BissSelectionRules& rules) {
    const int status = chip_library::selectInterface(biss, handle, bissInterface, serial);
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
    chip_library::MasterIdentity master;
    const chip_library::MasterCheck check =
        chip_library::checkMaster(biss, handle, rules.allOnesIsAMaster, &master);
    data.SetConfigValue(kConfigMasterVersion, master.version);
    data.SetConfigValue(kConfigMasterRevision, master.keptRevision());
    return masterRefusal(check);
}

}  // namespace gx
