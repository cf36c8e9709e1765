// How the table of what each export reaches (chip_call_reach.h) calls the exports of the GX29 and
// GX39 libraries that take a handle beyond those alike in all six (chip_call_reach.cpp), and what
// each reaches in each library.
#include <array>
#include <cstdint>
#include <vector>

#include "chip_call_reach.h"
#include "library/gx29_1sl/gx29_calls.h"
#include "library/gx39_1sl/gx39_calls.h"
#include "sim/control_gx.h"
#include "support/library_calls_gx29.h"
#include "support/library_calls_gx39.h"
#include "support/temp_folder.h"

namespace test_reach {

namespace {

using test_support::library_calls::call;

/// The word of the chips' SSI mode (bit 8).
constexpr std::uint16_t kModeWord = 0x0018;
/// The I2C device behind a GX29 chip.
constexpr int kI2cDevice = 0x50;

const std::array<int, 4> kWords = {0x3C, 0x3D, 0x3E, 0x3F};

/// The GX29 library's export table, as its calls load it.
test_support::Gx29Api& gx29() {
    return test_support::library_calls::Gx29Exports::api();
}

// ---- The exports alike in GX29 and GX39 that the table alone calls ----------------------------------

template <class E>
int saveRegisterEx(Desk& d) {
    return call<E, E::SaveRegisterEx>(d.h, d.file("registers.txt").c_str(), 0u, 4u, kWords.data());
}

/// A SelectDynamicRegisters export, whatever the type of its parameter numbers.
template <class R, class H, class Param, class Count>
int selectDynamicOf(R (*select)(H, const Param*, Count), int h, const std::array<unsigned, 2>& params) {
    const Param parameters[] = {static_cast<Param>(params[0]), static_cast<Param>(params[1])};
    return select(h, parameters, 2);
}

template <class E>
int selectDynamic(Desk& d) {
    return selectDynamicOf(E::api().*E::SelectDynamicRegisters, d.h, d.library->arguments.dynamicParams);
}

/// The rows of the exports alike in GX29 and GX39 beyond those alike in all six; the HID adapter's
/// reads give `ownAdapterRefused` over a BiSS adapter.
template <class E>
std::vector<ExportCall> gxFamilyRows(const test_support::LibraryCalls& calls, int ownAdapterRefused,
                                     std::vector<ExportCall> own) {
    const auto n = [&](const char* rest) { return exportName(calls, rest); };
    std::vector<ExportCall> rows = {
        {n("UseRevision"), "", Reach::kNoChip, [](Desk& d) { return d.calls().useRevision(d.h); }},
        {n("ValueOfUsedRevision"), "", Reach::kNoChip,
         [](Desk& d) {
             unsigned revision = 0;
             return d.calls().valueOfUsedRevision(d.h, &revision);
         }},
        {n("SwitchToBiss"), "", Reach::kAddressed,
         [](Desk& d) {
             int switched = 0;
             return call<E, E::SwitchToBiss>(d.h, &switched);
         }},
        {n("ReadParam"), "", Reach::kAddressed,
         [](Desk& d) { return d.calls().readParam(d.h, d.library->arguments.readParam); }},
        {n("ReadVersion"), "", Reach::kAddressed, [](Desk& d) { return d.calls().readVersion(d.h); }},
        {n("ReadStatusAndFaults"), "", Reach::kAddressed,
         [](Desk& d) { return d.calls().readStatusAndFaults(d.h); }},
        {n("SelectDynamicRegisters"), "", Reach::kNoChip, selectDynamic<E>},
        {n("ReadDynamicRegisters"), "", Reach::kAddressed,
         [](Desk& d) { return call<E, E::ReadDynamicRegisters>(d.h); }, 0, selectDynamic<E>},
        {n("CalculateEdsChecksum"), "", Reach::kAddressed,
         [](Desk& d) { return call<E, E::CalculateEdsChecksum>(d.h); }},
        // The HID adapter's position reads: over a BiSS adapter refused before anything is sent.
        {n("ReadPosition"), "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint32_t, 4> outputs{};
             return d.calls().readOwnPosition(d.h, outputs.data());
         },
         ownAdapterRefused},
        {n("ReadNormalizedAngle"), "", Reach::kNoChip,
         [](Desk& d) {
             int angle = 0, field26 = 0, field6 = 0;
             return call<E, E::ReadNormalizedAngle>(d.h, &angle, &field26, &field6);
         },
         ownAdapterRefused},
        {n("CalcPresetValue"), "", Reach::kLine,
         [](Desk& d) {
             std::uint32_t preset = 0;
             return d.calls().calcPresetValue(d.h, &preset);
         }},
        {n("SaveRegisterEx"), "", Reach::kNoChip, saveRegisterEx<E>},
        {n("LoadRegisterEx"), "", Reach::kNoChip,
         [](Desk& d) {
             std::array<int, 4> values{}, flags{};
             return call<E, E::LoadRegisterEx>(d.h, d.file("registers.txt").c_str(), 4u, values.data(),
                                               flags.data());
         },
         0, saveRegisterEx<E>},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

/// The rows' arguments alike in GX29 and GX39: the configuration value of the HID adapter's
/// set-value command `hidValue`, the parameters `writtenParam` and `readParam`, the parameters of
/// the dynamic registers `readParam` and `otherDynamic`.
RowArguments gxArguments(const test_support::LibraryCalls& calls, std::uint32_t hidValue,
                         std::uint32_t writtenParam, std::uint32_t readParam, unsigned otherDynamic) {
    RowArguments a{};
    a.setConfig = hidValue;
    a.setConfigValue = 5;
    a.readConfig = calls.slaveCountConfig;
    // A register word of no setting, and the word that holds each chip's id.
    a.plainRegister = 0x0016;
    a.idRegister = 0x4000;
    a.idRegisterCount = 2;
    a.fileRegister = 0x20;
    a.writtenParam = writtenParam;
    a.readParam = readParam;
    a.writeParamsVerify = 0;
    a.paramsFile = "params.txt";
    a.dynamicParams = {readParam, otherDynamic};
    return a;
}

// ---- GX29's own ------------------------------------------------------------------------------------

/// Bytes to the I2C device behind the addressed chip: four over two windows.
int gx29I2cWrite(int h) {
    const int values[] = {0xA1, 0xB2, 0xC3, 0xD4};
    return test_support::kGx29Calls.writeI2c(h, 0x3E, 4, kI2cDevice, values);
}

/// A firmware file of one data record.
int gx29FirmwareFile(Desk& d) {
    test_support::writeFile(d.file("firmware.hex"), ":0400000001020304F2\n:00000001FF\n");
    return 0;
}

}  // namespace

const ReachLibrary kGx29Reach{
    test_support::kGx29Calls,
    test_flows::kFlowLibraries[3],
    "I2cWrite",
    // The chip's I2C bridge on: a byte written to the device.
    [](const ReachLibrary&, int h, unsigned) {
        const int value = 0x11;
        return test_support::kGx29Calls.writeI2c(h, 0x10, 1, kI2cDevice, &value);
    },
    nullptr,
    // The I2C transfers move the chip's bank register.
    [](const ReachLibrary&, unsigned slave) {
        std::uint8_t bank = 0;
        sim_gx_get_bank(static_cast<int>(slave), &bank);
        return std::vector<std::uint32_t>{bank};
    },
    {0x40},
    false,
    gx29_1sl::kGx29Calls,
    gxArguments(test_support::kGx29Calls, eGX29_CONFIG_HID_VALUE, 245, 44, 36),
    exportCalls(
        test_support::kGx29Calls,
        gxFamilyRows<test_support::library_calls::Gx29Exports>(
            test_support::kGx29Calls, eGX29_INTERFACE_NOT_SPECIFIED,
            {
                // Read over the HID adapter alone: over a BiSS adapter nothing is sent.
                {"GX29_ReadSignalQuality", "", Reach::kNoChip,
                 [](Desk& d) { return gx29().GX29_ReadSignalQuality(d.h); }},
                {"GX29_ReadTemperature", "", Reach::kAddressed,
                 [](Desk& d) { return gx29().GX29_ReadTemperature(d.h); }},
                {"GX29_ReadResidueAndMaximumValues", "", Reach::kAddressed,
                 [](Desk& d) { return gx29().GX29_ReadResidueAndMaximumValues(d.h); }},
                {"GX29_ReadCapturedPosition", "", Reach::kNoChip,
                 [](Desk& d) {
                     int position = 0, field12 = 0, field14 = 0, field6 = 0;
                     return gx29().GX29_ReadCapturedPosition(d.h, &position, &field12, &field14, &field6);
                 },
                 eGX29_INTERFACE_NOT_SPECIFIED},
                {"GX29_ReadBissPositionEx", "", Reach::kLine,
                 [](Desk& d) {
                     int multiturn = 0, singleturn = 0, upper = 0, lower = 0, variantBit = 0, variantByte = 0,
                         field6 = 0;
                     return gx29().GX29_ReadBissPositionEx(d.h, &multiturn, &singleturn, &upper, &lower,
                                                           &variantBit, &variantByte, &field6);
                 }},
                {"GX29_WriteRegister_I2C", "", Reach::kAddressed, [](Desk& d) { return gx29I2cWrite(d.h); }},
                {"GX29_WriteRegister_I2C_Ex", "", Reach::kAddressed,
                 [](Desk& d) {
                     std::array<int, 8> values{}, mask{};
                     values[4] = 0xA1;
                     values[5] = 0xB2;
                     mask[4] = 1;
                     mask[5] = 2;
                     return d.calls().writeI2cMasked(d.h, 8, kI2cDevice, values.data(), mask.data());
                 }},
                {"GX29_ReadRegister_I2C", "", Reach::kAddressed,
                 [](Desk& d) {
                     std::array<int, 4> values{};
                     unsigned count = 4;
                     return d.calls().readI2c(d.h, 0x3E, &count, kI2cDevice, values.data());
                 }},
                {"GX29_ReadAdcValues", "", Reach::kAddressed,
                 [](Desk& d) { return gx29().GX29_ReadAdcValues(d.h); }},
                {"GX29_ReadFirmwareRevision", "", Reach::kAddressed,
                 [](Desk& d) {
                     int revision = 0;
                     return d.calls().readFirmwareRevision(d.h, &revision);
                 }},
                {"GX29_FlashFirmware", "", Reach::kAddressed,
                 [](Desk& d) { return gx29().GX29_FlashFirmware(d.h, d.file("firmware.hex").c_str()); }, 0,
                 gx29FirmwareFile},
            }),
        {}),
};

const ReachLibrary kGx39Reach{
    test_support::kGx39Calls,
    test_flows::kFlowLibraries[4],
    "ParameterWriteInSsi",
    // The chip's SSI mode, which the parameter write switches to BiSS for its walk and back. The
    // handle's one image holds another chip's settings (in SSI mode after the first chip's): the
    // host tells it that this chip sends BiSS, so that the chip's own mode word takes SSI mode,
    // then writes the image's mode word whole, which the parameter write gives back.
    [](const ReachLibrary&, int h, unsigned) {
        const test_support::LibraryCalls& c = test_support::kGx39Calls;
        if (const int r = c.setParam(h, c.ssiParam, 0, test_support::kImageOnly); r != 0) {
            return r;
        }
        if (const int r = c.setParam(h, c.ssiParam, 1, test_support::kToTheChip); r != 0) {
            return r;
        }
        std::uint32_t word = 0;
        if (const int r = c.getRegister(h, kModeWord, &word); r != 0) {
            return r;
        }
        return c.setRegister(h, kModeWord, word, test_support::kToTheChip);
    },
    // The addressed chip is in BiSS mode.
    [](int h) {
        return test_support::kGx39Calls.setParam(h, test_support::kGx39Calls.ssiParam, 0,
                                                 test_support::kImageOnly);
    },
    [](const ReachLibrary&, unsigned slave) {
        std::uint16_t word = 0;
        sim_gx_get_word(static_cast<int>(slave), kModeWord, &word);
        return std::vector<std::uint32_t>{word};
    },
    {0x5C, 0x5D, 0x5E, 0x5F},
    // The mode word goes back as SSI writes.
    true,
    gx39_1sl::kGx39Calls,
    gxArguments(test_support::kGx39Calls, eGX39_CONFIG_HID_VALUE, 168, 19, 14),
    exportCalls(test_support::kGx39Calls,
                gxFamilyRows<test_support::library_calls::Gx39Exports>(test_support::kGx39Calls,
                                                                       eGX39_INTERFACE_NOT_SPECIFIED, {}),
                {
                    // Slaves 0 and 2 send SSI frames once their mode is back: the master's channels
                    // take the frames those give-back writes put into them, and the addressed chip's
                    // position is read.
                    {"ReadBissPosition", "", Reach::kLine, eGX39_OK},
                    {"CalcPresetValue", "", Reach::kLine, eGX39_OK},
                }),
};

}  // namespace test_reach
