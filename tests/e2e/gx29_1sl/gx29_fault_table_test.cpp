// The GX29 library under one fault at a time (support/fault_table.h): over each simulated BiSS
// adapter, and over the simulated GX HID adapter, where every failed exchange gives 15.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "e2e/gx29_1sl/gx29_api.h"
#include "sim/control.h"
#include "sim/control_gx.h"
#include "sim/control_gx29.h"
#include "support/fault_table.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Gx29Api;
using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;
namespace sim_adapters = test_support::sim_adapters;

Gx29Api& api() {
    return test_support::loadedOnce<Gx29Api>(E2E_LIBRARY);
}

/// A GX29 handle with the chip's revision in use, on the adapter `select` picks.
class Gx29Handle {
protected:
    void open(std::function<int()> select) {
        select_ = std::move(select);
        ASSERT_EQ(gx.GX29_Open(&h), 0);
        ASSERT_EQ(select_(), 0) << lastText();
        ASSERT_EQ(gx.GX29_UseRevision(h, 0x9041), 0) << lastText();
    }
    void close() { EXPECT_EQ(gx.GX29_Close(h), 0); }
    std::string lastText() {
        int code = 0;
        int type = 0;
        char text[GX29_ERROR_TEXT_SIZE] = {};
        gx.GX29_GetLastError(h, &code, &type, text);
        return text;
    }
    /// The exports every table tries, then the adapter's own position read.
    fault_table::Chip chip(fault_table::Export position, int usbLinkCode, int chipAnswersCode) {
        return fault_table::Chip{{{"ReadVersion", [this] { return gx.GX29_ReadVersion(h); }},
                                  {"ReadRegister",
                                   [this] {
                                       const int count = 4;
                                       std::array<int, 4> values{};
                                       return gx.GX29_ReadRegister(h, 0, &count, values.data());
                                   }},
                                  {"ReadStatusAndFaults", [this] { return gx.GX29_ReadStatusAndFaults(h); }},
                                  std::move(position)},
                                 select_,
                                 [this] { return lastText(); },
                                 usbLinkCode,
                                 chipAnswersCode};
    }

    Gx29Api& gx = api();
    int h = 0;

private:
    std::function<int()> select_;
};

class Gx29FaultTable : public ::testing::TestWithParam<SimAdapter>, protected Gx29Handle {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        // The library's sleeps between its transfers pass for the ZI3V's master as for a real one.
        test_support::prepareForLoadedLibrary(GetParam());
        ASSERT_GE(sim_gx29_attach_biss(0), 0);
        open([this] { return gx.GX29_SetInterface(h, static_cast<int>(GetParam().interfaceNumber) - 1, ""); });
        // The chip's parameters describe its position frame; a host reads them first.
        ASSERT_EQ(readParams(h), 0) << lastText();
    }
    void TearDown() override {
        close();
        sim_gx_reset();
        sim_biss_reset();
    }

    const decltype(&::GX29_ReadParams) readParams =
        gx.library.bind<decltype(&::GX29_ReadParams)>("GX29_ReadParams");
    const decltype(&::GX29_ReadBissPosition) readBissPosition =
        gx.library.bind<decltype(&::GX29_ReadBissPosition)>("GX29_ReadBissPosition");
};

TEST_P(Gx29FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(GetParam(), chip({"ReadBissPosition",
                                       [this] {
                                           int p[5] = {};
                                           return readBissPosition(h, &p[0], &p[1], &p[2], &p[3], &p[4]);
                                       }},
                                      eGX29_USB_CONNECTION, eGX29_BISS_COMMUNICATION));
}

INSTANTIATE_TEST_SUITE_P(Adapters, Gx29FaultTable, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

class Gx29HidFaultTable : public ::testing::Test, protected Gx29Handle {
protected:
    void SetUp() override {
        sim_gx_reset();
        sim_adapters::prepareHid();
        ASSERT_GE(sim_gx29_attach_hid(sim_adapters::hidAdapter, 0), 0);
        open([this] { return gx.GX29_SetInterface(h, eGX29_INTERFACE_HID_MODE1, ""); });
    }
    void TearDown() override {
        close();
        sim_gx_reset();
        sim_hid_reset();
    }

    const decltype(&::GX29_ReadPosition) readPosition =
        gx.library.bind<decltype(&::GX29_ReadPosition)>("GX29_ReadPosition");
};

TEST_F(Gx29HidFaultTable, EachFaultGivesFifteenAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run("HID", fault_table::Link::Hid,
                     chip({"ReadPosition",
                           [this] {
                               std::array<int, 4> o{};
                               return readPosition(h, &o[0], &o[1], &o[2], &o[3]);
                           }},
                          eGX29_SPI_COMMUNICATION, eGX29_SPI_COMMUNICATION));
}

}  // namespace
