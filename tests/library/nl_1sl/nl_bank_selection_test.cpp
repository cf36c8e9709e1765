// A handle's transfers that select their register bank first, over the BiSS layer the library
// links with the simulated ZI3V, RU4Z and VO5Z, and over the direct SPI cable, each with a
// simulated NL chip: when the USB write of the bank selection is lost, the transfer gives the
// selection's code and is not sent, since it would reach the bank selected before.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/lost_usb_transfer.h"
#include "library/nl_1sl/nl_handle.h"
#include "sim/control.h"
#include "sim/control_nl.h"
#include "support/sim_adapters.h"

namespace {

using test_support::SimAdapter;

/// A link of the handle: the direct SPI cable (no adapter) or a BiSS adapter.
struct Link {
    const char* name;
    const SimAdapter* adapter;  // null: SPI
};

const Link kLinks[] = {{"SPI", nullptr},
                       {"ZI3V", &test_support::kZi3v},
                       {"RU4Z", &test_support::kRu4z},
                       {"VO5Z", &test_support::kVo5z}};

void PrintTo(const Link& link, std::ostream* out) {
    *out << link.name;
}

// Register 8 of bank 2 (image index 200) and its neighbours; bank 5 is selected before.
constexpr std::uint32_t kIndex = 200;
constexpr std::uint32_t kBank = 2;
constexpr std::uint32_t kAddress = 8;
constexpr std::uint32_t kBankBefore = 5;
constexpr std::uint32_t kMark = 0xEEEEEEEEu;

/// Every register of the chip: banks 0..79 and the unbanked addresses 64..127.
std::vector<std::uint8_t> chipRegisters(unsigned chip) {
    std::vector<std::uint8_t> all;
    for (unsigned bank = 0; bank < Handle::kBanks; ++bank) {
        for (unsigned address = 0; address < 64; ++address) {
            std::uint8_t value = 0;
            EXPECT_EQ(sim_nl_get_register(chip, bank, address, &value), 0);
            all.push_back(value);
        }
    }
    for (unsigned address = 64; address < 128; ++address) {
        std::uint8_t value = 0;
        EXPECT_EQ(sim_nl_get_register(chip, 0, address, &value), 0);
        all.push_back(value);
    }
    return all;
}

class NLBankSelection : public ::testing::TestWithParam<Link> {
protected:
    void SetUp() override {
        sim_biss_reset();
        if (spi()) {
            sim_ftdi_reset();
            ASSERT_EQ(sim_nl_attach_spi(), 0);
            chip = SIM_NL_SPI;
        } else {
            test_support::prepareForLoadedLibrary(*GetParam().adapter);
            ASSERT_EQ(sim_nl_attach(0), 0);
            chip = 0;
        }
        // Every register of the banks around the one addressed holds a value of its own.
        for (const unsigned bank : {0u, kBank, kBankBefore}) {
            for (unsigned address = 0; address < 64; ++address) {
                ASSERT_EQ(
                    sim_nl_set_register(chip, bank, address, static_cast<std::uint8_t>(bank << 6 | address)),
                    0);
            }
        }
        handle = std::make_unique<Handle>(chip_library::makeBissCallInterface());
        ASSERT_EQ(handle->iOpenConnection(), 0);
        const std::uint32_t interfaceNumber =
            spi() ? std::uint32_t{eNL_INTERFACE_SPI} : GetParam().adapter->interfaceNumber - 2;
        ASSERT_EQ(handle->eSetInterface(interfaceNumber, ""), eNL_OK);
        // The link is set up and another bank selected; the next USB write is the selection's.
        ASSERT_EQ(handle->SwitchToBank(kBankBefore), eNL_OK);
        if (spi()) {
            sim_ftdi_clear_counters();
        } else {
            test_support::clearWriteLog(*GetParam().adapter);
        }
    }
    void TearDown() override {
        handle.reset();
        if (spi()) {
            sim_ftdi_fail_call("FT_Write", 0, 0, 0);
            sim_zi3v_reset();
        } else {
            test_support::loseWrite(*GetParam().adapter, -1);
        }
        sim_biss_reset();
    }
    bool spi() const { return GetParam().adapter == nullptr; }
    /// The next USB write fails and moves nothing.
    void loseNextWrite() const {
        if (spi()) {
            constexpr std::uint32_t kFtIoError = 4;
            sim_ftdi_fail_call("FT_Write", 0, 1, kFtIoError);
        } else {
            test_support::loseWrite(*GetParam().adapter, 0);
        }
    }

    unsigned chip = 0;
    std::unique_ptr<Handle> handle;
};

TEST_P(NLBankSelection, ATransferWhoseSelectionIsLostIsNotSent) {
    struct Transfer {
        const char* name;
        std::function<NL_ErrorEnum(Handle&, std::array<std::uint32_t, 3>&)> run;
        bool read;
    };
    const std::uint32_t values[] = {0x11, 0x22, 0x33};
    const Transfer transfers[] = {
        {"single write", [](Handle& h, auto&) { return h.WriteSingleRegister(kIndex, 0x11, true); }, false},
        {"block write", [&](Handle& h, auto&) { return h.WriteRegisterBlock(kIndex, values, true, 3); },
         false},
        {"single read",
         [](Handle& h, auto& out) {
             std::uint32_t count = 1;
             return h.ReadRegisterBlock(kIndex, out.data(), &count, true, false);
         },
         true},
        {"block read",
         [](Handle& h, auto& out) {
             std::uint32_t count = 3;
             return h.ReadRegisterBlock(kIndex, out.data(), &count, true, false);
         },
         true},
    };
    for (const Transfer& t : transfers) {
        SCOPED_TRACE(t.name);
        // Fault-free, the transfer reaches register 8 of bank 2.
        std::array<std::uint32_t, 3> out{};
        ASSERT_EQ(t.run(*handle, out), eNL_OK);
        if (t.read) {
            std::uint8_t held = 0;
            ASSERT_EQ(sim_nl_get_register(chip, kBank, kAddress, &held), 0);
            EXPECT_EQ(out[0], held);
        }
        ASSERT_EQ(handle->SwitchToBank(kBankBefore), eNL_OK);
        const std::vector<std::uint8_t> before = chipRegisters(chip);

        loseNextWrite();
        out.fill(kMark);
        // A USB write that failed: 8, "Check USB to interface connection.", on every link.
        EXPECT_EQ(t.run(*handle, out), eNL_USB_ERROR);
        EXPECT_EQ(chipRegisters(chip), before);
        EXPECT_EQ(out, (std::array<std::uint32_t, 3>{kMark, kMark, kMark}));
        // The handle goes on as before.
        ASSERT_EQ(handle->SwitchToBank(kBankBefore), eNL_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, NLBankSelection, ::testing::ValuesIn(kLinks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
