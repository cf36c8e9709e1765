// A GX29 library handle over a simulated GX29 chip at slave 0 behind one of the simulated BiSS
// adapters, in window or bank access, for the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/gx29_1sl/gx29_api.h"
#include "sim/control.h"
#include "sim/control_gx29.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace test_support {

inline Gx29Api& gx29Api() {
    return test_support::loadedOnce<Gx29Api>(E2E_LIBRARY);
}

struct Gx29Access {
    const SimAdapter* adapter;
    bool bank;
};

class Gx29SimTest : public ::testing::TestWithParam<Gx29Access> {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        // The loaded library really sleeps between its transfers (after a paced burst of frames,
        // for instance); that time passes for the simulated master as for a real one.
        prepareForLoadedLibrary(*GetParam().adapter);
        chip_ = sim_gx29_attach_biss(0);
        ASSERT_GE(chip_, 0);
        api().GX29_Open(&h_);
        ASSERT_GT(h_, 0);
        ASSERT_EQ(api().GX29_SetInterface(h_, static_cast<int>(GetParam().adapter->interfaceNumber) - 1, ""),
                  0);
        ASSERT_EQ(api().GX29_SetConfig(h_, eGX29_CONFIG_BANK_ACCESS, GetParam().bank ? 1 : 0), 0);
    }
    void TearDown() override {
        EXPECT_EQ(api().GX29_Close(h_), 0);
        sim_gx_reset();
        sim_biss_reset();
    }
    static Gx29Api& api() { return gx29Api(); }
    std::uint16_t word(std::uint16_t address) const {
        std::uint16_t value = 0;
        sim_gx_get_word(chip_, address, &value);
        return value;
    }
    int image(unsigned address) const {
        int value = -1;
        api().GX29_GetRegister(h_, address, &value);
        return value;
    }

    int h_ = 0;
    int chip_ = -1;
};

/// Every simulated BiSS adapter in window and in bank access.
inline std::vector<Gx29Access> gx29Accesses() {
    std::vector<Gx29Access> out;
    for (const SimAdapter& adapter : kSimAdapters) {
        out.push_back({&adapter, false});
        out.push_back({&adapter, true});
    }
    return out;
}

inline std::string gx29AccessName(const ::testing::TestParamInfo<Gx29Access>& info) {
    return std::string(info.param.adapter->name) + (info.param.bank ? "Bank" : "Window");
}

}  // namespace test_support
