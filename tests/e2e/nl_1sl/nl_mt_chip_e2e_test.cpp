// Raw-data mode through the exports, loaded at run time, on simulated NL chips with external
// multiturn stages: on the BiSS line of the simulated adapters and directly on the bridge's SPI bus.
// The model is made on slave 0 and the handle then works on slave 2: every model operation leaves
// it there.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/nl_1sl/nl_api.h"
#include "e2e/nl_1sl/nl_two_stage_chip.h"
#include "sim/control.h"
#include "sim/control_nl.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

namespace {

using test_support::NlApi;
using Record = std::array<std::uint32_t, NL_RAW_RECORD_WORDS>;
using Records = std::vector<Record>;

NlApi& mt() {
    return test_support::loadedOnce<NlApi>(E2E_LIBRARY);
}

constexpr std::uint32_t kModelSlave = 0;
constexpr std::uint32_t kHandleSlave = 2;

using test_nl::kTwoStages;

/// Where the chip sits: a BiSS adapter's line, or the bridge's SPI bus.
struct Front {
    const char* name;
    const test_support::SimAdapter* adapter;  // null: SPI
};

void PrintTo(const Front& front, std::ostream* out) {
    *out << front.name;
}

const Front kFronts[] = {
    {"RU4Z", &test_support::kSimAdapters[1]},
    {"ZI3V", &test_support::kSimAdapters[0]},
    {"SPI", nullptr},
};

/// A stage layout on the chip's multiturn interface and the records its stages hold.
struct Stages {
    unsigned count, dataBits, low, f, g, h;
    Records records;
};

class NLMtChipE2E : public ::testing::TestWithParam<Front> {
protected:
    void SetUp() override {
        chip = test_nl::attachTwoStageChip(GetParam().adapter, kModelSlave);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(mt().NL_Open(&h), 0);
        const std::uint32_t interfaceId =
            spi() ? std::uint32_t{eNL_INTERFACE_SPI} : GetParam().adapter->interfaceNumber - 2;
        ASSERT_EQ(mt().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(interfaceId)), 0);
        if (!spi()) {
            std::uint8_t mask = 0;
            ASSERT_EQ(mt().NL_DetectBissConfiguration(h, &mask), 0);
        }
        ASSERT_EQ(mt().NL_Mt_FromChip(h, &model), 0);
        onSlave(kHandleSlave);
    }
    void TearDown() override {
        mt().NL_Mt_Delete(&model);
        mt().NL_Close(h);
        sim_biss_reset();
        sim_zi3v_reset();
    }
    bool spi() const { return GetParam().adapter == nullptr; }
    void onSlave(std::uint32_t slave) { ASSERT_EQ(mt().NL_SetConfig(h, eNL_CURRENT_SLAVE, slave), 0); }
    std::uint32_t currentSlave() const {
        std::uint32_t slave = 99;
        EXPECT_EQ(mt().NL_GetConfig(h, eNL_CURRENT_SLAVE, &slave), 0);
        return slave;
    }
    std::uint64_t chipParam(unsigned number) const {
        std::uint64_t value = 0;
        EXPECT_EQ(sim_nl_get_param(chip, number, &value), 0);
        return value;
    }
    void setStages(const Stages& s) {
        ASSERT_EQ(sim_nl_set_raw_layout(chip, s.count, s.dataBits, s.low, s.f, s.g, s.h), 0);
        for (unsigned k = 0; k < s.records.size(); ++k) {
            const Record& r = s.records[k];
            ASSERT_EQ(sim_nl_set_raw_stage(chip, k, r[0], r[1], static_cast<std::uint8_t>(r[2]),
                                           static_cast<std::uint8_t>(r[3])),
                      0);
        }
    }
    Records current(std::size_t stages) {
        Records out(stages + 1, Record{9, 9, 9, 9});
        EXPECT_EQ(mt().NL_Mt_CurrentRawData(model, out[0].data(), static_cast<int32_t>(out.size())), 0);
        EXPECT_EQ(out.back(), (Record{9, 9, 9, 9}));
        out.pop_back();
        return out;
    }

    unsigned chip = 0;
    int h = 0;
    NL_Mt* model = nullptr;
};

TEST_P(NLMtChipE2E, RawDataOfTheStagesAndTheSettingsRestored) {
    const std::map<unsigned, std::uint64_t> before = {{18, 16}, {19, 2},  {21, 1},  {23, 1},
                                                      {27, 0},  {76, 16}, {88, 16}, {117, 0}};
    // The chip's own layout.
    const Stages plain{2, 8, 2, 1, 0, 0, {{0xA5, 2, 1, 0}, {0x3C, 1, 0, 0}}};
    setStages(plain);
    ASSERT_EQ(mt().NL_Mt_EnableRawData(model), 0);
    EXPECT_EQ(currentSlave(), kHandleSlave);
    EXPECT_EQ(chipParam(18), 22u);
    EXPECT_EQ(chipParam(spi() ? 88 : 76), 22u);
    EXPECT_EQ(current(2), plain.records);
    EXPECT_EQ(currentSlave(), kHandleSlave);
    ASSERT_EQ(mt().NL_Mt_DisableRawData(model), 0);
    for (const auto& [p, value] : before) {
        EXPECT_EQ(chipParam(p), value) << p;
    }

    // Given layouts: interleaved, then Gray coded.
    const Stages interleaved{3, 5, 1, 2, 1, 0, {{0x11, 1, 0, 1}, {0x0A, 0, 1, 0}, {0x1F, 1, 1, 1}}};
    setStages(interleaved);
    const NL_MtRawDataConfig interleavedConfig{3, 5, 1, 2, 1, 0, 0};
    ASSERT_EQ(mt().NL_Mt_EnableRawDataWithConfig(model, &interleavedConfig), 0);
    EXPECT_EQ(chipParam(18), 24u);
    EXPECT_EQ(current(3), interleaved.records);
    ASSERT_EQ(mt().NL_Mt_DisableRawData(model), 0);

    const Stages gray{2, 3, 1, 0, 0, 1, {{5, 1, 0, 0}, {6, 0, 0, 0}}};
    setStages(gray);
    const NL_MtRawDataConfig grayConfig{2, 3, 1, 0, 0, 1, 0};
    ASSERT_EQ(mt().NL_Mt_EnableRawDataWithConfig(model, &grayConfig), 0);
    EXPECT_EQ(current(2), gray.records);

    // Deleting while on restores the chip.
    EXPECT_EQ(mt().NL_Mt_Delete(&model), 0);
    for (const auto& [p, value] : before) {
        EXPECT_EQ(chipParam(p), value) << p;
    }
    EXPECT_EQ(currentSlave(), kHandleSlave);
}

TEST_P(NLMtChipE2E, RefusedLengthLeavesTheChipAsItWas) {
    ASSERT_EQ(sim_nl_set_param(chip, 18, 32), 0);
    // The model read the chip when it was made: make it again.
    ASSERT_EQ(mt().NL_Mt_Delete(&model), 0);
    onSlave(kModelSlave);
    ASSERT_EQ(mt().NL_Mt_FromChip(h, &model), 0);
    onSlave(kHandleSlave);
    EXPECT_EQ(mt().NL_Mt_EnableRawData(model), eNL_INVALID_VALUE);
    EXPECT_EQ(currentSlave(), kHandleSlave);
    int code = 0;
    int type = 0;
    char text[NL_ERROR_TEXT_SIZE] = "";
    EXPECT_EQ(mt().NL_GetLastError(h, &code, &type, text), 0);
    EXPECT_EQ(code, eNL_INVALID_VALUE);
    EXPECT_EQ(type, eNL_ERRTYPE_ERROR);
    EXPECT_EQ(std::string(text),
              "Parameter MT_PDL would be set to 38 with the current settings. The maximum value of MT_PDL is "
              "32.\n");
    for (const auto& [p, value] :
         std::map<unsigned, std::uint64_t>{{18, 32}, {19, 2}, {21, 1}, {23, 1}, {76, 16}}) {
        EXPECT_EQ(chipParam(p), value) << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Fronts, NLMtChipE2E, ::testing::ValuesIn(kFronts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A chain of three chips ----------------------------------------------------------------------

// Three NL chips with 16-bit multiturn fields in their frames: the handle finds all three, and the
// model made on the middle chip reads that chip's stages and leaves the others as they were. On the
// ZI3V the library paces its lead-in bursts of control frames by an estimated frame length and then
// sleeps until they have run; those sleeps must pass for the simulated master too, as they do for
// a real one, or the last frames of a burst are still queued when the next register access starts
// and the search finds no slave.
constexpr unsigned kChips = 3;
constexpr std::uint32_t kModelChip = 1;

class NLMtChainE2E : public ::testing::TestWithParam<test_support::SimAdapter> {
protected:
    void SetUp() override {
        sim_biss_reset();
        test_support::prepareForLoadedLibrary(GetParam());
        for (unsigned chip = 0; chip < kChips; ++chip) {
            ASSERT_EQ(sim_nl_attach(chip), 0);
            for (const auto& [p, value] : kTwoStages) {
                ASSERT_EQ(sim_nl_set_param(chip, p, value), 0) << p;
            }
            ASSERT_EQ(sim_nl_set_raw_layout(chip, 2, 8, 2, 1, 0, 0), 0);
            for (unsigned stage = 0; stage < 2; ++stage) {
                ASSERT_EQ(sim_nl_set_raw_stage(chip, stage, 0x10 * chip + stage, stage + 1, 1, 0), 0);
            }
        }
        ASSERT_EQ(mt().NL_Open(&h), 0);
        ASSERT_EQ(mt().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(GetParam().interfaceNumber - 2)), 0);
    }
    void TearDown() override {
        mt().NL_Mt_Delete(&model);
        mt().NL_Close(h);
        sim_biss_reset();
    }
    void onSlave(std::uint32_t slave) { ASSERT_EQ(mt().NL_SetConfig(h, eNL_CURRENT_SLAVE, slave), 0); }
    static std::uint64_t chipParam(unsigned chip, unsigned number) {
        std::uint64_t value = 0;
        EXPECT_EQ(sim_nl_get_param(chip, number, &value), 0);
        return value;
    }

    int h = 0;
    NL_Mt* model = nullptr;
};

TEST_P(NLMtChainE2E, ModelOnTheMiddleChipReadsItsStages) {
    std::uint8_t mask = 0;
    ASSERT_EQ(mt().NL_DetectBissConfiguration(h, &mask), 0);
    ASSERT_EQ(mask, 0b111);
    for (std::uint32_t slave = 0; slave < kChips; ++slave) {
        onSlave(slave);
        EXPECT_EQ(mt().NL_ReadParams(h), 0) << slave;
        std::uint64_t length = 0;
        EXPECT_EQ(mt().NL_GetParam(h, 76, &length), 0);
        EXPECT_EQ(length, 16u) << slave;
    }

    onSlave(kModelChip);
    ASSERT_EQ(mt().NL_Mt_FromChip(h, &model), 0);
    onSlave(kHandleSlave);
    ASSERT_EQ(mt().NL_Mt_EnableRawData(model), 0);
    EXPECT_EQ(chipParam(kModelChip, 18), 22u);  // 2 x (8 data + 2 low + 1 extra bits)
    Records records(3, Record{9, 9, 9, 9});
    ASSERT_EQ(mt().NL_Mt_CurrentRawData(model, records[0].data(), 3), 0);
    EXPECT_EQ(records, (Records{{0x10, 1, 1, 0}, {0x11, 2, 1, 0}, {9, 9, 9, 9}}));
    ASSERT_EQ(mt().NL_Mt_DisableRawData(model), 0);
    std::uint32_t slave = 99;
    EXPECT_EQ(mt().NL_GetConfig(h, eNL_CURRENT_SLAVE, &slave), 0);
    EXPECT_EQ(slave, kHandleSlave);
    for (unsigned chip = 0; chip < kChips; ++chip) {
        for (const auto& [p, value] : kTwoStages) {
            EXPECT_EQ(chipParam(chip, p), value) << chip << " " << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, NLMtChainE2E,
                         ::testing::Values(test_support::kZi3v, test_support::kRu4z, test_support::kVo5z),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
