// An RV-family chip library (RV16, RV8, RV), loaded as a host loads it, on a simulated adapter: the
// stand put on the desk for its end-to-end tests (rv_family_stand.h) and its benchmarks, and a
// handle set up for a benchmark. The BiSS bus is cleared, the simulated adapter prepared for a
// loaded library (sim_adapters.h: the library really sleeps, and that time passes for the
// simulated master) and a fresh chip attached at slave 0; selecting the adapter reads the chip's
// parameters, as a host does first.
//
// A chip library tells its stands how to reach it through a `Library` type beside its bound
// exports (rv16_api.h, rv8_api.h, rv_api.h):
//   Api                                       the bound exports
//   attach(id)                                the simulated chip's attach function
//   open, close, readParams, getLastError     its exports of those, as members of Api
//   select(api, h, adapter)                   selects a simulated adapter
//   paramsRead(code)                          whether a parameter read's code counts as read
//   prepareAdapter(adapter)                   optional: what its stands set on the adapter
#pragma once

#include <string>

#include "sim/control.h"
#include "support/sim_adapters.h"

namespace test_support {

/// The last error of a handle through a GetLastError export: its code, its text into `text`.
template <class Result, class Handle, class Code, class Type>
int lastErrorOf(Result (*getLastError)(Handle, Code*, Type*, char*), int h, std::string& text) {
    Code code{};
    Type type{};
    char buffer[256] = {};  // more than any library's text size
    getLastError(h, &code, &type, buffer);
    text = buffer;
    return static_cast<int>(code);
}

/// The calls a stand makes on a library's bound exports.
template <class Library>
struct StandCalls {
    using Api = typename Library::Api;
    static int open(const Api& api, int* h) { return (api.*Library::open)(h); }
    static int close(const Api& api, int h) { return (api.*Library::close)(h); }
    static int readParams(const Api& api, int h) { return (api.*Library::readParams)(h); }
    static int lastError(const Api& api, int h, std::string& text) {
        return lastErrorOf(api.*Library::getLastError, h, text);
    }
};

/// Puts the stand on the desk over `adapter`: the BiSS bus cleared, the adapter prepared for a
/// loaded library (and as the library's stands want it), a fresh chip of the library attached at
/// slave 0. Returns the attach result.
template <class Library>
int prepareStand(const SimAdapter& adapter) {
    sim_biss_reset();
    prepareForLoadedLibrary(adapter);
    if constexpr (requires { Library::prepareAdapter(adapter); }) {
        Library::prepareAdapter(adapter);
    }
    return Library::attach(0);
}

/// A handle of an RV-family chip library over a simulated adapter, for a benchmark: the stand
/// prepared, `setUpChip()` run on the chip and the adapter, the handle opened, the adapter selected
/// and the chip's parameters read, then the adapter's counters cleared; ok when all of it went
/// well. Closing the handle clears the BiSS bus again.
template <class Library>
class RvFamilySession {
public:
    using Api = typename Library::Api;

    template <class SetUpChip>
    RvFamilySession(const Api& api, const SimAdapter& adapter, SetUpChip setUpChip) : api_(api) {
        const bool attached = prepareStand<Library>(adapter) == 0;
        setUpChip();
        ok = attached && Calls::open(api_, &handle) == 0 && Library::select(api_, handle, adapter) == 0 &&
             Library::paramsRead(Calls::readParams(api_, handle));
        adapter.clearCounters();
    }
    RvFamilySession(const Api& api, const SimAdapter& adapter) : RvFamilySession(api, adapter, [] {}) {}
    ~RvFamilySession() {
        Calls::close(api_, handle);
        sim_biss_reset();
    }
    RvFamilySession(const RvFamilySession&) = delete;
    RvFamilySession& operator=(const RvFamilySession&) = delete;

    int handle = 0;
    bool ok = false;

private:
    using Calls = StandCalls<Library>;
    const Api& api_;
};

}  // namespace test_support
