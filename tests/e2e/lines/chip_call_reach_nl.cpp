// How the table of what each export reaches (chip_call_reach.h) calls the exports of the NL library
// that take a handle beyond those alike in all six (chip_call_reach.cpp), and its multiturn raw-data
// exports, which reach the chip of the handle their object was made from; and what each reaches.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "NL_1SL_interface.h"
#include "chip_call_reach.h"
#include "library/nl_1sl/nl_calls.h"
#include "sim/control.h"
#include "sim/control_nl.h"
#include "support/library_calls_nl.h"
#include "support/temp_folder.h"

namespace test_reach {

namespace {

/// The library's export table, as its calls load it.
test_support::NlApi& nl() {
    return test_support::library_calls::NlExports::api();
}

/// The command unlock's register.
constexpr unsigned kUnlockRegister = 103;

const std::array<std::uint32_t, 4> kValues = {0x3C, 0x3D, 0x3E, 0x3F};
const std::array<std::int32_t, 4> kFileValues = {0x3C, 0x3D, 0x3E, 0x3F};

/// The addressed chip's multiturn settings for the raw-data mode: two external stages (parameter 23
/// = 1), 2 low bits, 1 extra bit, no repeat bits, the ADI on and a multiturn length of 16.
constexpr std::pair<std::uint32_t, std::uint32_t> kMultiturnSettings[] = {
    {18, 16}, {19, 2}, {20, 3}, {21, 1}, {22, 1}, {23, 1}, {25, 1},  {26, 1},
    {27, 0},  {28, 1}, {29, 0}, {30, 1}, {31, 1}, {32, 0}, {76, 16}, {88, 16}};

/// The multiturn settings written to the addressed chip.
int multiturnSettings(Desk& d) {
    for (const auto& [number, value] : kMultiturnSettings) {
        if (const int r = d.calls().setParam(d.h, number, value, test_support::kReadBack); r != 0) {
            return r;
        }
    }
    return 0;
}

int fromChip(Desk& d) {
    return d.calls().mtFromChip(d.h, &d.mt);
}

/// The multiturn settings written to the addressed chip, and a raw-data object made on it.
int rawDataObject(Desk& d) {
    const int r = multiturnSettings(d);
    return r != 0 ? r : fromChip(d);
}

/// A raw-data object with the raw-data mode on.
int rawDataOn(Desk& d) {
    const int r = rawDataObject(d);
    return r != 0 ? r : d.calls().mtEnableRawData(d.mt);
}

int saveRegisterEx(Desk& d) {
    return nl().NL_SaveRegisterEx(d.h, d.file("registers.txt").c_str(), 0, 4, kFileValues.data());
}

/// An operation of the chip with one output word.
template <class Export>
int readOne(Export read, Desk& d) {
    std::uint64_t value = 0;
    return read(d.h, &value);
}

}  // namespace

const ReachLibrary kNlReach{
    test_support::kNlCalls,
    test_flows::kFlowLibraries[5],
    "CommandUnlock",
    // The host's value in register 103, read into the image.
    [](const ReachLibrary&, int h, unsigned slave) {
        sim_nl_set_register(slave, 0, kUnlockRegister, 0x33);
        return test_support::kNlCalls.readParams(h);
    },
    nullptr,
    [](const ReachLibrary&, unsigned slave) {
        std::uint8_t value = 0;
        sim_nl_get_register(slave, 0, kUnlockRegister, &value);
        return std::vector<std::uint32_t>{value};
    },
    {kUnlockRegister},
    false,
    nl_1sl::kNlCalls,
    {
        .setConfig = eNL_FREQ_AGS,
        .setConfigValue = 100,
        .readConfig = eNL_CURRENT_SLAVE,
        // An unbanked register of plain storage (profile information), and the one with each chip's
        // id.
        .plainRegister = 66,
        .idRegister = 120,
        .idRegisterCount = 4,
        .fileRegister = 64,
        .writtenParam = 8,
        .readParam = 8,
        .writeParamsVerify = 0,
        .paramsFile = "params.hex",
    },
    exportCalls(
        test_support::kNlCalls,
        {
            {"NL_SetConfig", "ExtendedParameters", Reach::kNoChip,
             [](Desk& d) { return d.calls().setConfig(d.h, eNL_EXTENDED_PARAMETERS, 0); }},
            {"NL_SetConfig", "CommandUnlock", Reach::kAddressed,
             [](Desk& d) { return d.calls().unlockCommands(d.h); }},
            // The direct SPI cable's: over a BiSS adapter refused before anything is sent.
            {"NL_SpiActivateDataChannels", "", Reach::kNoChip,
             [](Desk& d) { return nl().NL_SpiActivateDataChannels(d.h, 0x3); }, eNL_INVALID_INTERFACE},
            {"NL_SwitchToBank", "", Reach::kAddressed, [](Desk& d) { return nl().NL_SwitchToBank(d.h, 1); }},
            {"NL_AdjustSyncOffset", "ToTheChip", Reach::kAddressed,
             [](Desk& d) { return nl().NL_AdjustSyncOffset(d.h, 1, 2, eNL_WRITE_CHIP); }},
            {"NL_AdjustSyncOffset", "ImageOnly", Reach::kNoChip,
             [](Desk& d) { return nl().NL_AdjustSyncOffset(d.h, 1, 2, eNL_WRITE_IMAGE); }},
            {"NL_SaveRegisterEx", "", Reach::kNoChip, saveRegisterEx},
            {"NL_LoadRegisterEx", "", Reach::kNoChip,
             [](Desk& d) {
                 std::array<std::uint32_t, 4> values{}, present{};
                 return nl().NL_LoadRegisterEx(d.h, d.file("registers.txt").c_str(), 4, values.data(),
                                               present.data());
             },
             0, saveRegisterEx},
            // The detection probes every position of the line.
            {"NL_DetectBissConfiguration", "", Reach::kCount,
             [](Desk& d) {
                 std::uint32_t found = 0;
                 return d.calls().countLine(d.h, &found);
             }},
            {"NL_ReadStatusRegisters", "", Reach::kAddressed,
             [](Desk& d) { return nl().NL_ReadStatusRegisters(d.h); }},
            {"NL_ReadGPIORegister", "", Reach::kAddressed,
             [](Desk& d) {
                 std::array<std::uint32_t, NL_GPIO_WORDS> gpio{};
                 return nl().NL_ReadGPIORegister(d.h, gpio.data());
             }},
            {"NL_ReadTempRegister", "", Reach::kAddressed,
             [](Desk& d) { return readOne(nl().NL_ReadTempRegister, d); }},
            {"NL_ReadRevisionRegister", "", Reach::kAddressed,
             [](Desk& d) {
                 std::array<std::uint64_t, NL_REVISION_WORDS> revision{};
                 return nl().NL_ReadRevisionRegister(d.h, revision.data());
             }},
            {"NL_ReadCrcStat", "", Reach::kAddressed,
             [](Desk& d) { return readOne(nl().NL_ReadCrcStat, d); }},
            {"NL_ReadCmdStat", "", Reach::kAddressed,
             [](Desk& d) { return readOne(nl().NL_ReadCmdStat, d); }},
            {"NL_ExecuteCommand", "", Reach::kAddressed,
             [](Desk& d) { return nl().NL_ExecuteCommand(d.h, 0x40); }},
            {"NL_ReadEeprom", "", Reach::kAddressed, [](Desk& d) { return nl().NL_ReadEeprom(d.h); }},
            {"NL_WriteEeprom", "", Reach::kAddressed, [](Desk& d) { return nl().NL_WriteEeprom(d.h); }},
            {"NL_SwitchToBiss", "", Reach::kAddressed,
             [](Desk& d) { return readOne(nl().NL_SwitchToBiss, d); }},
            {"NL_WriteMultiturnConfigurationToEeprom", "", Reach::kAddressed,
             [](Desk& d) {
                 const std::uint32_t flags[] = {1, 1, 0, 0};
                 return nl().NL_WriteMultiturnConfigurationToEeprom(d.h, 4, kValues.data(), flags);
             }},
            {"NL_ReadMultiturnConfigurationFromEeprom", "", Reach::kAddressed,
             [](Desk& d) {
                 std::array<std::uint32_t, 4> values{};
                 return d.calls().readMultiturnConfiguration(d.h, 0, 4, values.data());
             }},
            {"NL_ReadSyncBits", "", Reach::kAddressed,
             [](Desk& d) { return readOne(nl().NL_ReadSyncBits, d); }},
            {"NL_ReadAbzOffset", "", Reach::kAddressed,
             [](Desk& d) { return readOne(nl().NL_ReadAbzOffset, d); }},
            {"NL_ReadUvwOffset", "", Reach::kAddressed,
             [](Desk& d) { return readOne(nl().NL_ReadUvwOffset, d); }},
            {"NL_ReadMultiturnOffset", "", Reach::kAddressed,
             [](Desk& d) { return readOne(nl().NL_ReadMultiturnOffset, d); }},
            {"NL_ReadSingleturnOffset", "", Reach::kAddressed,
             [](Desk& d) { return readOne(nl().NL_ReadSingleturnOffset, d); }},
            {"NL_ReadAnalogAdjustmentParameters", "", Reach::kAddressed,
             [](Desk& d) {
                 std::array<std::uint64_t, 8> v{};
                 return nl().NL_ReadAnalogAdjustmentParameters(d.h, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                                               &v[6], &v[7]);
             }},
            {"NL_ReadDigitalAdjustmentParameters", "", Reach::kAddressed,
             [](Desk& d) {
                 std::array<std::uint64_t, 4> v{};
                 return nl().NL_ReadDigitalAdjustmentParameters(d.h, &v[0], &v[1], &v[2], &v[3]);
             }},
            {"NL_ReadEccentricityAdjustmentParameters", "", Reach::kAddressed,
             [](Desk& d) {
                 std::array<std::uint64_t, NL_ECCENTRICITY_WORDS> values{};
                 return nl().NL_ReadEccentricityAdjustmentParameters(d.h, values.data());
             }},
            {"NL_ReadChecksums", "", Reach::kAddressed,
             [](Desk& d) {
                 std::array<std::uint64_t, NL_CHECKSUM_WORDS> checksums{};
                 return d.calls().readChecksums(d.h, checksums.data());
             }},
            {"NL_ReadProfileInformation", "", Reach::kAddressed,
             [](Desk& d) {
                 std::array<std::uint64_t, NL_PROFILE_INFORMATION_WORDS> information{};
                 return nl().NL_ReadProfileInformation(d.h, information.data());
             }},
            {"NL_ReadBissIdentifier", "", Reach::kAddressed,
             [](Desk& d) {
                 std::array<std::uint64_t, NL_IDENTIFIER_WORDS> identifier{};
                 return nl().NL_ReadBissIdentifier(d.h, identifier.data());
             }},
            {"NL_GenerateBissIdentifier", "", Reach::kNoChip,
             [](Desk& d) {
                 std::array<std::uint64_t, NL_IDENTIFIER_WORDS> identifier{};
                 return nl().NL_GenerateBissIdentifier(d.h, identifier.data());
             }},
            // The addressed chip's own frame carries the 16-bit CRC, which no profile ID names
            // (its neighbours' frames would give one).
            {"NL_GenerateBissProfileId", "", Reach::kNoChip,
             [](Desk& d) {
                 std::uint8_t first = 0, second = 0;
                 return nl().NL_GenerateBissProfileId(d.h, 1, &first, &second);
             },
             29},
            // The raw-data object works on the chip it was made on.
            {"NL_Mt_FromChip", "", Reach::kAddressed, fromChip, 0, multiturnSettings},
            {"NL_Mt_EnableRawData", "", Reach::kAddressed,
             [](Desk& d) { return d.calls().mtEnableRawData(d.mt); }, 0, rawDataObject},
            {"NL_Mt_EnableRawDataWithConfig", "", Reach::kAddressed,
             [](Desk& d) {
                 const NL_MtRawDataConfig config{2, 8, 2, 1, 0, 0, 0};
                 return nl().NL_Mt_EnableRawDataWithConfig(d.mt, &config);
             },
             0, rawDataObject},
            {"NL_Mt_CurrentRawData", "", Reach::kAddressed,
             [](Desk& d) {
                 std::array<std::uint32_t, 2 * NL_RAW_RECORD_WORDS> records{};
                 return nl().NL_Mt_CurrentRawData(d.mt, records.data(), 2);
             },
             0, rawDataOn, true},
            {"NL_Mt_DecodeRawData", "", Reach::kNoChip,
             [](Desk& d) {
                 std::array<std::uint32_t, 2 * NL_RAW_RECORD_WORDS> records{};
                 return nl().NL_Mt_DecodeRawData(d.mt, 0x1234, records.data(), 2);
             },
             0, rawDataOn},
            {"NL_Mt_DisableRawData", "", Reach::kAddressed,
             [](Desk& d) { return d.calls().mtDisableRawData(d.mt); }, 0, rawDataOn},
            // The object's raw-data mode left first.
            {"NL_Mt_Delete", "", Reach::kAddressed, [](Desk& d) { return d.calls().mtDelete(&d.mt); }, 0,
             rawDataOn},
        },
        {
            // The parameter read reads the addressed chip alone.
            {"ReadParams", "", Reach::kAddressed},
        }),
};

}  // namespace test_reach
