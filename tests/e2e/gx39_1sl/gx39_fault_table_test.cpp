// The GX39 library under one fault at a time (support/fault_table.h): over the simulated RU4Z and
// VO5Z, and over the simulated GX HID adapter, where every failed exchange gives 15.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/gx39_1sl/gx39_api.h"
#include "sim/control.h"
#include "sim/control_gx.h"
#include "sim/control_gx39.h"
#include "support/fault_table.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

using test_support::Gx39Api;
using test_support::SimAdapter;
namespace fault_table = test_support::fault_table;
namespace sim_adapters = test_support::sim_adapters;

Gx39Api& api() {
    return test_support::loadedOnce<Gx39Api>(E2E_LIBRARY);
}

/// A GX39 handle with the chip's revision in use, on the adapter `select` picks.
class Gx39Handle {
protected:
    void open(std::function<int()> select) {
        select_ = std::move(select);
        ASSERT_EQ(gx.GX39_Open(&h), 0);
        ASSERT_EQ(select_(), 0) << lastText();
        ASSERT_EQ(gx.GX39_UseRevision(h, 0x1031), 0) << lastText();
    }
    void close() { EXPECT_EQ(gx.GX39_Close(h), 0); }
    std::string lastText() {
        int code = 0;
        int type = 0;
        char text[GX39_ERROR_TEXT_SIZE] = {};
        gx.GX39_GetLastError(h, &code, &type, text);
        return text;
    }
    /// The exports every table tries, then those of the adapter's own.
    fault_table::Chip chip(const std::vector<fault_table::Export>& more, int usbLinkCode, int chipAnswersCode) {
        std::vector<fault_table::Export> exports{
            {"ReadVersion", [this] { return gx.GX39_ReadVersion(h); }},
            {"ReadRegister",
             [this] {
                 const unsigned count = 4;
                 std::array<int, 4> values{};
                 return gx.GX39_ReadRegister(h, 0, &count, values.data());
             }},
            {"ReadStatusAndFaults", [this] { return gx.GX39_ReadStatusAndFaults(h); }}};
        exports.insert(exports.end(), more.begin(), more.end());
        return fault_table::Chip{std::move(exports), select_, [this] { return lastText(); }, usbLinkCode,
                                 chipAnswersCode};
    }

    Gx39Api& gx = api();
    int h = 0;

private:
    std::function<int()> select_;
};

class Gx39FaultTable : public ::testing::TestWithParam<SimAdapter>, protected Gx39Handle {
protected:
    void SetUp() override {
        sim_biss_reset();
        sim_gx_reset();
        test_support::prepareForLoadedLibrary(GetParam());
        ASSERT_GE(sim_gx39_attach_biss(0), 0);
        open([this] { return gx.GX39_SetInterface(h, GetParam().interfaceNumber - 3, ""); });
    }
    void TearDown() override {
        close();
        sim_gx_reset();
        sim_biss_reset();
    }
};

TEST_P(Gx39FaultTable, EachFaultGivesItsCodeAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run(GetParam(), chip({}, eGX39_USB_CONNECTION, eGX39_BISS_COMMUNICATION));
}

INSTANTIATE_TEST_SUITE_P(Adapters, Gx39FaultTable,
                         ::testing::Values(test_support::kRu4z, test_support::kVo5z),
                         [](const auto& info) { return std::string(info.param.name); });

class Gx39HidFaultTable : public ::testing::Test, protected Gx39Handle {
protected:
    void SetUp() override {
        sim_gx_reset();
        sim_adapters::prepareHid();
        ASSERT_GE(sim_gx39_attach_hid(sim_adapters::hidAdapter, 0), 0);
        open([this] { return gx.GX39_SetInterface(h, eGX39_INTERFACE_HID, ""); });
    }
    void TearDown() override {
        close();
        sim_gx_reset();
        sim_hid_reset();
    }
};

TEST_F(Gx39HidFaultTable, EachFaultGivesFifteenAndTheSameHandleWorksOnceItIsCleared) {
    fault_table::run("HID", fault_table::Link::Hid,
                     chip({{"ReadPosition",
                            [this] {
                                std::array<int, 4> o{};
                                return gx.GX39_ReadPosition(h, &o[0], &o[1], &o[2], &o[3]);
                            }}},
                          eGX39_SPI_COMMUNICATION, eGX39_SPI_COMMUNICATION));
}

}  // namespace
