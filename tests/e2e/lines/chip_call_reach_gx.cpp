// How the table of what each export reaches (chip_call_reach.h) calls every export of the GX29 and
// GX39 libraries that takes a handle, and what each reaches.
#include <array>
#include <cstdint>
#include <vector>

#include "GX29_1SL_interface.h"
#include "GX39_1SL_interface.h"
#include "chip_call_reach.h"
#include "library/gx29_1sl/gx29_calls.h"
#include "library/gx39_1sl/gx39_calls.h"
#include "sim/control.h"
#include "sim/control_gx.h"
#include "sim/control_gx29.h"
#include "sim/control_gx39.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace test_reach {

namespace {

#define GX29(name) BOUND_EXPORT(GX29_LIBRARY, name)
#define GX39(name) BOUND_EXPORT(GX39_LIBRARY, name)

/// The word of the chips' SSI mode (bit 8).
constexpr std::uint16_t kModeWord = 0x0018;
/// A register word of no setting, and the word that holds each chip's id.
constexpr unsigned kPlainWord = 0x0016;
constexpr unsigned kIdWord = 0x4000;
/// The I2C device behind a GX29 chip.
constexpr int kI2cDevice = 0x50;

const std::array<int, 4> kWords = {0x3C, 0x3D, 0x3E, 0x3F};

/// Another adapter beside the RU4Z, with the same line on its bus: the VO5Z. The lost transfers of
/// the table reach it from now on.
void addVo5z() {
    test_support::sim_adapters::addVo5z();
}

// ---- GX29 ------------------------------------------------------------------------------------------

/// The GX29 library's interfaces 3, 4, 5 are the BiSS layer's 4, 5, 6.
int gx29Interface(const test_support::SimAdapter& adapter) {
    return static_cast<int>(adapter.interfaceNumber) - 1;
}

/// Bytes to the I2C device behind the addressed chip: four over two windows.
int gx29I2cWrite(int h) {
    const int values[] = {0xA1, 0xB2, 0xC3, 0xD4};
    return GX29(GX29_WriteRegister_I2C)(h, 0x3E, 4, kI2cDevice, values);
}

/// A firmware file of one data record.
int gx29FirmwareFile(Desk& d) {
    test_support::writeFile(d.file("firmware.hex"), ":0400000001020304F2\n:00000001FF\n");
    return 0;
}

int gx29SaveRegister(Desk& d) {
    const unsigned count = 4;
    return GX29(GX29_SaveRegister)(d.h, d.file("registers.txt").c_str(), 0x20, &count, kWords.data());
}

int gx29SaveRegisterEx(Desk& d) {
    return GX29(GX29_SaveRegisterEx)(d.h, d.file("registers.txt").c_str(), 0, 4, kWords.data());
}

int gx29SelectDynamic(Desk& d) {
    const int parameters[] = {44, 36};
    return GX29(GX29_SelectDynamicRegisters)(d.h, parameters, 2);
}

// ---- GX39 ------------------------------------------------------------------------------------------

/// The GX39 library's interfaces 2 and 3 are the BiSS layer's 5 and 6.
unsigned gx39Interface(const test_support::SimAdapter& adapter) {
    return adapter.interfaceNumber - 3;
}

int gx39SaveRegister(Desk& d) {
    const unsigned count = 4;
    return GX39(GX39_SaveRegister)(d.h, d.file("registers.txt").c_str(), 0x20, &count, kWords.data());
}

int gx39SaveRegisterEx(Desk& d) {
    return GX39(GX39_SaveRegisterEx)(d.h, d.file("registers.txt").c_str(), 0, 4, kWords.data());
}

int gx39SelectDynamic(Desk& d) {
    const unsigned parameters[] = {19, 14};
    return GX39(GX39_SelectDynamicRegisters)(d.h, parameters, 2);
}

}  // namespace

const ReachLibrary kGx29Reach{
    test_flows::kFlowLibraries[3],
    "I2cWrite",
    // The chip's I2C bridge on: a byte written to the device.
    [](int h, unsigned) {
        const int value = 0x11;
        return GX29(GX29_WriteRegister_I2C)(h, 0x10, 1, kI2cDevice, &value);
    },
    nullptr,
    // The I2C transfers move the chip's bank register.
    [](unsigned slave) {
        std::uint8_t bank = 0;
        sim_gx_get_bank(static_cast<int>(slave), &bank);
        return std::vector<std::uint32_t>{bank};
    },
    {0x40},
    gx29_1sl::kGx29Calls,
    {
        {"GX29_Close", "", Reach::kLine,
         [](Desk& d) {
             d.closed = true;
             return d.handle->close();
         }},
        {"GX29_UseRevision", "", Reach::kNoChip,
         [](Desk& d) { return GX29(GX29_UseRevision)(d.h, SIM_GX29_REVISION); }},
        {"GX29_ValueOfUsedRevision", "", Reach::kNoChip,
         [](Desk& d) {
             unsigned revision = 0;
             return GX29(GX29_ValueOfUsedRevision)(d.h, &revision);
         }},
        {"GX29_SetInterface", "", Reach::kLine,
         [](Desk& d) { return GX29(GX29_SetInterface)(d.h, gx29Interface(test_support::kRu4z), ""); }},
        {"GX29_SetInterface", "AnotherAdapter", Reach::kLine,
         [](Desk& d) {
             addVo5z();
             return GX29(GX29_SetInterface)(d.h, gx29Interface(test_support::kVo5z), "");
         }},
        {"GX29_GetInterface", "", Reach::kNoChip,
         [](Desk& d) {
             int i = 0;
             return GX29(GX29_GetInterface)(d.h, &i);
         }},
        {"GX29_SetConfig", "", Reach::kNoChip,
         [](Desk& d) { return GX29(GX29_SetConfig)(d.h, eGX29_CONFIG_HID_VALUE, 5); }},
        {"GX29_GetConfig", "", Reach::kNoChip,
         [](Desk& d) {
             unsigned value = 0;
             return GX29(GX29_GetConfig)(d.h, eGX29_CONFIG_SLAVE_COUNT, &value);
         }},
        {"GX29_GetInterfaceInfo", "", Reach::kNoChip,
         [](Desk& d) {
             char text[GX29_INTERFACE_INFO_SIZE] = {};
             return GX29(GX29_GetInterfaceInfo)(d.h, 0, text);
         }},
        {"GX29_GetParam", "", Reach::kNoChip,
         [](Desk& d) {
             unsigned high = 0, low = 0;
             return GX29(GX29_GetParam)(d.h, 44, &high, &low);
         }},
        {"GX29_GetCorrectedRegisters", "", Reach::kNoChip,
         [](Desk& d) {
             std::vector<int> flags(GX29_REGISTER_WORDS);
             return GX29(GX29_GetCorrectedRegisters)(d.h, flags.data());
         }},
        {"GX29_GetRegister", "", Reach::kNoChip,
         [](Desk& d) {
             int value = 0;
             return GX29(GX29_GetRegister)(d.h, kPlainWord, &value);
         }},
        {"GX29_SetRegister", "Verified", Reach::kAddressed,
         [](Desk& d) { return GX29(GX29_SetRegister)(d.h, kPlainWord, 0x3C, eGX29_WRITE_VERIFY); }},
        {"GX29_SetRegister", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return GX29(GX29_SetRegister)(d.h, kPlainWord, 0x3C, eGX29_IMAGE_ONLY); }},
        {"GX29_WriteRegister", "", Reach::kAddressed,
         [](Desk& d) {
             const int count = 2;
             return GX29(GX29_WriteRegister)(d.h, kPlainWord, &count, kWords.data());
         }},
        {"GX29_ReadRegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<int, 2> values{};
             const int count = 2;
             return GX29(GX29_ReadRegister)(d.h, kIdWord, &count, values.data());
         }},
        {"GX29_Initialize", "", Reach::kNoChip, [](Desk& d) { return GX29(GX29_Initialize)(d.h); }},
        {"GX29_SwitchToBiss", "", Reach::kAddressed,
         [](Desk& d) {
             int switched = 0;
             return GX29(GX29_SwitchToBiss)(d.h, &switched);
         }},
        {"GX29_ReadVersion", "", Reach::kAddressed, [](Desk& d) { return GX29(GX29_ReadVersion)(d.h); }},
        // Read over the HID adapter alone: over a BiSS adapter nothing is sent.
        {"GX29_ReadSignalQuality", "", Reach::kNoChip,
         [](Desk& d) { return GX29(GX29_ReadSignalQuality)(d.h); }},
        {"GX29_ReadStatusAndFaults", "", Reach::kAddressed,
         [](Desk& d) { return GX29(GX29_ReadStatusAndFaults)(d.h); }},
        {"GX29_ReadTemperature", "", Reach::kAddressed,
         [](Desk& d) { return GX29(GX29_ReadTemperature)(d.h); }},
        {"GX29_ReadResidueAndMaximumValues", "", Reach::kAddressed,
         [](Desk& d) { return GX29(GX29_ReadResidueAndMaximumValues)(d.h); }},
        {"GX29_ReadDynamicRegisters", "", Reach::kAddressed,
         [](Desk& d) { return GX29(GX29_ReadDynamicRegisters)(d.h); }, 0, gx29SelectDynamic},
        {"GX29_SelectDynamicRegisters", "", Reach::kNoChip, gx29SelectDynamic},
        {"GX29_CalculateEdsChecksum", "", Reach::kAddressed,
         [](Desk& d) { return GX29(GX29_CalculateEdsChecksum)(d.h); }},
        // The HID adapter's position reads: over a BiSS adapter refused before anything is sent.
        {"GX29_ReadPosition", "", Reach::kNoChip,
         [](Desk& d) {
             int position = 0, field12 = 0, field14 = 0, field6 = 0;
             return GX29(GX29_ReadPosition)(d.h, &position, &field12, &field14, &field6);
         },
         eGX29_INTERFACE_NOT_SPECIFIED},
        {"GX29_ReadCapturedPosition", "", Reach::kNoChip,
         [](Desk& d) {
             int position = 0, field12 = 0, field14 = 0, field6 = 0;
             return GX29(GX29_ReadCapturedPosition)(d.h, &position, &field12, &field14, &field6);
         },
         eGX29_INTERFACE_NOT_SPECIFIED},
        {"GX29_ReadNormalizedAngle", "", Reach::kNoChip,
         [](Desk& d) {
             int angle = 0, field26 = 0, field6 = 0;
             return GX29(GX29_ReadNormalizedAngle)(d.h, &angle, &field26, &field6);
         },
         eGX29_INTERFACE_NOT_SPECIFIED},
        // The position frame passes every chip of the line.
        {"GX29_ReadBissPosition", "", Reach::kLine,
         [](Desk& d) {
             int multiturn = 0, singleturn = 0, upper = 0, lower = 0, field6 = 0;
             return GX29(GX29_ReadBissPosition)(d.h, &multiturn, &singleturn, &upper, &lower, &field6);
         }},
        {"GX29_ReadBissPositionEx", "", Reach::kLine,
         [](Desk& d) {
             int multiturn = 0, singleturn = 0, upper = 0, lower = 0, variantBit = 0, variantByte = 0,
                 field6 = 0;
             return GX29(GX29_ReadBissPositionEx)(d.h, &multiturn, &singleturn, &upper, &lower, &variantBit,
                                                  &variantByte, &field6);
         }},
        {"GX29_CalcPresetValue", "", Reach::kLine,
         [](Desk& d) {
             int preset = 0;
             return GX29(GX29_CalcPresetValue)(d.h, &preset);
         }},
        {"GX29_SetParam", "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return GX29(GX29_SetParam)(d.h, 245, 0, 0x3C, eGX29_WRITE); }},
        {"GX29_SetParam", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return GX29(GX29_SetParam)(d.h, 245, 0, 0x3C, eGX29_IMAGE_ONLY); }},
        {"GX29_ReadParam", "", Reach::kAddressed, [](Desk& d) { return GX29(GX29_ReadParam)(d.h, 44); }},
        // Over a BiSS adapter the parameter read counts the slaves of the line first.
        {"GX29_ReadParams", "", Reach::kLine, [](Desk& d) { return GX29(GX29_ReadParams)(d.h); }},
        {"GX29_WriteParams", "", Reach::kAddressed,
         [](Desk& d) { return GX29(GX29_WriteParams)(d.h, 0, 0); }},
        {"GX29_WriteRegister_I2C", "", Reach::kAddressed, [](Desk& d) { return gx29I2cWrite(d.h); }},
        {"GX29_WriteRegister_I2C_Ex", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<int, 8> values{}, mask{};
             values[4] = 0xA1;
             values[5] = 0xB2;
             mask[4] = 1;
             mask[5] = 2;
             return GX29(GX29_WriteRegister_I2C_Ex)(d.h, 8, kI2cDevice, values.data(), mask.data());
         }},
        {"GX29_ReadRegister_I2C", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<int, 4> values{};
             unsigned count = 4;
             return GX29(GX29_ReadRegister_I2C)(d.h, 0x3E, &count, kI2cDevice, values.data());
         }},
        {"GX29_ReadAdcValues", "", Reach::kAddressed, [](Desk& d) { return GX29(GX29_ReadAdcValues)(d.h); }},
        {"GX29_ReadFirmwareRevision", "", Reach::kAddressed,
         [](Desk& d) {
             int revision = 0;
             return GX29(GX29_ReadFirmwareRevision)(d.h, &revision);
         }},
        {"GX29_FlashFirmware", "", Reach::kAddressed,
         [](Desk& d) { return GX29(GX29_FlashFirmware)(d.h, d.file("firmware.hex").c_str()); }, 0,
         gx29FirmwareFile},
        {"GX29_SaveParams", "", Reach::kNoChip,
         [](Desk& d) { return GX29(GX29_SaveParams)(d.h, d.file("params.txt").c_str(), nullptr); }},
        {"GX29_LoadParams", "", Reach::kNoChip,
         [](Desk& d) {
             char text[GX29_ANNOTATION_SIZE] = {};
             return GX29(GX29_LoadParams)(d.h, d.file("params.txt").c_str(), text);
         },
         0, [](Desk& d) { return GX29(GX29_SaveParams)(d.h, d.file("params.txt").c_str(), nullptr); }},
        {"GX29_SaveRegister", "", Reach::kNoChip, gx29SaveRegister},
        {"GX29_LoadRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<int, 4> values{};
             unsigned count = 4;
             return GX29(GX29_LoadRegister)(d.h, d.file("registers.txt").c_str(), 0x20, &count,
                                            values.data());
         },
         0, gx29SaveRegister},
        {"GX29_LoadRegisterEx", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<int, 4> values{}, flags{};
             return GX29(GX29_LoadRegisterEx)(d.h, d.file("registers.txt").c_str(), 4, values.data(),
                                              flags.data());
         },
         0, gx29SaveRegisterEx},
        {"GX29_SaveRegisterEx", "", Reach::kNoChip, gx29SaveRegisterEx},
        {"GX29_GetLastError", "", Reach::kNoChip,
         [](Desk& d) {
             int code = 0, type = 0;
             char text[GX29_ERROR_TEXT_SIZE] = {};
             return GX29(GX29_GetLastError)(d.h, &code, &type, text);
         }},
    },
};

const ReachLibrary kGx39Reach{
    test_flows::kFlowLibraries[4],
    "ParameterWriteInSsi",
    // The chip's SSI mode, which the parameter write switches to BiSS for its walk and back.
    [](int h, unsigned) { return GX39(GX39_SetParam)(h, 16, 0, 1, eGX39_WRITE); },
    // The addressed chip is in BiSS mode.
    [](int h) { return GX39(GX39_SetParam)(h, 16, 0, 0, eGX39_IMAGE_ONLY); },
    [](unsigned slave) {
        std::uint16_t word = 0;
        sim_gx_get_word(static_cast<int>(slave), kModeWord, &word);
        return std::vector<std::uint32_t>{word};
    },
    {0x5C, 0x5D, 0x5E, 0x5F},
    gx39_1sl::kGx39Calls,
    {
        {"GX39_Close", "", Reach::kLine,
         [](Desk& d) {
             d.closed = true;
             return d.handle->close();
         }},
        {"GX39_UseRevision", "", Reach::kNoChip,
         [](Desk& d) { return GX39(GX39_UseRevision)(d.h, SIM_GX39_REVISION); }},
        {"GX39_ValueOfUsedRevision", "", Reach::kNoChip,
         [](Desk& d) {
             unsigned revision = 0;
             return GX39(GX39_ValueOfUsedRevision)(d.h, &revision);
         }},
        {"GX39_SetInterface", "", Reach::kLine,
         [](Desk& d) { return GX39(GX39_SetInterface)(d.h, gx39Interface(test_support::kRu4z), ""); }},
        {"GX39_SetInterface", "AnotherAdapter", Reach::kLine,
         [](Desk& d) {
             addVo5z();
             return GX39(GX39_SetInterface)(d.h, gx39Interface(test_support::kVo5z), "");
         }},
        {"GX39_GetInterface", "", Reach::kNoChip,
         [](Desk& d) {
             int i = 0;
             return GX39(GX39_GetInterface)(d.h, &i);
         }},
        {"GX39_SetConfig", "", Reach::kNoChip,
         [](Desk& d) { return GX39(GX39_SetConfig)(d.h, eGX39_CONFIG_HID_VALUE, 5); }},
        {"GX39_GetConfig", "", Reach::kNoChip,
         [](Desk& d) {
             unsigned value = 0;
             return GX39(GX39_GetConfig)(d.h, eGX39_CONFIG_SLAVE_COUNT, &value);
         }},
        {"GX39_GetInterfaceInfo", "", Reach::kNoChip,
         [](Desk& d) {
             char text[GX39_INTERFACE_INFO_SIZE] = {};
             return GX39(GX39_GetInterfaceInfo)(d.h, 0, text);
         }},
        {"GX39_Initialize", "", Reach::kNoChip, [](Desk& d) { return GX39(GX39_Initialize)(d.h); }},
        {"GX39_SwitchToBiss", "", Reach::kAddressed,
         [](Desk& d) {
             int switched = 0;
             return GX39(GX39_SwitchToBiss)(d.h, &switched);
         }},
        {"GX39_SetParam", "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return GX39(GX39_SetParam)(d.h, 168, 0, 0x3C, eGX39_WRITE); }},
        {"GX39_SetParam", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return GX39(GX39_SetParam)(d.h, 168, 0, 0x3C, eGX39_IMAGE_ONLY); }},
        {"GX39_ReadParam", "", Reach::kAddressed, [](Desk& d) { return GX39(GX39_ReadParam)(d.h, 19); }},
        // Over a BiSS adapter the parameter read scans the line first.
        {"GX39_ReadParams", "", Reach::kLine, [](Desk& d) { return GX39(GX39_ReadParams)(d.h); }},
        {"GX39_WriteParams", "", Reach::kAddressed,
         [](Desk& d) { return GX39(GX39_WriteParams)(d.h, 0, 0); }},
        {"GX39_ReadVersion", "", Reach::kAddressed, [](Desk& d) { return GX39(GX39_ReadVersion)(d.h); }},
        {"GX39_GetParam", "", Reach::kNoChip,
         [](Desk& d) {
             unsigned high = 0, low = 0;
             return GX39(GX39_GetParam)(d.h, 19, &high, &low);
         }},
        {"GX39_GetCorrectedRegisters", "", Reach::kNoChip,
         [](Desk& d) {
             std::vector<int> flags(GX39_REGISTER_WORDS);
             return GX39(GX39_GetCorrectedRegisters)(d.h, flags.data());
         }},
        {"GX39_GetRegister", "", Reach::kNoChip,
         [](Desk& d) {
             unsigned value = 0;
             return GX39(GX39_GetRegister)(d.h, kPlainWord, &value);
         }},
        {"GX39_SetRegister", "Verified", Reach::kAddressed,
         [](Desk& d) { return GX39(GX39_SetRegister)(d.h, kPlainWord, 0x3C, eGX39_WRITE_VERIFY); }},
        {"GX39_SetRegister", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return GX39(GX39_SetRegister)(d.h, kPlainWord, 0x3C, eGX39_IMAGE_ONLY); }},
        {"GX39_WriteRegister", "", Reach::kAddressed,
         [](Desk& d) {
             const unsigned count = 2;
             return GX39(GX39_WriteRegister)(d.h, kPlainWord, &count, kWords.data());
         }},
        {"GX39_ReadRegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<int, 2> values{};
             const unsigned count = 2;
             return GX39(GX39_ReadRegister)(d.h, kIdWord, &count, values.data());
         }},
        {"GX39_ReadStatusAndFaults", "", Reach::kAddressed,
         [](Desk& d) { return GX39(GX39_ReadStatusAndFaults)(d.h); }},
        {"GX39_SelectDynamicRegisters", "", Reach::kNoChip, gx39SelectDynamic},
        {"GX39_ReadDynamicRegisters", "", Reach::kAddressed,
         [](Desk& d) { return GX39(GX39_ReadDynamicRegisters)(d.h); }, 0, gx39SelectDynamic},
        // The position frame passes every chip of the line. Slaves 0 and 2 send SSI frames once their
        // mode is back, and the line's frame gives no position: 13.
        {"GX39_ReadBissPosition", "", Reach::kLine,
         [](Desk& d) {
             int multiturn = 0, singleturn = 0, upper = 0, lower = 0, extra = 0;
             return GX39(GX39_ReadBissPosition)(d.h, &multiturn, &singleturn, &upper, &lower, &extra);
         },
         eGX39_BISS_COMMUNICATION},
        // The HID adapter's position reads: over a BiSS adapter refused before anything is sent.
        {"GX39_ReadPosition", "", Reach::kNoChip,
         [](Desk& d) {
             int position = 0, field12 = 0, field14 = 0, field6 = 0;
             return GX39(GX39_ReadPosition)(d.h, &position, &field12, &field14, &field6);
         },
         eGX39_INTERFACE_NOT_SPECIFIED},
        {"GX39_ReadNormalizedAngle", "", Reach::kNoChip,
         [](Desk& d) {
             int angle = 0, field26 = 0, field6 = 0;
             return GX39(GX39_ReadNormalizedAngle)(d.h, &angle, &field26, &field6);
         },
         eGX39_INTERFACE_NOT_SPECIFIED},
        {"GX39_CalcPresetValue", "", Reach::kLine,
         [](Desk& d) {
             unsigned preset = 0;
             return GX39(GX39_CalcPresetValue)(d.h, &preset);
         },
         eGX39_BISS_COMMUNICATION},
        {"GX39_CalculateEdsChecksum", "", Reach::kAddressed,
         [](Desk& d) { return GX39(GX39_CalculateEdsChecksum)(d.h); }},
        {"GX39_SaveParams", "", Reach::kNoChip,
         [](Desk& d) { return GX39(GX39_SaveParams)(d.h, d.file("params.txt").c_str(), nullptr); }},
        {"GX39_LoadParams", "", Reach::kNoChip,
         [](Desk& d) {
             char text[GX39_ANNOTATION_SIZE] = {};
             return GX39(GX39_LoadParams)(d.h, d.file("params.txt").c_str(), text);
         },
         0, [](Desk& d) { return GX39(GX39_SaveParams)(d.h, d.file("params.txt").c_str(), nullptr); }},
        {"GX39_SaveRegister", "", Reach::kNoChip, gx39SaveRegister},
        {"GX39_LoadRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<int, 4> values{};
             unsigned count = 4;
             return GX39(GX39_LoadRegister)(d.h, d.file("registers.txt").c_str(), 0x20, &count,
                                            values.data());
         },
         0, gx39SaveRegister},
        {"GX39_SaveRegisterEx", "", Reach::kNoChip, gx39SaveRegisterEx},
        {"GX39_LoadRegisterEx", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<int, 4> values{}, flags{};
             return GX39(GX39_LoadRegisterEx)(d.h, d.file("registers.txt").c_str(), 4, values.data(),
                                              flags.data());
         },
         0, gx39SaveRegisterEx},
        {"GX39_GetLastError", "", Reach::kNoChip,
         [](Desk& d) {
             int code = 0, type = 0;
             char text[GX39_ERROR_TEXT_SIZE] = {};
             return GX39(GX39_GetLastError)(d.h, &code, &type, text);
         }},
    },
};

}  // namespace test_reach
