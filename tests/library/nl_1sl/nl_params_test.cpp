// Parameters of a handle over the stand-in BiSS layer, checked at the chip: one parameter with
// write and read-back, the sync offset, and the whole parameter area bank by bank.
#include <array>
#include <map>
#include <random>
#include <tuple>

#include "nl_link_fixture.h"
#include "nl_parameter_area.h"

namespace {

using nl_link_test::Access;
using nl_link_test::LinkTest;

using Accesses = std::vector<Access>;
using nl_parameter_area::Place;

Access W(std::uint32_t bank, std::uint32_t address, std::uint32_t value) {
    return {true, bank, address, value};
}
Access R(std::uint32_t bank, std::uint32_t address, std::uint32_t value) {
    return {false, bank, address, value};
}

std::vector<Place> places(const Accesses& log) {
    std::vector<Place> out;
    for (const Access& a : log) {
        out.emplace_back(a.write, a.bank, a.address);
    }
    return out;
}

/// The image registers a parameter spans and their values, as the chip data lays them out.
struct Field {
    std::uint32_t first = 0;
    std::uint8_t count = 0;
    std::vector<std::uint32_t> values;
};
Field fieldOf(std::uint32_t number, std::uint64_t value) {
    NL_DataClass data;
    Field f;
    EXPECT_EQ(data.eSetParam(number, value, &f.first, &f.count), eNL_OK);
    for (std::uint32_t k = 0; k < f.count; ++k) {
        f.values.push_back(data.image()[f.first + k]);
    }
    return f;
}
std::uint32_t bankOf(std::uint32_t index) {
    return index < 128 ? 0 : index / 64 - 1;
}

class NLParamsTest : public LinkTest {};

TEST_F(NLParamsTest, SetParamInEveryMode) {
    // Image only: nothing sent, no interface needed.
    EXPECT_EQ(handle->SetParam(75, 19, eNL_WRITE_IMAGE), eNL_OK);
    EXPECT_EQ(param(75), 19u);
    EXPECT_EQ(handle->SetParam(75, 20, eNL_WRITE_CHIP), eNL_NO_INTERFACE);
    EXPECT_EQ(link->log.size(), 4u);  // the connection's own parameters only
    select();
    // One bit too wide: 7, nothing changes, nothing sent.
    EXPECT_EQ(handle->SetParam(75, 64, eNL_WRITE_AND_VERIFY), eNL_INVALID_VALUE);
    EXPECT_EQ(handle->SetParam(9999, 1, eNL_WRITE_CHIP), eNL_INVALID_PARAMETER);
    EXPECT_EQ(param(75), 20u);
    EXPECT_TRUE(link->log.empty());
    // The image holds the chip's settings once its parameters were read: the bits beside a
    // parameter then go as the image holds them, with nothing read first.
    ASSERT_EQ(handle->ReadParams(), eNL_OK);
    forget();

    const Field field = fieldOf(75, 33);
    Accesses written;
    Accesses verified;
    for (std::uint32_t k = 0; k < field.count; ++k) {
        const std::uint32_t index = field.first + k;
        const Access select = W(0, 64, bankOf(index));
        const Access write = W(bankOf(index), index % 64, field.values[k]);
        written.insert(written.end(), {select, write});
        verified.insert(verified.end(),
                        {select, write, select, R(bankOf(index), index % 64, field.values[k])});
    }
    EXPECT_EQ(handle->SetParam(75, 33, eNL_WRITE_CHIP), eNL_OK);
    EXPECT_EQ(chip->log, written);
    forget();
    EXPECT_EQ(handle->SetParam(75, 33, eNL_WRITE_AND_VERIFY), eNL_OK);
    EXPECT_EQ(chip->log, verified);
    // The chip keeps another value: 12 and the old value back in the image.
    chip->stuck.insert({bankOf(field.first), field.first % 64});
    EXPECT_EQ(handle->SetParam(75, 5, eNL_WRITE_AND_VERIFY), eNL_VERIFY_FAILED);
    EXPECT_EQ(param(75), 33u);
    // A failed transfer likewise.
    link->failCalls("WriteSlaveRegister 0 0 " + std::to_string(field.first % 64) + " ", 14);
    EXPECT_EQ(handle->SetParam(75, 6, eNL_WRITE_CHIP), eNL_ACCESS_DENIED);
    EXPECT_EQ(param(75), 33u);
}

TEST_F(NLParamsTest, UnbankedAndMirroredRegisters) {
    select();
    // Parameter 126 lies in bank 14, register 1; its copy in register 65 is not sent.
    const Field field = fieldOf(126, 0xA7);
    ASSERT_EQ(field.first, 15u * 64 + 1);
    EXPECT_EQ(handle->SetParam(126, 0xA7, eNL_WRITE_CHIP), eNL_OK);
    EXPECT_EQ(chip->log, (Accesses{W(0, 64, 14), W(14, 1, field.values[0])}));
}

TEST_F(NLParamsTest, SyncOffsetAtTheTopOfItsField) {
    struct Case {
        std::uint32_t value;
        std::uint32_t bits;
        NL_ErrorEnum result;
        std::uint64_t stored;
    };
    const Case cases[] = {
        {5, 3, eNL_OK, 20},
        {1, 1, eNL_OK, 16},
        {0xFF, 4, eNL_OK, 30},
        {1, 0, eNL_INVALID_VALUE, 30},
        {1, 5, eNL_INVALID_VALUE, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << "/" << c.bits);
        EXPECT_EQ(handle->AdjustSyncOffset(c.value, c.bits, eNL_WRITE_IMAGE), c.result);
        EXPECT_EQ(param(20), c.stored);
    }
    select();
    EXPECT_EQ(handle->AdjustSyncOffset(3, 2, eNL_WRITE_AND_VERIFY), eNL_OK);
    EXPECT_EQ(slave().registers().readBanked(0, 10) >> 3, 24u);
}

TEST_F(NLParamsTest, ProtocolSelectorWrittenBeforeTheLinkChanges) {
    select();
    // The image holds the chip's settings (its parameters read): the writes read nothing first.
    ASSERT_EQ(handle->ReadParams(), eNL_OK);
    param(75, 13);
    param(76, 12);
    std::uint32_t count = 1;
    std::uint32_t value = 0;
    ASSERT_EQ(handle->ReadRegister(0, &count, &value), eNL_OK);
    link->log.clear();
    // Written and read back over the BiSS set-up; only then does the link turn to SSI.
    EXPECT_EQ(handle->SetParam(82, 1, eNL_WRITE_AND_VERIFY), eNL_OK);
    EXPECT_EQ(link->calls("SetComParam").size(), 0u);
    EXPECT_EQ(param(82), 1u);
    EXPECT_TRUE(handle->bConfigChanged());
    EXPECT_EQ(slave().registers().readBanked(6, 10) & 0x40, 0x40);
    ASSERT_EQ(handle->ReadRegister(0, &count, &value), eNL_OK);
    EXPECT_EQ(link->calls("SetComParam 2"), std::vector<std::string>{"SetComParam 2 2"});
    // A failed write leaves the old value; without an interface nothing changes either.
    link->failCalls("WriteSlaveRegister 0 0 10 ", 14);
    EXPECT_EQ(handle->SetParam(82, 0, eNL_WRITE_CHIP), eNL_ACCESS_DENIED);
    EXPECT_EQ(param(82), 1u);
    ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_NONE, ""), eNL_OK);
    EXPECT_EQ(handle->SetParam(82, 0, eNL_WRITE_CHIP), eNL_NO_INTERFACE);
    EXPECT_EQ(param(82), 1u);
}

// ---- The whole parameter area ----------------------------------------------------------------

TEST_F(NLParamsTest, WholeAreaTouchesExactlyItsRegisters) {
    select();
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended);
        if (extended) {
            ASSERT_EQ(handle->eExtendedParametersOn(), eNL_OK);
        }
        const std::uint32_t lastBank = extended ? 15 : 14;
        forget();
        EXPECT_EQ(handle->ReadParams(), eNL_OK);
        EXPECT_EQ(places(chip->log), nl_parameter_area::transfer(false, lastBank));
        EXPECT_EQ(slave().registers().read(64), lastBank);
        forget();
        EXPECT_EQ(handle->WriteParams(), eNL_OK);
        EXPECT_EQ(places(chip->log), nl_parameter_area::transfer(true, lastBank));
    }
}

TEST_F(NLParamsTest, ReadParamsChangesTheImageOnlyWhenEveryBankWasRead) {
    select();
    slave().registers().writeBanked(0, 3, 0x31);
    slave().registers().writeBanked(14, 16, 0x41);
    handle->data().eSetRegister(3, 0x99);
    // Bank 9 fails: the image is as before, the bank register stays at the failing bank.
    link->failCalls("ReadSlaveRegister 0 0 0 9", 14);
    EXPECT_EQ(handle->ReadParams(), eNL_ACCESS_DENIED);
    EXPECT_EQ(handle->data().image()[3], 0x99u);
    EXPECT_EQ(slave().registers().read(64), 9u);
    EXPECT_EQ(handle->ReadParams(), eNL_OK);
    EXPECT_EQ(handle->data().image()[3], 0x31u);
    EXPECT_EQ(handle->data().image()[15 * 64 + 16], 0x41u);
    // WriteParams stops at its first failure.
    forget();
    link->failCalls("WriteSlaveRegister 0 0 64 2", 14);
    EXPECT_EQ(handle->WriteParams(), eNL_ACCESS_DENIED);
    EXPECT_EQ(chip->writes().back().bank, 1u);
}

TEST_F(NLParamsTest, ChipToChipThroughTheImage) {
    std::mt19937 random(27);
    auto fill = [&random](sim::biss::Slave& s) {
        for (std::uint32_t bank = 0; bank < 16; ++bank) {
            for (std::uint8_t a = 0; a < 64; ++a) {
                s.registers().writeBanked(static_cast<std::uint8_t>(bank), a,
                                          static_cast<std::uint8_t>(random()));
            }
        }
        for (std::uint8_t a = 65; a < 128; ++a) {
            s.registers().write(a, static_cast<std::uint8_t>(random()));
        }
    };
    auto snapshot = [](sim::biss::Slave& s) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> all;
        for (std::uint32_t bank = 0; bank < 16; ++bank) {
            for (std::uint8_t a = 0; a < 64; ++a) {
                all[{bank, a}] = s.registers().readBanked(static_cast<std::uint8_t>(bank), a);
            }
        }
        for (std::uint8_t a = 65; a < 128; ++a) {
            all[{0, a}] = s.registers().read(a);
        }
        return all;
    };
    select();
    ASSERT_EQ(handle->eExtendedParametersOn(), eNL_OK);
    fill(slave());
    const auto a = snapshot(slave());
    ASSERT_EQ(handle->ReadParams(), eNL_OK);

    chip = attach(0);
    fill(slave());
    const auto b = snapshot(slave());
    ASSERT_EQ(handle->WriteParams(), eNL_OK);
    const auto after = snapshot(slave());
    std::set<std::pair<std::uint32_t, std::uint32_t>> written;
    for (const Access& w : chip->writes()) {
        written.insert({w.bank, w.address});
    }
    for (const auto& [place, value] : after) {
        SCOPED_TRACE(testing::Message() << place.first << ":" << place.second);
        EXPECT_EQ(value, written.count(place) != 0 ? a.at(place) : b.at(place));
    }
}

}  // namespace
