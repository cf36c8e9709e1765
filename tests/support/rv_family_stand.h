// The stand of an RV-family chip library (RV16, RV8, RV) as its end-to-end tests and benchmarks
// put it on the desk: the library loaded as a host loads it, the BiSS bus cleared, a simulated
// adapter prepared (sim_adapters.h), a fresh chip at slave 0 and a handle
// open; selecting the adapter reads the chip's parameters, as a host does first.
//
// A chip library tells its stands how to reach it through a `Library` type beside its bound
// exports (rv16_api.h, rv8_api.h, rv_api.h):
//   Api                                       the bound exports
//   attach(id)                                the simulated chip's attach function
//   open, close, readParams, getLastError     its exports of those, as members of Api
//   select(api, h, adapter)                   selects a simulated adapter
//   paramsRead(code)                          whether a parameter read's code counts as read
//   prepareAdapter(adapter)                   optional: what its stands set on the adapter
// The test program's own loader of the library (`Load`, returning an Api&) is passed beside it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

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

/// Puts the stand on the desk over `adapter`: the BiSS bus cleared, the adapter prepared (and as
/// the library's stands want it), a fresh chip of the library attached at slave 0. Returns the
/// attach result.
template <class Library>
int prepareStand(const SimAdapter& adapter) {
    sim_biss_reset();
    adapter.prepare();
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

/// The fixture of an RV-family chip library's tests over a simulated adapter: the stand prepared,
/// `prepareChip()` run, a handle `h` open on the library `rv` as `Load` loaded it; at the end the
/// handle closes and the BiSS bus is cleared. The adapter is the test's parameter, or the
/// `adapter` member of its parameter.
template <class Library, auto Load, class Param = SimAdapter>
class RvFamilyStandTest : public ::testing::TestWithParam<Param> {
protected:
    using Calls = StandCalls<Library>;

    void SetUp() override {
        ASSERT_EQ(prepareStand<Library>(adapter()), 0);
        ASSERT_NO_FATAL_FAILURE(prepareChip());
        ASSERT_EQ(Calls::open(rv, &h), 0);
    }
    void TearDown() override {
        EXPECT_EQ(Calls::close(rv, h), 0);
        sim_biss_reset();
    }
    /// What a fixture sets up on the chip or the adapter before the handle opens.
    virtual void prepareChip() {}

    const SimAdapter& adapter() const {
        if constexpr (std::is_same_v<Param, SimAdapter>) {
            return this->GetParam();
        } else {
            return this->GetParam().adapter;
        }
    }
    /// Selects the test's adapter: the library's code.
    int selectAdapter() const { return Library::select(rv, h, adapter()); }
    /// Selects the adapter and reads the chip's parameters, both of which must work.
    void selectAndReadParams() const {
        ASSERT_EQ(selectAdapter(), 0) << lastError();
        ASSERT_TRUE(Library::paramsRead(Calls::readParams(rv, h))) << lastError();
    }
    /// The last error's text.
    std::string lastErrorText() const {
        std::string text;
        Calls::lastError(rv, h, text);
        return text;
    }
    /// The last error as "<code> <text>".
    std::string lastError() const {
        std::string text;
        const int code = Calls::lastError(rv, h, text);
        return std::to_string(code) + " " + text;
    }
    /// A register of the simulated chip at a slave id.
    static std::uint8_t chipRegister(unsigned address, unsigned id = 0) {
        std::uint8_t value = 0;
        sim_biss_get_register(id, address, &value);
        return value;
    }

    decltype(Load()) rv = Load();
    int h = 0;
};

/// The fixture of an RV-family chip library's end-to-end scenarios: each selects the adapter when
/// it needs it.
template <class Library, auto Load, class Param = SimAdapter>
class RvFamilyEndToEnd : public RvFamilyStandTest<Library, Load, Param> {
protected:
    void select() const { this->selectAndReadParams(); }
    std::string lastText() const { return this->lastError(); }
};

/// The fixture of tests that start on a handle in use: at set-up the adapter is also selected and
/// the chip's parameters read, as a host does first.
template <class Library, auto Load, class Param = SimAdapter>
class RvFamilySelectedTest : public RvFamilyStandTest<Library, Load, Param> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE((RvFamilyStandTest<Library, Load, Param>::SetUp()));
        ASSERT_NO_FATAL_FAILURE(this->selectAndReadParams());
    }
};

}  // namespace test_support
