// How the chip libraries count the slaves of their line: the one rule by which all six tell a
// slave that is not there from a USB transfer lost on the way to it.
#pragma once

#include "library/common/access_fate.h"

namespace chip_library {

/// What the probe of one slave position of a line found.
enum class Probed {
    answered,    ///< a slave answered there, at once or when asked again
    missing,     ///< no good answer there, on a link that works: the line ends (or has a gap)
    linkFailed,  ///< the link failed: the count cannot tell, and gives a code
};

struct ProbeResult {
    Probed probed;
    /// With `linkFailed`, the status of the probe that was not answered (or of the restart that
    /// failed); else 0.
    int status;
};

/// Probes one slave position of a line. `probe()` asks the slave there and gives the BiSS status
/// of the access that asked it (0 when it answered); `restart()` starts the control communication
/// afresh and sets the register-access frame up again, and gives the status of that set-up. The
/// status decides (`accessFate`): an access that gets no good answer ends the line there (or
/// leaves a gap, as the library's count has it) with nothing more sent, so a count that goes right
/// pays nothing for the position where it ends. A chip that is there but busy, or whose header or
/// answer the line corrupted, ends the line the same way, as the adapters' own counts do: the
/// count gives 0 with a shorter line, and a host that must be sure of its line counts again. Only a probe
/// whose transfer failed is made once more, after `restart()`: one transfer lost, a USB write or the read of
/// an answer, is absorbed there. When the probe asked again still fails so, or the restart itself fails, the
/// link failed and the count gives that status, as a read of the chip that fails gives it; so does a probe
/// the BiSS layer refused before sending anything. A library whose probe gives its own codes in place of BiSS
/// statuses passes `fate`, which judges them by `accessFate` of the statuses they stand for.
template <class Probe, class Restart, class Fate = AccessFate (*)(int)>
ProbeResult probeSlave(Probe probe, Restart restart, Fate fate = &accessFate) {
    auto judged = [&fate](int status) -> ProbeResult {
        switch (fate(status)) {
            case AccessFate::done:
                return {Probed::answered, 0};
            case AccessFate::noGoodAnswer:
                return {Probed::missing, 0};
            case AccessFate::notSent:
            case AccessFate::transferFailed:
                break;
        }
        return {Probed::linkFailed, status};
    };
    const int first = probe();
    if (fate(first) != AccessFate::transferFailed) {
        return judged(first);
    }
    if (const int restarted = restart(); restarted != 0) {
        return {Probed::linkFailed, restarted};
    }
    return judged(probe());
}

}  // namespace chip_library
