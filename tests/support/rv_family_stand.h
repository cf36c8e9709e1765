// The fixtures of an RV-family chip library's end-to-end tests: the library loaded as a host loads
// it, its stand put on the desk (rv_family_session.h) and a handle open, through the library's
// calls `Calls` (library_calls.h). The test program's own loader of the library's export table
// (`Load`), for the calls of the tests themselves, is passed beside them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/control.h"
#include "support/library_calls.h"
#include "support/rv_family_session.h"
#include "support/sim_adapters.h"

namespace test_support {

/// The fixture of an RV-family chip library's tests over a simulated adapter: the stand prepared,
/// `prepareChip()` run, a handle `h` open on the library's `calls`, its export table `rv` as `Load`
/// loaded it; at the end the handle closes and the BiSS bus is cleared. The adapter is the test's
/// parameter, or the `adapter` member of its parameter.
template <const LibraryCalls& Calls, auto Load, class Param = SimAdapter>
class RvFamilyStandTest : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        ASSERT_EQ(prepareStand(calls, adapter()), 0);
        ASSERT_NO_FATAL_FAILURE(prepareChip());
        ASSERT_EQ(calls.open(&h), 0);
    }
    void TearDown() override {
        EXPECT_EQ(calls.close(h), 0);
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
    int selectAdapter() const { return calls.select(h, adapter()); }
    /// Selects the adapter and reads the chip's parameters, both of which must work.
    void selectAndReadParams() const {
        ASSERT_EQ(selectAdapter(), 0) << lastError();
        ASSERT_TRUE(calls.paramsRead(calls.readParams(h))) << lastError();
    }
    /// The last error's text.
    std::string lastErrorText() const {
        std::vector<char> text(calls.errorTextSize + 1, '\0');
        int code = 0, type = 0;
        calls.getLastError(h, &code, &type, text.data());
        return text.data();
    }
    /// The last error as "<code> <text>".
    std::string lastError() const { return calls.lastError(h); }
    /// A register of the simulated chip at a slave id.
    static std::uint8_t chipRegister(unsigned address, unsigned id = 0) {
        std::uint8_t value = 0;
        sim_biss_get_register(id, address, &value);
        return value;
    }

    const LibraryCalls& calls = Calls;
    decltype(Load()) rv = Load();
    int h = 0;
};

/// The fixture of an RV-family chip library's end-to-end scenarios: each selects the adapter when
/// it needs it.
template <const LibraryCalls& Calls, auto Load, class Param = SimAdapter>
class RvFamilyEndToEnd : public RvFamilyStandTest<Calls, Load, Param> {
protected:
    void select() const { this->selectAndReadParams(); }
    std::string lastText() const { return this->lastError(); }
};

/// The fixture of tests that start on a handle in use: at set-up the adapter is also selected and
/// the chip's parameters read, as a host does first.
template <const LibraryCalls& Calls, auto Load, class Param = SimAdapter>
class RvFamilySelectedTest : public RvFamilyStandTest<Calls, Load, Param> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE((RvFamilyStandTest<Calls, Load, Param>::SetUp()));
        ASSERT_NO_FATAL_FAILURE(this->selectAndReadParams());
    }
};

}  // namespace test_support
