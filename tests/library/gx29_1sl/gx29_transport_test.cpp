// The GX29 chip object's register-word transport and link set-up on the stand-in BiSS layer over
// the simulated bus with a simulated GX29 chip: the register transfers each operation makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "library/gx29_1sl/gx29_bus_fixture.h"

namespace {

using test_support::BusBiss;
using Calls = test_support::Calls;
using GX29Transport = test_support::GX29BusTest;

TEST_F(GX29Transport, WindowAndBankTraffic) {
    struct Case {
        const char* name;
        bool bank;
        std::function<int(GX29Class&)> run;
        Calls traffic;
    };
    std::int32_t v[2] = {};
    const std::int32_t pair[2] = {0x1111, 0x2222};
    const Case cases[] = {
        {"window read 0x0402",
         false,
         [&](GX29Class& c) { return c.eReadWord(0x0402, v, true); },
         {"W 5C 02", "W 5D 04", "R 5E 2"}},
        {"window read without high byte",
         false,
         [&](GX29Class& c) { return c.eReadWord(0x0402, v, false); },
         {"W 5C 02", "R 5E 2"}},
        {"window write 0x406A",
         false,
         [&](GX29Class& c) { return c.eWriteWord(0x406A, 0x1234, 0); },
         {"W 5C 6A", "W 5D 40", "W 5E 34", "W 5F 12"}},
        {"bank write 0x406A",
         true,
         [&](GX29Class& c) { return c.eWriteWord(0x406A, 0x1234, 0); },
         {"W 40 0E", "W 00 34", "W 01 12"}},
        {"two reads in bank 13",
         true,
         [&](GX29Class& c) { return c.eReadWord(0x4048, v, true) | c.eReadWord(0x404A, v, true); },
         {"W 40 0D", "R 00 2", "R 02 2"}},
        {"read after a write in another bank",
         true,
         [&](GX29Class& c) {
             return c.eWriteWord(0x0100, 1, 0) | c.eReadWord(0x0102, v, true) | c.eReadWord(0x4048, v, true);
         },
         {"W 40 05", "W 00 01", "W 01 00", "R 02 2", "W 40 0D", "R 00 2"}},
        {"bank read 0xE000",
         true,
         [&](GX29Class& c) { return c.eReadWord(0xE000, v, true); },
         {"W 40 10", "R 00 2"}},
        {"word 0x42 read, window",
         false,
         [&](GX29Class& c) { return c.eReadWord(0x42, v, true); },
         {"R 61 1"}},
        {"word 0x42 write, bank",
         true,
         [&](GX29Class& c) { return c.eWriteWord(0x42, 0x125A, 0); },
         {"W 61 5A"}},
        {"run from 0x00FE",
         false,
         [&](GX29Class& c) { return c.eReadRegister(0x00FE, v, 2); },
         {"W 5C FE", "W 5D 00", "R 5E 2", "W 5C 00", "W 5D 01", "R 5E 2"}},
        {"run within one high byte",
         false,
         [&](GX29Class& c) { return c.eReadRegister(0x0402, v, 2); },
         {"W 5C 02", "W 5D 04", "R 5E 2", "W 5C 04", "R 5E 2"}},
        {"written run",
         false,
         [&](GX29Class& c) { return c.eWriteRegister(0x0400, pair, 2); },
         {"W 5C 00", "W 5D 04", "W 5E 11", "W 5F 11", "W 5C 02", "W 5D 04", "W 5E 22", "W 5F 22"}},
        {"enable the I2C bridge",
         false,
         [&](GX29Class& c) { return c.eEnableI2cBridge(0); },
         {"W 40 18", "R 10 1", "W 10 02", "R 11 1", "W 11 02"}},
    };
    for (const Case& c : cases) {
        select(c.bank);
        EXPECT_EQ(c.run(*chip), 0) << c.name;
        EXPECT_EQ(transfers(), c.traffic) << c.name;
    }
}

// The bank table walked whole under bank access: the first and the last word of every bank are
// read through register 0x40 and the bank's registers from 0x00 (word 0x0042 of bank 3 travels
// through register 0x61 instead), and written the same way but for the read-only bank 16; the
// words beside a bank that lie in no bank send nothing.
TEST_F(GX29Transport, EveryBankOfTheBankTable) {
    struct Bank {
        std::uint32_t number, first, last;
    };
    const Bank banks[] = {{0, 0x0000, 0x0007},  {1, 0x0008, 0x0011},  {2, 0x0012, 0x0017},
                          {3, 0x0018, 0x0043},  {4, 0x0054, 0x005D},  {5, 0x0100, 0x011B},
                          {6, 0x0200, 0x0203},  {7, 0x0400, 0x0415},  {8, 0x0508, 0x050D},
                          {9, 0x0700, 0x0717},  {10, 0x4000, 0x4009}, {11, 0x400A, 0x4039},
                          {12, 0x403C, 0x4041}, {13, 0x4048, 0x4069}, {14, 0x406A, 0x4093},
                          {15, 0x4094, 0x40A1}, {16, 0xE000, 0xE003}};
    auto inABank = [&](std::uint32_t word) {
        return std::any_of(std::begin(banks), std::end(banks),
                           [word](const Bank& b) { return word >= b.first && word <= b.last; });
    };
    select(true);
    for (const Bank& b : banks) {
        const std::uint32_t lastWord = b.last == 0x0043 ? 0x0040 : b.last - 1;
        for (const std::uint32_t word : {b.first, lastWord}) {
            SCOPED_TRACE(testing::Message() << "bank " << b.number << " word " << std::hex << word);
            const auto reg = hex(word - b.first);
            const auto high = hex(word - b.first + 1);
            const auto value = static_cast<std::uint16_t>(0x3000 | (word & 0xFF));  // bit 8 clear: no SSI
            if (b.number != 16) {
                link->log.clear();
                ASSERT_EQ(chip->eWriteWord(word, value, 0), 0);
                EXPECT_EQ(transfers(), (Calls{"W 40 " + hex(b.number), "W " + reg + " " + hex(value & 0xFF),
                                              "W " + high + " " + hex(value >> 8)}));
                EXPECT_EQ(chipWord(static_cast<std::uint16_t>(word)), value);
            } else {
                sim_gx_set_word(gx, static_cast<std::uint16_t>(word), value);
            }
            // Another bank selected first, so that the read selects the word's bank again.
            std::int32_t read = -1;
            ASSERT_EQ(chip->eReadWord(b.number == 0 ? 0x0008 : 0x0000, &read, true), 0);
            link->log.clear();
            ASSERT_EQ(chip->eReadWord(word, &read, true), 0);
            EXPECT_EQ(transfers(), (Calls{"W 40 " + hex(b.number), "R " + reg + " 2"}));
            EXPECT_EQ(read, value);
        }
        for (const std::uint32_t outside : {b.first - 2, b.last + 1}) {
            if (b.first == 0 || inABank(outside)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "beside bank " << b.number << ": " << std::hex << outside);
            std::int32_t read = 7;
            link->log.clear();
            EXPECT_EQ(chip->eReadWord(outside, &read, true), 6);
            EXPECT_EQ(chip->eWriteWord(outside, 1, 0), 6);
            EXPECT_EQ(read, 7);
            EXPECT_TRUE(transfers().empty());
        }
    }
}

TEST_F(GX29Transport, WordsArriveAndReturn) {
    for (const bool bank : {false, true}) {
        select(bank);
        ASSERT_EQ(chip->eWriteWord(0x406A, 0x1234, 0), 0);
        EXPECT_EQ(chipWord(0x406A), 0x1234);
        ASSERT_EQ(sim_gx_set_word(gx, 0x0402, 0xBEEF), 0);
        std::int32_t value = 0;
        ASSERT_EQ(chip->eReadWord(0x0402, &value, true), 0);
        EXPECT_EQ(value, 0xBEEF);
        ASSERT_EQ(chip->eReadWord(0x42, &value, true), 0);
        ASSERT_EQ(chip->eWriteWord(0x42, 0x015A, 0), 0);
        ASSERT_EQ(chip->eReadWord(0x42, &value, true), 0);
        EXPECT_EQ(value, 0x5A);
        ASSERT_EQ(chip->eReadWord(0xE002, &value, true), 0);
        EXPECT_EQ(value, SIM_GX29_REVISION) << bank;
    }
    EXPECT_EQ(chip->selectedBank(), 16);
    EXPECT_EQ(chip->cachedHighByte(), 0xFFFFu);
}

TEST_F(GX29Transport, RefusedArgumentsSendNothing) {
    select(true);
    std::int32_t v[2] = {7, 7};
    EXPECT_EQ(chip->eWriteWord(0x0600, 1, 0), 6);  // in no bank
    EXPECT_EQ(chip->eReadWord(0x0600, v, true), 6);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(chip->eReadRegister(0x0401, v, 2), 6);
    EXPECT_EQ(chip->eWriteRegister(0x0401, v, 2), 6);
    EXPECT_EQ(chip->eReadRegister(0xFFFC, v, 3), 6);
    EXPECT_EQ(chip->eReadRegister(0x0400, v, 0), 0);
    EXPECT_EQ(chip->eSetRegister(0xE002, 0x9121, 2), 0);
    std::int32_t revision = 0;
    EXPECT_EQ(chip->eGetRegister(0xE002, &revision), 0);
    EXPECT_EQ(revision, 0x9121);
    // A value the correction rules change is stored corrected and not sent.
    EXPECT_EQ(chip->eSetRegister(0x000C, 0x0013, 2), 21);
    EXPECT_TRUE(transfers().empty());
}

TEST_F(GX29Transport, SetRegisterModes) {
    select();
    EXPECT_EQ(chip->eSetRegister(0x0402, 0x1111, 0), 0);
    EXPECT_TRUE(transfers().empty());
    EXPECT_EQ(chip->eSetRegister(0x0402, 0x2222, 1), 0);
    EXPECT_EQ(chipWord(0x0402), 0x2222);
    EXPECT_EQ(chip->eSetRegister(0x0402, 0x3333, 2), 0);
    EXPECT_EQ(chipWord(0x0402), 0x3333);
    // The data high byte is refused: the chip keeps its word, the verify finds it.
    link->failCalls("WriteSlaveRegister 0 0 95", 14);
    EXPECT_EQ(chip->eSetRegister(0x0402, 0x4444, 2), 11);
    std::int32_t image = 0;
    chip->eGetRegister(0x0402, &image);
    EXPECT_EQ(image, 0x4444);

    ASSERT_EQ(chip->eSetInterface(kGx29None, ""), 0);
    EXPECT_EQ(chip->eSetRegister(0x0402, 1, 0), 0);
    EXPECT_EQ(chip->eSetRegister(0x0402, 1, 1), 4);
    EXPECT_EQ(chip->eWriteWord(0x0402, 1, 0), 18);
    EXPECT_EQ(chip->eReadWord(0x0402, &image, true), 18);
    EXPECT_EQ(chip->eWriteRegister(0x0402, &image, 1), 18);
}

TEST_F(GX29Transport, EveryFailedTransferIsReported) {
    struct Case {
        bool bank;
        const char* failing;  // log prefix of the failing call
        int status;
        bool write;
        std::uint32_t address;
        int result;
    };
    const Case cases[] = {
        {false, "WriteSlaveRegister 0 0 93", 14, true, 0x0402, 14},
        {false, "WriteSlaveRegister 0 0 95", 24, true, 0x0402, 14},
        {false, "ReadSlaveRegister 0 0 94", 15, false, 0x0402, 13},
        {true, "WriteSlaveRegister 0 0 64", 15, true, 0x0402, 13},
        {true, "WriteSlaveRegister 0 0 3 ", 14, true, 0x0402, 14},  // the data high byte after the bank
        {true, "WriteSlaveRegister 0 0 64", 14, false, 0x4048, 14},
    };
    for (const Case& c : cases) {
        select(c.bank);
        link->failCalls(c.failing, c.status);
        std::int32_t value = 0;
        EXPECT_EQ(c.write ? chip->eWriteWord(c.address, 0x1234, 0) : chip->eReadWord(c.address, &value, true),
                  c.result)
            << c.failing;
        link->fault = nullptr;
        if (c.bank && std::string(c.failing).ends_with(" 64")) {
            EXPECT_EQ(chip->selectedBank(), -1);  // the next access selects the bank again
        }
    }
    // A run ends at its first failure.
    select();
    link->failCalls("ReadSlaveRegister", 14, -1);
    std::int32_t run[3] = {};
    EXPECT_EQ(chip->eReadRegister(0x0400, run, 3), 14);
    EXPECT_EQ(transfers().size(), 3u);
}

TEST_F(GX29Transport, LinkSetUpOnlyWhenSomethingChanged) {
    select();
    EXPECT_EQ(chip->ulConfigBiss(gx::kLinkRegisters), 0);
    EXPECT_TRUE(link->log.empty());
    ASSERT_EQ(chip->eSetConfig(5, 7), 0);
    EXPECT_EQ(chip->ulConfigBiss(gx::kLinkRegisters), 0);
    EXPECT_EQ(link->calls("SetComParam 4"), Calls{"SetComParam 4 7"});
    // A failing set-up is reported and tried again by the next call.
    link->log.clear();
    ASSERT_EQ(chip->eSetConfig(6, 9), 0);
    link->failCalls("WriteMasterParams", 8);
    EXPECT_EQ(chip->ulConfigBiss(gx::kLinkRegisters), 8);
    EXPECT_EQ(chip->ulConfigBiss(gx::kLinkRegisters), 0);
    EXPECT_EQ(link->calls("WriteMasterParams").size(), 2u);
}

// What the master holds decides whether a set-up is sent: the link mode's internal value is kept as
// the chip object's design has it, but nothing decides by it, and a re-configuration marked pending
// forgets the set-up held.
TEST_F(GX29Transport, TheSetUpHeldDecides) {
    select();
    std::int32_t value = -1;
    ASSERT_EQ(chip->data().GetInternalValue(gx::kLinkModeApplied, &value), 0);
    EXPECT_EQ(value, gx::kLinkRegisters);
    chip->data().SetInternalValue(gx::kLinkModeApplied, gx::kLinkSsi);
    EXPECT_EQ(chip->ulConfigBiss(gx::kLinkRegisters), 0);
    EXPECT_TRUE(link->log.empty());
    chip->data().SetInternalValue(gx::kReconfigurationPending, 1);
    EXPECT_EQ(chip->ulConfigBiss(gx::kLinkRegisters), 0);
    EXPECT_EQ(link->calls("WriteMasterParams").size(), 1u);
    ASSERT_EQ(chip->data().GetInternalValue(gx::kLinkModeApplied, &value), 0);
    EXPECT_EQ(value, gx::kLinkRegisters);
    ASSERT_EQ(chip->data().GetInternalValue(gx::kReconfigurationPending, &value), 0);
    EXPECT_EQ(value, 0);
}

// After the position set-up of a line of eight, the register-access and SSI-write set-ups leave
// channels 3 to 7 without data: the frames of either set-up fit a master of three data channels.
TEST_F(GX29Transport, RegisterFramesEndAfterThreeChannels) {
    ASSERT_EQ(chip->eUseRevision(0x9041), 0);
    select();
    chip->setSlaveCount(8);
    for (const int mode : {gx::kLinkRegisters, gx::kLinkSsi}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chip->ulConfigBiss(gx::kLinkPositions), 0);
        for (std::uint32_t channel = 3; channel < 8; ++channel) {
            ASSERT_NE(link->frame[channel][0], 0u) << channel;
        }
        EXPECT_EQ(chip->ulConfigBiss(mode), 0);
        EXPECT_EQ(link->frame[0][0], 64u);
        for (std::uint32_t channel = 3; channel < 8; ++channel) {
            EXPECT_EQ(link->frame[channel][0], 0u) << channel;
            EXPECT_EQ(link->frame[channel][1], 0u) << channel;
        }
    }
}

// A position set-up counts as made only once the master has it whole, for the chip's frame the
// image gives: each case below makes it once more, and the call after it sends nothing.
TEST_F(GX29Transport, PositionSetUpMadeAgainUntilTheMasterHoldsIt) {
    ASSERT_EQ(chip->eUseRevision(0x9041), 0);
    auto expectSetUpOnceThenNothing = [this](const char* what) {
        SCOPED_TRACE(what);
        link->log.clear();
        EXPECT_EQ(chip->ulConfigBiss(gx::kLinkPositions), 0);
        EXPECT_EQ(link->calls("WriteMasterParams").size(), 1u);
        EXPECT_EQ(link->calls("WriteMasterRegister E5").size(), 1u);
        link->log.clear();
        EXPECT_EQ(chip->ulConfigBiss(gx::kLinkPositions), 0);
        EXPECT_TRUE(link->log.empty());
    };
    // Selected from none: the set-up of the selection wrote neither master registers nor
    // master parameters.
    ASSERT_EQ(chip->eSetInterface(kGx29Ru4z, ""), 0);
    EXPECT_TRUE(link->calls("WriteMasterParams").empty());
    expectSetUpOnceThenNothing("selected from none");
    // A master register that did not answer; the set-up's result stays that of the frames.
    chip->data().SetInternalValue(gx::kReconfigurationPending, 1);
    link->failCalls("WriteMasterRegister E5", 8);
    EXPECT_EQ(chip->ulConfigBiss(gx::kLinkPositions), 0);
    expectSetUpOnceThenNothing("a master register did not answer");
    // The chip's frame changed in the image alone (a parameter file loaded, say).
    chip->data().SetParamInImage(46, 0, 31, nullptr, nullptr);
    expectSetUpOnceThenNothing("the chip's frame changed");
    EXPECT_EQ(link->frame[0][0], 38u);
}

TEST_F(GX29Transport, PositionFrameOfTheChip) {
    struct Case {
        std::uint32_t p38, p40, p41, p46;
        std::uint32_t polynomial, inverted, length;
    };
    const Case cases[] = {
        {0, 0, 1, 31, 0x190D9, 1, 48}, {0, 0, 0, 31, 0x43, 1, 38}, {1, 0, 0, 25, 0, 0, 24},
        {1, 1, 1, 25, 0, 0, 23},       {1, 2, 0, 25, 0, 0, 18},
    };
    ASSERT_EQ(chip->eUseRevision(0x9041), 0);
    select();
    for (const Case& c : cases) {
        auto& data = chip->data();
        data.SetParamInImage(38, 0, c.p38, nullptr, nullptr);
        data.SetParamInImage(40, 0, c.p40, nullptr, nullptr);
        data.SetParamInImage(41, 0, c.p41, nullptr, nullptr);
        data.SetParamInImage(46, 0, c.p46, nullptr, nullptr);
        data.SetInternalValue(gx::kReconfigurationPending, 1);
        link->log.clear();
        ASSERT_EQ(chip->ulConfigBiss(gx::kLinkPositions), 0);
        EXPECT_EQ(link->frame[0][1], c.polynomial) << c.p38 << c.p41;
        EXPECT_EQ(link->frame[0][2], c.inverted);
        EXPECT_EQ(link->frame[0][0], c.length);
        EXPECT_EQ(link->frame[1][0], 0u);  // channels past the slaves are cleared
        EXPECT_FALSE(link->calls("WriteMasterRegister").empty());
    }
}

// The register test of the master, on a master whose register 0xE2 holds 0x5A: one transfer of it
// fails in each row (the hook sees the call before it acts).
TEST_F(GX29Transport, TheMasterRegisterTestDecidesTheSelection) {
    const std::string read = "ReadMasterRegister E2";
    const std::string test = "WriteMasterRegister E2 17";
    const std::string writeBack = "WriteMasterRegister E2 90";
    struct Case {
        const char* what;
        std::string failing;
        int occurrence;   ///< of the failing call's text, from 0
        bool doneAnyway;  ///< the call acts though it reports failure (its answer lost)
        int result;
        std::vector<std::string> traffic;
    };
    const Case cases[] = {
        {"none fails", "", 0, false, 0, {read, test, read, writeBack}},
        {"the first read: nothing is written", read, 0, false, 12, {read}},
        {"the write of 0x11, which moves nothing", test, 0, false, 12, {read, test, read}},
        {"the write of 0x11, which reaches the master", test, 0, true, 0, {read, test, read, writeBack}},
        {"the read-back", read, 1, false, 12, {read, test, read}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link->fault = nullptr;
        ASSERT_EQ(chip->eSetInterface(kGx29None, ""), 0);
        link->master[0xE2] = 0x5A;
        auto seen = std::make_shared<int>(0);
        link->fault = [this, &c, seen](const std::string& call) {
            if (call != c.failing || (*seen)++ != c.occurrence) {
                return 0;
            }
            if (c.doneAnyway) {
                link->master[0xE2] = 0x11;
            }
            return 12;
        };
        link->log.clear();
        EXPECT_EQ(chip->eSetInterface(kGx29Ru4z, ""), c.result);
        std::vector<std::string> traffic;
        for (const std::string& call : link->log) {
            if (call.rfind("ReadMasterRegister E2", 0) == 0 ||
                call.rfind("WriteMasterRegister E2 ", 0) == 0) {
                traffic.push_back(call);
            }
            if (call.rfind("SetFrameParam", 0) == 0) {
                break;  // the link set-up of an accepted master
            }
        }
        EXPECT_EQ(traffic, c.traffic);
        std::int32_t selected = -1;
        chip->eGetInterface(&selected);
        EXPECT_EQ(selected, c.result == 0 ? static_cast<std::int32_t>(kGx29Ru4z) : 0);
    }
    link->fault = nullptr;
}

}  // namespace
