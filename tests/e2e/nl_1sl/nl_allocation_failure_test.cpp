// The NL library under memory exhaustion (support/allocation_failure_table.h), over the direct
// SPI cable and each simulated BiSS adapter: selection and slave search, parameters and
// registers, sensor frames and the multiturn tools on the chip; the files and the offset analysis,
// which touch no adapter, once.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/nl_1sl/nl_api.h"
#include "e2e/nl_1sl/nl_two_stage_chip.h"
#include "sim/control.h"
#include "sim/control_nl.h"
#include "support/allocation_failure_table.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

namespace allocation = test_support::allocation;
using allocation::Export;
using test_support::SimAdapter;

using Api = test_support::NlApi;

// Gives the fixture the table of library functions. The first call also sets the allocation scope,
// so a test has to reach the library through this function before it makes allocations fail.
const Api& api() {
    const Api& loaded = test_support::loadedOnce<Api>(E2E_LIBRARY);
    // A function-local static is initialised once, so the scope is set on the first call and later
    // calls only return the table. The lambda is called on the spot, and its `true` merely gives
    // the static a value.
    static const bool scoped = [&loaded] {
        const auto address = [](auto function) { return reinterpret_cast<const void*>(function); };
        // The library is named by the address of one of its own functions, the simulators by four
        // of theirs in a separate list.
        allocation::setScope(address(loaded.NL_Open), {address(&sim_ftdi_reset), address(&sim_usb_reset),
                                                       address(&sim_biss_reset), address(&sim_nl_attach)});
        return true;
    }();
    (void)scoped;
    return loaded;
}

/// Where the chip sits: a BiSS adapter's line, or the bridge's SPI bus (adapter null).
struct Link {
    const char* name;
    // Null stands for SPI, which makes this pointer the switch between the two kinds of link:
    // spi() tests it, and interfaceId() may follow it only when it is set.
    const SimAdapter* adapter;
};

using Case = allocation::Case<Link>;

/// A parameter register of bank 1 (register 10) that takes any byte: image index 138.
constexpr unsigned kBank = 1;
constexpr unsigned kAddress = 10;
// The image index counts 64 registers to a bank and starts one bank further on: (1 + 1) * 64 + 10
// = 138. Steps that go through the handle's image use this index, steps on the simulated chip use
// kBank and kAddress, and both mean the same register.
constexpr std::uint32_t kImageIndex = (kBank + 1) * 64 + kAddress;
/// The single-turn offset, a 32-bit parameter the chip keeps as it is written.
constexpr std::uint32_t kOffsetParameter = 117;

/// The stages behind the chip's multiturn interface (test_nl::kTwoStages).
using Record = std::array<std::uint32_t, NL_RAW_RECORD_WORDS>;
// The two records differ in their first three words, so stages returned in the wrong order do not
// compare equal. Words 2 and 3 are narrowed to bytes in SetUp and must stay below 256.
const std::array<Record, 2> kStageRecords = {Record{0xA5, 2, 1, 0}, Record{0x3C, 1, 0, 0}};

/// Failure points per export: 40, fewer for the calls that run banks of registers over the
/// ZI3V, each register in the control bits of frames (tens of thousands of allocations).
constexpr allocation::Limits kLimits{40, 800000};

// Holds one chip, one handle and the results that an export's call leaves for its check.
// Googletest builds a new fixture for each case, so a case starts without a model or an analysis;
// within the case, later rounds find what earlier ones left, which is why the prepare steps delete
// or test for null first.
class NlAllocationFailure : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        chip = test_nl::attachTwoStageChip(GetParam().adapter.adapter, 0);
        // The attach helper returns the chip's number, not a status, so its failures show only
        // here. Stopping now keeps the calls below from working on a chip that was not set up.
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(sim_nl_set_raw_layout(chip, 2, 8, 2, 1, 0, 0), 0);
        for (unsigned k = 0; k < kStageRecords.size(); ++k) {
            const Record& r = kStageRecords[k];
            ASSERT_EQ(sim_nl_set_raw_stage(chip, k, r[0], r[1], static_cast<std::uint8_t>(r[2]),
                                           static_cast<std::uint8_t>(r[3])),
                      0);
        }
        ASSERT_EQ(nl.NL_Open(&h), 0);
        ASSERT_EQ(select(), 0);
        // Fills the handle's parameter image, which SaveParams and WriteParams then start from.
        // The offline exports go through this too, over SPI.
        ASSERT_EQ(nl.NL_ReadParams(h), 0);
    }
    void TearDown() override {
        // Googletest runs TearDown even after a fatal failure in SetUp, so both pointers may still
        // be null here, as they are for exports that use neither. The model goes before the handle
        // it was made from.
        nl.NL_Mt_Delete(&model);
        nl.NL_Mt_OffsetAnalysis_Delete(&analysis);
        // Also a check: after the failed allocations of the case, the handle must still close with
        // 0.
        EXPECT_EQ(nl.NL_Close(h), 0);
        sim_biss_reset();
        sim_zi3v_reset();
    }
    bool spi() const { return GetParam().adapter.adapter == nullptr; }
    NL_InterfaceEnum interfaceId() const {
        // The simulated adapters' interface numbers lie two above the values of this library's
        // enumeration, so an adapter numbered 5 would be selected as 3.
        return spi() ? eNL_INTERFACE_SPI : static_cast<NL_InterfaceEnum>(GetParam().adapter.adapter->interfaceNumber - 2);
    }
    /// The interface, and over BiSS the search for the chip.
    int select() {
        const int selected = nl.NL_SetInterface(h, interfaceId());
        std::uint8_t mask = 0;
        // A failed selection is returned before any search, and over SPI the selection's result is
        // the whole answer. The local mask hides the member of the same name, so selecting does
        // not disturb what the DetectBissConfiguration check looks at.
        return selected != 0 || spi() ? selected : nl.NL_DetectBissConfiguration(h, &mask);
    }
    // Reads the simulated chip directly, past the library, so a check sees what arrived on the
    // chip and not what the handle believes it wrote.
    std::uint8_t chipRegister(unsigned bank, unsigned address) const {
        std::uint8_t value = 0;
        sim_nl_get_register(chip, bank, address, &value);
        return value;
    }
    std::uint64_t chipParam(unsigned number) const {
        std::uint64_t value = 0;
        sim_nl_get_param(chip, number, &value);
        return value;
    }
    std::uint32_t imageRegister(std::uint32_t index) const {
        std::uint32_t value = 0;
        EXPECT_EQ(nl.NL_GetRegister(h, index, &value), 0);
        return value;
    }
    /// A different byte for every round.
    static std::uint8_t byte(int round) { return static_cast<std::uint8_t>(0x40 + round % 64); }
    int readSens(std::array<std::uint32_t, NL_SENSOR_WORDS>& out) const {
        // Both reads compared by the ReadSens check start from this fill, so words the library
        // leaves alone compare equal, while leftovers of an earlier read cannot slip in.
        out.fill(0xFFFFFFFFu);
        return nl.NL_ReadSens(h, out.data());
    }
    int currentRawData(std::array<Record, 2>& out) const {
        // No stage record consists of nines, so a call that returns 0 without writing the records
        // fails the comparison. The size passed on is in records, 2, although the pointer is to
        // words.
        out.fill(Record{9, 9, 9, 9});
        return nl.NL_Mt_CurrentRawData(model, out[0].data(), static_cast<std::int32_t>(out.size()));
    }
    /// Samples of a turning encoder (16 single-turn, 8 multiturn bits) two multiturn steps behind.
    static std::vector<std::array<std::uint32_t, NL_MT_SAMPLE_WORDS>> samples() {
        std::vector<std::array<std::uint32_t, NL_MT_SAMPLE_WORDS>> all;
        // Covers 2^20 / 2^16 = 16 single-turn revolutions in 350 samples, theta 0 to 1047000. The
        // step of 3000 is far below half a revolution, so the direction between neighbouring
        // samples stays unambiguous across the wrap.
        for (std::uint32_t theta = 0; theta < (1u << 20); theta += 3000) {
            // One multiturn step is 256 single-turn counts. Theta 3000 gives 3000 >> 8 = 11, less
            // 2 is 9; at theta 0 the unsigned subtraction wraps and the mask leaves 254.
            all.push_back({((theta >> 8) - 2) & 0xFF, theta & 0xFFFF});
        }
        return all;
    }
    // Samples accumulate in an analysis, so the exports that add them start each round from an
    // empty one; otherwise the distance would grow from round to round.
    void freshAnalysis() {
        nl.NL_Mt_OffsetAnalysis_Delete(&analysis);
        nl.NL_Mt_OffsetAnalysis_Create(&analysis, 16, 8);
    }
    int addSamples() {
        const auto all = samples();
        return nl.NL_Mt_OffsetAnalysis_AddData(analysis, all.front().data(), static_cast<std::int32_t>(all.size()));
    }

    // Each entry has a name, a step that prepares a round, the call whose result code counts, and
    // a check of its effect. The preparation undoes that effect or changes the expected value, so
    // a call that reports success without doing its work is found out. The file names are captured
    // by copy because the entries outlive this function's locals.
    std::vector<Export> exports() {
        const std::string params = folder.file("params.hex");
        const std::string registers = folder.file("registers.hex");
        return {
            {"SetInterface", [this](int) { nl.NL_SetInterface(h, eNL_INTERFACE_NONE); }, [this] { return select(); },
             [this](int) {
                 // Reading back the number alone would not show a working link, so a sensor frame
                 // must come through as well.
                 std::uint32_t selected = 99;
                 std::array<std::uint32_t, NL_SENSOR_WORDS> record{};
                 return nl.NL_GetInterface(h, &selected) == 0 && selected == std::uint32_t{interfaceId()} &&
                        readSens(record) == 0;
             }},
            // Selected anew, the adapter knows no slaves; the search finds the chip for the sensor read.
            {"DetectBissConfiguration", [this](int) { nl.NL_SetInterface(h, interfaceId()); },
             [this] {
                 // Cleared so that the mask of an earlier round cannot satisfy the check.
                 mask = 0;
                 return nl.NL_DetectBissConfiguration(h, &mask);
             },
             [this](int) {
                 std::array<std::uint32_t, NL_SENSOR_WORDS> frame{};
                 return mask == 1 && readSens(frame) == 0;
             }},
            {"ReadParams", [this](int round) { sim_nl_set_register(chip, kBank, kAddress, byte(round)); },
             [this] { return nl.NL_ReadParams(h); },
             [this](int round) { return imageRegister(kImageIndex) == byte(round); }},
            {"WriteParams",
             [this](int round) {
                 // The new byte goes to the image only and the chip's register is zeroed behind
                 // the library's back, so the byte can reach the chip only through the call.
                 nl.NL_SetRegister(h, kImageIndex, byte(round), eNL_WRITE_IMAGE);
                 sim_nl_set_register(chip, kBank, kAddress, 0);
             },
             [this] { return nl.NL_WriteParams(h, 0, 0); },
             [this](int round) { return chipRegister(kBank, kAddress) == byte(round); }},
            {"SetParam", [this](int) { sim_nl_set_param(chip, kOffsetParameter, 0); },
             [this] { return nl.NL_SetParam(h, kOffsetParameter, 0x12345678, 0, eNL_WRITE_CHIP); },
             [this](int) { return chipParam(kOffsetParameter) == 0x12345678u; }},
            {"ReadRegister",
             [this](int round) {
                 // The register address counts within the selected bank. Switching here keeps the
                 // bank change out of the call under test.
                 nl.NL_SwitchToBank(h, kBank);
                 sim_nl_set_register(chip, kBank, kAddress, byte(round));
             },
             [this] {
                 std::uint32_t count = 1;
                 value = 0;
                 return nl.NL_ReadRegister(h, kAddress, &count, &value);
             },
             [this](int round) { return value == byte(round); }},
            {"WriteRegister",
             [this](int) {
                 nl.NL_SwitchToBank(h, kBank);
                 sim_nl_set_register(chip, kBank, kAddress, 0);
             },
             [this] {
                 std::uint32_t count = 1;
                 const std::uint32_t written = 0x5A;
                 return nl.NL_WriteRegister(h, kAddress, &count, &written);
             },
             [this](int) { return chipRegister(kBank, kAddress) == 0x5A; }},
            {"ReadSens", [this](int round) { sim_nl_set_sensor(chip, 7, 1000 + byte(round), 0, 0, 0); },
             [this] { return readSens(record); },
             [this](int) {
                 // This round's frame, as an undisturbed read gives it.
                 std::array<std::uint32_t, NL_SENSOR_WORDS> again{};
                 return readSens(again) == 0 && again == record;
             }},
            {"Mt_FromChip", [this](int) { nl.NL_Mt_Delete(&model); }, [this] { return nl.NL_Mt_FromChip(h, &model); },
             [this](int) {
                 std::array<Record, 2> stages{};
                 return model != nullptr && currentRawData(stages) == 0;
             }},
            {"Mt_EnableRawData",
             [this](int) {
                 if (model == nullptr) {
                     nl.NL_Mt_FromChip(h, &model);
                 }
                 nl.NL_Mt_DisableRawData(model);
             },
             [this] { return nl.NL_Mt_EnableRawData(model); },
             [this](int) {
                 std::array<Record, 2> stages{};
                 // Parameter 18 of the chip reads 22 with raw data on and 16 with it off, as the
                 // check of Mt_DisableRawData has it. The local stages hide the member.
                 return chipParam(18) == 22u && currentRawData(stages) == 0 && stages == kStageRecords;
             }},
            {"Mt_CurrentRawData",
             [this](int) {
                 // Enabling belongs inside the null test: reading the records does not switch raw
                 // data off, so the first round's setup serves the later ones.
                 if (model == nullptr) {
                     nl.NL_Mt_FromChip(h, &model);
                     nl.NL_Mt_EnableRawData(model);
                 }
             },
             [this] { return currentRawData(stages); }, [this](int) { return stages == kStageRecords; }},
            {"Mt_DisableRawData",
             [this](int) {
                 if (model == nullptr) {
                     nl.NL_Mt_FromChip(h, &model);
                 }
                 nl.NL_Mt_EnableRawData(model);
             },
             [this] { return nl.NL_Mt_DisableRawData(model); }, [this](int) { return chipParam(18) == 16u; }},
            {"SaveParams", [params](int) { std::remove(params.c_str()); },
             [this, params] { return nl.NL_SaveParams(h, params.c_str()); }, allocation::sameFileEachTime(params)},
            {"LoadParams",
             [this, params](int round) {
                 nl.NL_SetRegister(h, kImageIndex, byte(round), eNL_WRITE_IMAGE);
                 nl.NL_SaveParams(h, params.c_str());
                 // Zeroed after saving, so the byte can return to the image only from the file.
                 nl.NL_SetRegister(h, kImageIndex, 0, eNL_WRITE_IMAGE);
             },
             [this, params] { return nl.NL_LoadParams(h, params.c_str()); },
             [this](int round) { return imageRegister(kImageIndex) == byte(round); }},
            {"SaveRegister", [registers](int) { std::remove(registers.c_str()); },
             [this, registers] {
                 const std::int32_t values[2] = {0x12, 0x34};
                 return nl.NL_SaveRegister(h, registers.c_str(), 30, 2, values);
             },
             allocation::sameFileEachTime(registers)},
            {"LoadRegister",
             [this, registers](int round) {
                 const std::int32_t stored = byte(round);
                 nl.NL_SaveRegister(h, registers.c_str(), 30, 1, &stored);
             },
             [this, registers] {
                 std::uint32_t count = 1;
                 value = 0;
                 return nl.NL_LoadRegister(h, registers.c_str(), 30, &count, &value);
             },
             [this](int round) { return value == byte(round); }},
            {"Mt_OffsetAnalysis_Create", [this](int) { nl.NL_Mt_OffsetAnalysis_Delete(&analysis); },
             [this] { return nl.NL_Mt_OffsetAnalysis_Create(&analysis, 16, 8); },
             [this](int) {
                 std::int64_t distance = -1;
                 return analysis != nullptr && nl.NL_Mt_OffsetAnalysis_TotalDistanceSt(analysis, &distance) == 0 &&
                        distance == 0;
             }},
            {"Mt_OffsetAnalysis_AddData", [this](int) { freshAnalysis(); }, [this] { return addSamples(); },
             [this](int) {
                 std::int64_t distance = 0;
                 // The distance is summed over the wraps of the 16-bit position: 350 samples make
                 // 349 steps, 349 * 3000 = 1047000.
                 return nl.NL_Mt_OffsetAnalysis_TotalDistanceSt(analysis, &distance) == 0 &&
                        distance == 3000 * static_cast<std::int64_t>(samples().size() - 1);
             }},
            {"Mt_OffsetAnalysis_CalcOffset",
             [this](int) {
                 freshAnalysis();
                 addSamples();
             },
             [this] {
                 offset = 0xAA;
                 return nl.NL_Mt_OffsetAnalysis_CalcOffset(analysis, &offset);
             },
             [this](int) { return offset == 2; }},
        };
    }

    const Api& nl = api();
    int h = 0;
    unsigned chip = 0;
    std::uint8_t mask = 0;
    std::uint8_t offset = 0;
    std::uint32_t value = 0;
    std::array<std::uint32_t, NL_SENSOR_WORDS> record{};
    std::array<Record, 2> stages{};
    NL_Mt* model = nullptr;
    NL_MtOffsetAnalysis* analysis = nullptr;
    test_support::TempFolder folder;
};

TEST_P(NlAllocationFailure, AFailedAllocationIsAFailureOrNeededForNothingAndTheHandleGoesOn) {
    // The list must outlive the pointer found in it. Building it runs none of the steps; only the
    // entry named by the parameter is run.
    const std::vector<Export> all = exports();
    if (const Export* e = allocation::findExport(all, GetParam().exportName)) {
        allocation::expectEveryFailureHonest(*e, GetParam().adapter.name, kLimits);
    }
}

std::vector<Case> cases() {
    // These names are looked up in exports(), so a name changed in one place must change in the
    // other.
    const std::vector<const char*> linkExports = {"SetInterface", "ReadParams",      "WriteParams",
                                                  "SetParam",     "ReadRegister",    "WriteRegister",
                                                  "ReadSens",     "Mt_FromChip",     "Mt_EnableRawData",
                                                  "Mt_CurrentRawData", "Mt_DisableRawData"};
    const std::vector<const char*> offlineExports = {"SaveParams",   "LoadParams",
                                                     "SaveRegister", "LoadRegister",
                                                     "Mt_OffsetAnalysis_Create", "Mt_OffsetAnalysis_AddData",
                                                     "Mt_OffsetAnalysis_CalcOffset"};
    const Link spiLink{"SPI", nullptr};
    std::vector<Case> all = allocation::cases(std::vector<Link>{spiLink}, linkExports);
    // These exports need a handle but no particular link, so they run over SPI alone and are not
    // repeated for each adapter.
    const auto offline = allocation::cases(std::vector<Link>{spiLink}, offlineExports);
    all.insert(all.end(), offline.begin(), offline.end());
    // Taken by reference because the address goes into the test parameters, which are used after
    // this function has returned; a copy in the loop would be gone by then.
    for (const SimAdapter& adapter : test_support::kSimAdapters) {
        std::vector<const char*> names = linkExports;
        // Added for the adapters only, since select() makes no search over SPI.
        names.push_back("DetectBissConfiguration");
        const auto some = allocation::cases(std::vector<Link>{{adapter.name, &adapter}}, names);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Links, NlAllocationFailure, ::testing::ValuesIn(cases()), allocation::CaseName());

}  // namespace
