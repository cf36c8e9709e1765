// How the chip libraries count the slaves of their line: the one rule by which all six tell a
// slave that is not there from a USB transfer lost on the way to it.
#pragma once

#include <cstdint>
#include <optional>

#include "library/common/biss_calls.h"

namespace chip_library {

/// What the probe of one slave position of a line found.
enum class Probed {
    answered,    ///< a slave answered there, at once or when asked again
    missing,     ///< no slave answers there, on a link that works
    linkFailed,  ///< the link failed: the count cannot tell, and gives a code
};

template <class Status>
struct ProbeResult {
    Probed probed;
    /// With `linkFailed`, the status of the probe that was not answered; else `Status{}`.
    Status status;
};

/// Probes one slave position of a line. `probe()` asks the slave there and gives a status equal to
/// `Status{}` when it answered. A probe that is not answered is made once more after `restart()`,
/// which starts the control communication afresh and sets the register-access frame up again: one
/// transfer lost, a USB write or the read of an answer, is absorbed there. A probe that fails again
/// is judged by `confirm()`, an access that goes through on a link that works (`confirmLink`, its
/// status equal to its type's default when it does): only when it does is the slave missing, and
/// the line ends there or has a gap there as the library's count has it; else the link failed, and
/// the count gives the status of the probe, as a read of the chip that fails gives it. A probe that
/// is answered at once sends nothing more than it.
template <class Probe, class Restart, class Confirm>
auto probeSlave(Probe probe, Restart restart, Confirm confirm) -> ProbeResult<decltype(probe())> {
    using Status = decltype(probe());
    if (probe() == Status{}) {
        return {Probed::answered, Status{}};
    }
    restart();
    const Status again = probe();
    if (again == Status{}) {
        return {Probed::answered, Status{}};
    }
    using Confirmed = decltype(confirm());
    return {confirm() == Confirmed{} ? Probed::missing : Probed::linkFailed, again};
}

/// An access that goes through on a link that works: one register (`address`) of `answered`, a
/// slave that answered the count below the position probed, read with register protocol 0; where
/// none did, master register 0xE2, which every master the libraries drive holds. Its status, 0
/// when it went through.
inline int confirmLink(BissCalls& biss, int handle, std::optional<std::uint32_t> answered,
                       std::uint32_t address) {
    constexpr std::uint8_t kMasterRegister = 0xE2;
    std::uint32_t value = 0;
    if (!answered) {
        return biss.ReadMasterRegister(handle, kMasterRegister, &value);
    }
    std::uint32_t count = 1;
    return biss.ReadSlaveRegister(handle, 0, *answered, address, &count, &value);
}

}  // namespace chip_library
