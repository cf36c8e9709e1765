// How the table of what each export reaches (chip_call_reach.h) calls every export of the NL library
// that takes a handle, and its multiturn raw-data exports, which reach the chip of the handle their
// object was made from; and what each reaches.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "NL_1SL_interface.h"
#include "chip_call_reach.h"
#include "library/nl_1sl/nl_calls.h"
#include "sim/control.h"
#include "sim/control_nl.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace test_reach {

namespace {

#define NL(name) BOUND_EXPORT(NL_LIBRARY, name)

/// The command unlock's register.
constexpr unsigned kUnlockRegister = 103;
/// An unbanked register of plain storage (profile information), and the one with each chip's id.
constexpr std::uint32_t kPlainRegister = 66;
constexpr std::uint32_t kIdRegister = 120;

const std::array<std::uint32_t, 4> kValues = {0x3C, 0x3D, 0x3E, 0x3F};
const std::array<std::int32_t, 4> kFileValues = {0x3C, 0x3D, 0x3E, 0x3F};

/// Another adapter beside the RU4Z, with the same line on its bus: the VO5Z. The lost transfers of
/// the table reach it from now on.
void addVo5z() {
    test_support::sim_adapters::addVo5z();
}

/// The addressed chip's multiturn settings for the raw-data mode: two external stages (parameter 23
/// = 1), 2 low bits, 1 extra bit, no repeat bits, the ADI on and a multiturn length of 16.
constexpr std::pair<std::uint32_t, std::uint32_t> kMultiturnSettings[] = {
    {18, 16}, {19, 2}, {20, 3}, {21, 1}, {22, 1}, {23, 1}, {25, 1},  {26, 1},
    {27, 0},  {28, 1}, {29, 0}, {30, 1}, {31, 1}, {32, 0}, {76, 16}, {88, 16}};

/// The multiturn settings written to the addressed chip.
int multiturnSettings(Desk& d) {
    for (const auto& [number, value] : kMultiturnSettings) {
        if (const int r = NL(NL_SetParam)(d.h, number, value, 0, eNL_WRITE_AND_VERIFY); r != 0) {
            return r;
        }
    }
    return 0;
}

int fromChip(Desk& d) {
    return NL(NL_Mt_FromChip)(d.h, &d.mt);
}

/// The multiturn settings written to the addressed chip, and a raw-data object made on it.
int rawDataObject(Desk& d) {
    const int r = multiturnSettings(d);
    return r != 0 ? r : fromChip(d);
}

/// A raw-data object with the raw-data mode on.
int rawDataOn(Desk& d) {
    const int r = rawDataObject(d);
    return r != 0 ? r : NL(NL_Mt_EnableRawData)(d.mt);
}

int saveRegister(Desk& d) {
    return NL(NL_SaveRegister)(d.h, d.file("registers.txt").c_str(), 64, 4, kFileValues.data());
}

int saveRegisterEx(Desk& d) {
    return NL(NL_SaveRegisterEx)(d.h, d.file("registers.txt").c_str(), 0, 4, kFileValues.data());
}

/// An operation of the chip with one output word.
template <class Export>
int readOne(Export read, Desk& d) {
    std::uint64_t value = 0;
    return read(d.h, &value);
}

}  // namespace

const ReachLibrary kNlReach{
    test_flows::kFlowLibraries[5],
    "CommandUnlock",
    // The host's value in register 103, read into the image.
    [](int h, unsigned slave) {
        sim_nl_set_register(slave, 0, kUnlockRegister, 0x33);
        return NL(NL_ReadParams)(h);
    },
    nullptr,
    [](unsigned slave) {
        std::uint8_t value = 0;
        sim_nl_get_register(slave, 0, kUnlockRegister, &value);
        return std::vector<std::uint32_t>{value};
    },
    {kUnlockRegister},
    nl_1sl::kNlCalls,
    {
        {"NL_Close", "", Reach::kLine,
         [](Desk& d) {
             d.closed = true;
             return d.handle->close();
         }},
        {"NL_GetLastError", "", Reach::kNoChip,
         [](Desk& d) {
             std::int32_t code = 0, type = 0;
             char text[NL_ERROR_TEXT_SIZE] = {};
             return NL(NL_GetLastError)(d.h, &code, &type, text);
         }},
        {"NL_SetInterface", "", Reach::kLine,
         [](Desk& d) { return NL(NL_SetInterface)(d.h, eNL_INTERFACE_RU4Z); }},
        {"NL_SetInterface", "AnotherAdapter", Reach::kLine,
         [](Desk& d) {
             addVo5z();
             return NL(NL_SetInterface)(d.h, eNL_INTERFACE_VO5Z);
         }},
        {"NL_GetInterface", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t i = 0;
             return NL(NL_GetInterface)(d.h, &i);
         }},
        {"NL_Initialize", "", Reach::kNoChip, [](Desk& d) { return NL(NL_Initialize)(d.h); }},
        {"NL_SetConfig", "", Reach::kNoChip,
         [](Desk& d) { return NL(NL_SetConfig)(d.h, eNL_FREQ_AGS, 100); }},
        {"NL_SetConfig", "ExtendedParameters", Reach::kNoChip,
         [](Desk& d) { return NL(NL_SetConfig)(d.h, eNL_EXTENDED_PARAMETERS, 0); }},
        {"NL_SetConfig", "CommandUnlock", Reach::kAddressed,
         [](Desk& d) { return NL(NL_SetConfig)(d.h, eNL_COMMAND_UNLOCK, 0); }},
        {"NL_GetConfig", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return NL(NL_GetConfig)(d.h, eNL_CURRENT_SLAVE, &value);
         }},
        {"NL_GetInterfaceInfo", "", Reach::kNoChip,
         [](Desk& d) {
             char text[NL_INTERFACE_INFO_SIZE] = {};
             return NL(NL_GetInterfaceInfo)(d.h, 0, text);
         }},
        // The direct SPI cable's: over a BiSS adapter refused before anything is sent.
        {"NL_SpiActivateDataChannels", "", Reach::kNoChip,
         [](Desk& d) { return NL(NL_SpiActivateDataChannels)(d.h, 0x3); }, eNL_INVALID_INTERFACE},
        {"NL_GetParam", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint64_t value = 0;
             return NL(NL_GetParam)(d.h, 8, &value);
         }},
        {"NL_GetRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return NL(NL_GetRegister)(d.h, kPlainRegister, &value);
         }},
        {"NL_GetCorrectedRegisters", "", Reach::kNoChip,
         [](Desk& d) {
             std::vector<std::uint32_t> marks(NL_REGISTER_IMAGE_SIZE);
             return NL(NL_GetCorrectedRegisters)(d.h, marks.data());
         }},
        {"NL_SwitchToBank", "", Reach::kAddressed, [](Desk& d) { return NL(NL_SwitchToBank)(d.h, 1); }},
        {"NL_SetRegister", "Verified", Reach::kAddressed,
         [](Desk& d) { return NL(NL_SetRegister)(d.h, kPlainRegister, 0x3C, eNL_WRITE_AND_VERIFY); }},
        {"NL_SetRegister", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return NL(NL_SetRegister)(d.h, kPlainRegister, 0x3C, eNL_WRITE_IMAGE); }},
        {"NL_WriteRegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::uint32_t count = 2;
             return NL(NL_WriteRegister)(d.h, kPlainRegister, &count, kValues.data());
         }},
        {"NL_ReadRegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{};
             std::uint32_t count = 4;
             return NL(NL_ReadRegister)(d.h, kIdRegister, &count, values.data());
         }},
        {"NL_SetParam", "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return NL(NL_SetParam)(d.h, 8, 0x3C, 0, eNL_WRITE_CHIP); }},
        {"NL_SetParam", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return NL(NL_SetParam)(d.h, 8, 0x3C, 0, eNL_WRITE_IMAGE); }},
        {"NL_AdjustSyncOffset", "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return NL(NL_AdjustSyncOffset)(d.h, 1, 2, eNL_WRITE_CHIP); }},
        {"NL_AdjustSyncOffset", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return NL(NL_AdjustSyncOffset)(d.h, 1, 2, eNL_WRITE_IMAGE); }},
        {"NL_ReadParams", "", Reach::kAddressed, [](Desk& d) { return NL(NL_ReadParams)(d.h); }},
        {"NL_WriteParams", "", Reach::kAddressed, [](Desk& d) { return NL(NL_WriteParams)(d.h, 0, 0); }},
        {"NL_SaveParams", "", Reach::kNoChip,
         [](Desk& d) { return NL(NL_SaveParams)(d.h, d.file("params.hex").c_str()); }},
        {"NL_LoadParams", "", Reach::kNoChip,
         [](Desk& d) { return NL(NL_LoadParams)(d.h, d.file("params.hex").c_str()); }, 0,
         [](Desk& d) { return NL(NL_SaveParams)(d.h, d.file("params.hex").c_str()); }},
        {"NL_SaveRegister", "", Reach::kNoChip, saveRegister},
        {"NL_LoadRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{};
             std::uint32_t count = 4;
             return NL(NL_LoadRegister)(d.h, d.file("registers.txt").c_str(), 64, &count, values.data());
         },
         0, saveRegister},
        {"NL_SaveRegisterEx", "", Reach::kNoChip, saveRegisterEx},
        {"NL_LoadRegisterEx", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{}, present{};
             return NL(NL_LoadRegisterEx)(d.h, d.file("registers.txt").c_str(), 4, values.data(),
                                          present.data());
         },
         0, saveRegisterEx},
        // The detection probes every position of the line.
        {"NL_DetectBissConfiguration", "", Reach::kLine,
         [](Desk& d) {
             std::uint8_t mask = 0;
             return NL(NL_DetectBissConfiguration)(d.h, &mask);
         }},
        // One frame carries the sensor data of every chip of the line.
        {"NL_ReadSens", "", Reach::kLine,
         [](Desk& d) {
             std::array<std::uint32_t, NL_SENSOR_WORDS> record{};
             return NL(NL_ReadSens)(d.h, record.data());
         }},
        {"NL_ReadStatusRegisters", "", Reach::kAddressed,
         [](Desk& d) { return NL(NL_ReadStatusRegisters)(d.h); }},
        {"NL_ReadGPIORegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, NL_GPIO_WORDS> gpio{};
             return NL(NL_ReadGPIORegister)(d.h, gpio.data());
         }},
        {"NL_ReadTempRegister", "", Reach::kAddressed,
         [](Desk& d) { return readOne(NL(NL_ReadTempRegister), d); }},
        {"NL_ReadRevisionRegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint64_t, NL_REVISION_WORDS> revision{};
             return NL(NL_ReadRevisionRegister)(d.h, revision.data());
         }},
        {"NL_ReadCrcStat", "", Reach::kAddressed, [](Desk& d) { return readOne(NL(NL_ReadCrcStat), d); }},
        {"NL_ReadCmdStat", "", Reach::kAddressed, [](Desk& d) { return readOne(NL(NL_ReadCmdStat), d); }},
        {"NL_ExecuteCommand", "", Reach::kAddressed,
         [](Desk& d) { return NL(NL_ExecuteCommand)(d.h, 0x40); }},
        {"NL_ReadEeprom", "", Reach::kAddressed, [](Desk& d) { return NL(NL_ReadEeprom)(d.h); }},
        {"NL_WriteEeprom", "", Reach::kAddressed, [](Desk& d) { return NL(NL_WriteEeprom)(d.h); }},
        {"NL_SwitchToBiss", "", Reach::kAddressed, [](Desk& d) { return readOne(NL(NL_SwitchToBiss), d); }},
        {"NL_WriteMultiturnConfigurationToEeprom", "", Reach::kAddressed,
         [](Desk& d) {
             const std::uint32_t flags[] = {1, 1, 0, 0};
             return NL(NL_WriteMultiturnConfigurationToEeprom)(d.h, 4, kValues.data(), flags);
         }},
        {"NL_ReadMultiturnConfigurationFromEeprom", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{};
             return NL(NL_ReadMultiturnConfigurationFromEeprom)(d.h, 0, 4, values.data());
         }},
        {"NL_ReadSyncBits", "", Reach::kAddressed, [](Desk& d) { return readOne(NL(NL_ReadSyncBits), d); }},
        {"NL_ReadAbzOffset", "", Reach::kAddressed, [](Desk& d) { return readOne(NL(NL_ReadAbzOffset), d); }},
        {"NL_ReadUvwOffset", "", Reach::kAddressed, [](Desk& d) { return readOne(NL(NL_ReadUvwOffset), d); }},
        {"NL_ReadMultiturnOffset", "", Reach::kAddressed,
         [](Desk& d) { return readOne(NL(NL_ReadMultiturnOffset), d); }},
        {"NL_ReadSingleturnOffset", "", Reach::kAddressed,
         [](Desk& d) { return readOne(NL(NL_ReadSingleturnOffset), d); }},
        {"NL_ReadAnalogAdjustmentParameters", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint64_t, 8> v{};
             return NL(NL_ReadAnalogAdjustmentParameters)(d.h, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                                          &v[6], &v[7]);
         }},
        {"NL_ReadDigitalAdjustmentParameters", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint64_t, 4> v{};
             return NL(NL_ReadDigitalAdjustmentParameters)(d.h, &v[0], &v[1], &v[2], &v[3]);
         }},
        {"NL_ReadEccentricityAdjustmentParameters", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint64_t, NL_ECCENTRICITY_WORDS> values{};
             return NL(NL_ReadEccentricityAdjustmentParameters)(d.h, values.data());
         }},
        {"NL_ReadChecksums", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint64_t, NL_CHECKSUM_WORDS> checksums{};
             return NL(NL_ReadChecksums)(d.h, checksums.data());
         }},
        {"NL_ReadProfileInformation", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint64_t, NL_PROFILE_INFORMATION_WORDS> information{};
             return NL(NL_ReadProfileInformation)(d.h, information.data());
         }},
        {"NL_ReadBissIdentifier", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint64_t, NL_IDENTIFIER_WORDS> identifier{};
             return NL(NL_ReadBissIdentifier)(d.h, identifier.data());
         }},
        {"NL_GenerateBissIdentifier", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint64_t, NL_IDENTIFIER_WORDS> identifier{};
             return NL(NL_GenerateBissIdentifier)(d.h, identifier.data());
         }},
        {"NL_GenerateBissProfileId", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint8_t first = 0, second = 0;
             return NL(NL_GenerateBissProfileId)(d.h, 1, &first, &second);
         }},
        // The raw-data object works on the chip it was made on.
        {"NL_Mt_FromChip", "", Reach::kAddressed, fromChip, 0, multiturnSettings},
        {"NL_Mt_EnableRawData", "", Reach::kAddressed, [](Desk& d) { return NL(NL_Mt_EnableRawData)(d.mt); },
         0, rawDataObject},
        {"NL_Mt_EnableRawDataWithConfig", "", Reach::kAddressed,
         [](Desk& d) {
             const NL_MtRawDataConfig config{2, 8, 2, 1, 0, 0, 0};
             return NL(NL_Mt_EnableRawDataWithConfig)(d.mt, &config);
         },
         0, rawDataObject},
        {"NL_Mt_CurrentRawData", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, 2 * NL_RAW_RECORD_WORDS> records{};
             return NL(NL_Mt_CurrentRawData)(d.mt, records.data(), 2);
         },
         0, rawDataOn, true},
        {"NL_Mt_DecodeRawData", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint32_t, 2 * NL_RAW_RECORD_WORDS> records{};
             return NL(NL_Mt_DecodeRawData)(d.mt, 0x1234, records.data(), 2);
         },
         0, rawDataOn},
        {"NL_Mt_DisableRawData", "", Reach::kAddressed,
         [](Desk& d) { return NL(NL_Mt_DisableRawData)(d.mt); }, 0, rawDataOn},
        // The object's raw-data mode left first.
        {"NL_Mt_Delete", "", Reach::kAddressed, [](Desk& d) { return NL(NL_Mt_Delete)(&d.mt); }, 0,
         rawDataOn},
    },
};

}  // namespace test_reach
