// The fixtures of an RV-family chip library's end-to-end tests: the library loaded as a host loads
// it, its stand put on the desk (rv_family_session.h) and a handle open. The test program's own
// loader of the library (`Load`, returning the Api of the `Library`) is passed beside the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "sim/control.h"
#include "support/rv_family_session.h"
#include "support/sim_adapters.h"

namespace test_support {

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
