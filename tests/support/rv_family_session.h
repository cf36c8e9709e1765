// An RV-family chip library (RV16, RV8, RV), loaded as a host loads it, on a simulated adapter: the
// stand put on the desk for its end-to-end tests (rv_family_stand.h), its tables and its
// benchmarks, and a handle set up for a benchmark. The BiSS bus is cleared, the simulated adapter
// prepared for a loaded library (sim_adapters.h: the library really sleeps, and that time passes
// for the simulated master) and a fresh chip attached at slave 0; selecting the adapter reads the
// chip's parameters, as a host does first. The library is its calls (library_calls.h).
#pragma once

#include "sim/control.h"
#include "support/library_calls.h"
#include "support/sim_adapters.h"

namespace test_support {

/// Puts a library's stand on the desk over `adapter`: the BiSS bus cleared, the adapter prepared
/// for a loaded library (and as the library's stands want it), a fresh chip of the library attached
/// at slave 0. The attach's result.
inline int prepareStand(const LibraryCalls& calls, const SimAdapter& adapter) {
    sim_biss_reset();
    prepareForLoadedLibrary(adapter);
    if (calls.prepareAdapter != nullptr) {
        calls.prepareAdapter(adapter);
    }
    return calls.attachChip(0);
}

/// A handle of an RV-family chip library over a simulated adapter, for a benchmark: the stand
/// prepared, `setUpChip()` run on the chip and the adapter, the handle opened, the adapter selected
/// and the chip's parameters read, then the adapter's counters cleared; ok when all of it went
/// well. Closing the handle clears the BiSS bus again.
class RvFamilySession {
public:
    template <class SetUpChip>
    RvFamilySession(const LibraryCalls& calls, const SimAdapter& adapter, SetUpChip setUpChip)
        : calls_(calls) {
        const bool attached = prepareStand(calls_, adapter) == 0;
        setUpChip();
        ok = attached && calls_.open(&handle) == 0 && calls_.select(handle, adapter) == 0 &&
             calls_.paramsRead(calls_.readParams(handle));
        adapter.clearCounters();
    }
    RvFamilySession(const LibraryCalls& calls, const SimAdapter& adapter)
        : RvFamilySession(calls, adapter, [] {}) {}
    ~RvFamilySession() {
        calls_.close(handle);
        sim_biss_reset();
    }
    RvFamilySession(const RvFamilySession&) = delete;
    RvFamilySession& operator=(const RvFamilySession&) = delete;

    int handle = 0;
    bool ok = false;

private:
    const LibraryCalls& calls_;
};

}  // namespace test_support
