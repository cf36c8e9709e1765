// The built RV16 library, loaded with dlopen, over the simulated adapters with a simulated RV16
// chip on the BiSS line: selection, registers and parameters, files, positions, gain, preset,
// calibration and OTP programming, each with its result codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "rv16_api.h"
#include "sim/control.h"
#include "support/analysis_run.h"
#include "support/installed_copy.h"
#include "support/library_calls_rv16.h"
#include "support/loaded_library.h"
#include "support/rv_family_stand.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using test_support::Rv16Api;
using test_support::SimAdapter;

Rv16Api& api() {
    return test_support::loadedOnce<Rv16Api>(E2E_LIBRARY);
}

#ifdef E2E_ZI3V_OVER_LIBFTDI
// The ZI3V's bridge at USB level, reached through the D2XX library over libftdi1.
void prepareZi3vOverUsb() {
    test_support::sim_adapters::prepareZi3v();
    sim_usb_reset();
    sim_usb_add_ftdi_bridge();
}

const SimAdapter kAdapters[] = {
    {"ZI3V_over_libftdi", 4, prepareZi3vOverUsb, test_support::sim_adapters::identityZi3v,
     test_support::sim_adapters::stuckBitsZi3v, test_support::sim_adapters::clearZi3v,
     test_support::sim_adapters::trafficZi3v},
};
#else
const auto& kAdapters = test_support::kSimAdapters;
#endif

/// The status, ports and gain of the chip (registers 119, 117 and 118), as a sensor read reports
/// them or as the chip holds them.
struct StatusPortsGain {
    std::uint32_t status = 0, ports = 0, gain = 0;
    bool operator==(const StatusPortsGain&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const StatusPortsGain& v) {
        return out << "status " << v.status << " ports " << v.ports << " gain " << v.gain;
    }
};

class Rv16EndToEnd : public test_support::RvFamilyEndToEnd<test_support::kRv16Calls, api> {
protected:
    std::uint32_t param(RV16_ParamEnum id) {
        std::uint32_t value = 0;
        EXPECT_EQ(rv.RV16_GetParam(h, id, &value), 0);
        return value;
    }
    std::uint32_t position() {
        std::array<std::uint32_t, RV16_MAX_SLAVES> positions{}, errors{}, warnings{};
        std::uint32_t status = 0, ports = 0, gain = 0;
        EXPECT_EQ(
            rv.RV16_ReadSens(h, positions.data(), errors.data(), warnings.data(), &status, &ports, &gain), 0)
            << lastText();
        return positions[0];
    }
    /// One sensor read, whose position must be that of a magnet at rest at 1234.
    StatusPortsGain readStatusPortsGain() {
        std::array<std::uint32_t, RV16_MAX_SLAVES> positions{}, errors{}, warnings{};
        StatusPortsGain out;
        EXPECT_EQ(rv.RV16_ReadSens(h, positions.data(), errors.data(), warnings.data(), &out.status,
                                   &out.ports, &out.gain),
                  0)
            << lastText();
        EXPECT_EQ(positions[0], 1234u);
        return out;
    }
    /// Registers 117 to 119 read from the chip.
    StatusPortsGain chipStatusPortsGain() {
        std::array<std::uint32_t, 3> values{};
        std::uint32_t count = 3;
        EXPECT_EQ(rv.RV16_ReadRegister(h, 117, &count, values.data()), 0) << lastText();
        return {values[2], values[0], values[1]};
    }
};

TEST_P(Rv16EndToEnd, SelectionChecksTheMasterAndItsRegister226) {
    std::uint32_t present = 0;
    EXPECT_EQ(rv.RV16_GetConfig(h, eRV16_CFG_FTDI_PRESENT, &present), 0);
    EXPECT_EQ(present, 1u);  // the simulated D2XX library is on the search path
    struct Case {
        std::uint8_t version, revision;
        int result;
    };
    const Case cases[] = {{0x11, 0x02, eRV16_MASTER_NOT_SUPPORTED},
                          {0x83, 0x00, eRV16_MASTER_NOT_SUPPORTED},
                          {0x00, 0x00, eRV16_INTERFACE_NOT_FOUND},
                          {0x84, 0x00, 0},
                          {0x83, 0x01, 0}};
    for (const Case& c : cases) {
        GetParam().setIdentity(c.version, c.revision);
        EXPECT_EQ(rv.RV16_SetInterface(h, rv16Interface(GetParam()), ""), c.result)
            << std::hex << int(c.version);
        RV16_InterfaceEnum selected = eRV16_INTERFACE_VO5Z;
        EXPECT_EQ(rv.RV16_GetInterface(h, &selected), 0);
        EXPECT_EQ(selected, c.result == 0 ? rv16Interface(GetParam()) : eRV16_INTERFACE_NONE);
        std::uint32_t version = 0;
        rv.RV16_GetConfig(h, eRV16_CFG_MASTER_VERSION, &version);
        EXPECT_EQ(version, c.version);
    }
    char text[RV16_INTERFACE_INFO_SIZE] = {};
    EXPECT_EQ(rv.RV16_GetInterfaceInfo(h, 1, text), 0);
    EXPECT_NE(std::string(text), "");
    EXPECT_EQ(rv.RV16_Initialize(h), 0);
    // The master's configuration in the sensor set-up, one register a line.
    test_support::TempFolder folder;
    const std::string dump = folder.file("master.txt");
    ASSERT_EQ(rv.RV16_SaveMasterConfig(h, dump.c_str()), 0) << lastText();
    const std::string lines = test_support::readFile(dump);
    EXPECT_EQ(lines.rfind("Adr.: 0xC0\tValue: 0x", 0), 0u) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 49);
    EXPECT_EQ(rv.RV16_SaveMasterConfig(h, folder.file("no/such/folder/master.txt").c_str()),
              eRV16_COMM_FAILED);
    EXPECT_EQ(rv.RV16_SetInterface(h, eRV16_INTERFACE_NONE, ""), 0);
    EXPECT_EQ(rv.RV16_Initialize(h), eRV16_NO_INTERFACE);
    EXPECT_EQ(lastText(), "15 Select an interface before using this function.");
}

// Eight chips on the line: the parameter read counts every one, and the last on the line answers
// its registers, whatever the master decodes of the sensor frames.
TEST_P(Rv16EndToEnd, ALineOfEightChips) {
    for (unsigned id = 1; id < RV16_MAX_SLAVES; ++id) {
        ASSERT_EQ(sim_rv16_attach(id), 0);
        sim_biss_set_register(id, 40, static_cast<std::uint8_t>(0x50 + id));
    }
    select();
    std::uint32_t slaves = 0;
    ASSERT_EQ(rv.RV16_GetConfig(h, eRV16_CFG_SLAVE_COUNT, &slaves), 0);
    EXPECT_EQ(slaves, 8u);
    ASSERT_EQ(rv.RV16_SetConfig(h, eRV16_CFG_SLAVE_ID, 7), 0);
    std::uint32_t count = 1;
    std::uint32_t value = 0;
    EXPECT_EQ(rv.RV16_ReadRegister(h, 40, &count, &value), 0) << lastText();
    EXPECT_EQ(value, 0x57u);
    ASSERT_EQ(rv.RV16_SetConfig(h, eRV16_CFG_SLAVE_ID, 0), 0);
}

TEST_P(Rv16EndToEnd, RegistersAndParametersAreReadWrittenAndVerified) {
    sim_biss_set_register(0, 9, 0x41);
    select();
    EXPECT_EQ(param(eRV16_PARAM_17), 1023u);
    EXPECT_EQ(param(eRV16_PARAM_22), 0x100u);
    std::uint32_t count = 16;
    std::array<std::uint32_t, 16> values{};
    ASSERT_EQ(rv.RV16_ReadRegister(h, 0, &count, values.data()), 0);
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(values[4], 0x20u);
    EXPECT_EQ(values[6], 0xFFu);
    const std::uint32_t written[3] = {0x11, 0x22, 0x33};
    count = 3;
    ASSERT_EQ(rv.RV16_WriteRegister(h, 40, &count, written), 0);
    EXPECT_EQ(chipRegister(42), 0x33);

    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_22, 0xABC, eRV16_WRITE_VERIFY), 0) << lastText();
    EXPECT_EQ(chipRegister(8), 0xBC);
    EXPECT_EQ(chipRegister(9), 0x4A);
    EXPECT_EQ(rv.RV16_SetRegister(h, 120, 0x00, eRV16_WRITE_VERIFY), eRV16_VERIFY_FAILED);
    EXPECT_EQ(lastText(), "11 Check device connection.");
    std::array<std::uint32_t, 20> flags{};
    ASSERT_EQ(rv.RV16_WriteParams(h, 1, flags.data()), 0);
    EXPECT_EQ(flags[19], 1u);
    std::array<std::uint32_t, 4> id{};
    ASSERT_EQ(rv.RV16_ReadDevId(h, id.data()), 0);
    EXPECT_EQ(id, (std::array<std::uint32_t, 4>{0x52, 0x56, 0x31, 0x36}));
    ASSERT_EQ(rv.RV16_ReadGainRegister(h), 0);
    std::uint32_t gain = 0;
    EXPECT_EQ(rv.RV16_GetParam(h, eRV16_PARAM_36, &gain), 0);
    EXPECT_EQ(gain, 180u);
    // A corrected register value read from the chip is a notice that names the register.
    sim_biss_set_register(0, 4, 0x00);
    EXPECT_EQ(rv.RV16_ReadParams(h), eRV16_CORRECTED_REGISTERS);
    EXPECT_EQ(lastText(),
              "25 Corrected invalid RAM value according to the chip's specification. Corrected registers: \n "
              "0x04 ");
    EXPECT_EQ(chipRegister(4), 0x20);
}

TEST_P(Rv16EndToEnd, ParameterAndRegisterFilesKeepTheImage) {
    select();
    test_support::TempFolder folder;
    const std::string params = folder.file("chip.hex");
    // Saved over an existing file (a temporary file renamed over it), then loaded back.
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_49, 0x0777, eRV16_WRITE_IMAGE), 0);
    ASSERT_EQ(rv.RV16_SaveParams(h, params.c_str()), 0) << lastText();
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_49, 0x1234, eRV16_WRITE_IMAGE), 0);
    ASSERT_EQ(rv.RV16_SaveParams(h, params.c_str()), 0) << lastText();
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_49, 0, eRV16_WRITE_IMAGE), 0);
    ASSERT_EQ(rv.RV16_LoadParams(h, params.c_str()), 0);
    EXPECT_EQ(param(eRV16_PARAM_49), 0x1234u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    ASSERT_EQ(rv.RV16_WriteParams(h, 0, nullptr), 0);
    EXPECT_EQ(chipRegister(126), 0x12);
    test_support::writeFile(params, ":00000001FF\r\n");
    EXPECT_EQ(rv.RV16_LoadParams(h, params.c_str()), eRV16_INVALID_FILE);
    EXPECT_EQ(param(eRV16_PARAM_49), 0x1234u);  // a failed load leaves the image

    std::uint32_t count = 3;
    const std::uint32_t values[3] = {7, 8, 9};
    ASSERT_EQ(rv.RV16_SaveRegister(h, folder.file("regs.hex").c_str(), 5, &count, values), 0);
    std::array<std::uint32_t, 3> back{};
    ASSERT_EQ(rv.RV16_LoadRegister(h, folder.file("regs.hex").c_str(), 5, &count, back.data()), 0);
    EXPECT_EQ(back, (std::array<std::uint32_t, 3>{7, 8, 9}));
}

TEST_P(Rv16EndToEnd, PositionsFollowTheMagnetInBissAndSsi) {
    select();
    sim_rv16_set_magnet(0, 0.0, 1234.5);
    EXPECT_EQ(position(), 1234u);
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_17, 255, eRV16_WRITE_CHIP), 0);
    EXPECT_EQ(position(), 1234u / 4);
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_17, 1023, eRV16_WRITE_CHIP), 0);
    sim_rv16_set_magnet(0, 3.0, 100.5);
    const std::uint32_t first = position();
    const std::uint32_t second = position();
    EXPECT_GT(second, first);  // the magnet turns with every frame

    // SSI output: the chip sends the Gray-coded position without CRC.
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_16, 1, eRV16_WRITE_CHIP), 0);
    sim_rv16_set_ssi_output(0, 1);
    sim_rv16_set_magnet(0, 0.0, 4095.5);
    EXPECT_EQ(position(), 4095u);
    sim_rv16_set_magnet(0, 0.0, 2000.5);
    EXPECT_EQ(position(), 2000u);
}

TEST_P(Rv16EndToEnd, StatusPortsAndGainShowOnlyWhatWasReadFromTheirRegisters) {
    select();
    sim_rv16_set_magnet(0, 0.0, 1234.5);
    // Registers 117, 118 and 119 of distinct values, so that a value stored under another
    // register shows; 118 follows the field strength, 119 reads its condition bits (none yet) and
    // no pulse result.
    ASSERT_EQ(sim_biss_set_register(0, 117, 0x5A), 0);
    sim_rv16_set_field_strength(0, 180);
    const StatusPortsGain before{0, 0x5A, 180};
    ASSERT_EQ(chipStatusPortsGain(), before);

    // Each output shows its own register: as the image held it before (`old`) or as the chip holds
    // it now (`now`).
    auto expectOneOf = [](const StatusPortsGain& out, const StatusPortsGain& old, const StatusPortsGain& now,
                          int read) {
        EXPECT_TRUE(out.status == old.status || out.status == now.status) << out << ", read " << read;
        EXPECT_TRUE(out.ports == old.ports || out.ports == now.ports) << out << ", read " << read;
        EXPECT_TRUE(out.gain == old.gain || out.gain == now.gain) << out << ", read " << read;
    };
    StatusPortsGain out = readStatusPortsGain();
    for (int read = 0; read < 400 && out != before; ++read) {
        expectOneOf(out, StatusPortsGain{}, before, read);
        out = readStatusPortsGain();
    }
    ASSERT_EQ(out, before) << "the registers were never read along the frames";

    // The slave stays busy: every read along the frames fails at its start bit and is asked for
    // again after 100 frames, while all three registers change underneath.
    ASSERT_EQ(sim_biss_set_busy_frames(0, SIM_BISS_NEVER), 0);
    ASSERT_EQ(sim_biss_set_register(0, 117, 0xA5), 0);
    sim_rv16_set_field_strength(0, 60);
    ASSERT_EQ(sim_rv16_set_status_bits(0, 0x24), 0);
    for (int read = 0; read < 350; ++read) {
        ASSERT_EQ(readStatusPortsGain(), before) << "read " << read;
    }

    // Once the slave answers again, the read asked for anew completes with what it holds.
    ASSERT_EQ(sim_biss_set_busy_frames(0, 0), 0);
    const StatusPortsGain after{0x24, 0xA5, 60};
    out = readStatusPortsGain();
    for (int read = 0; read < 400 && out != after; ++read) {
        expectOneOf(out, before, after, read);
        out = readStatusPortsGain();
    }
    EXPECT_EQ(out, after);
    EXPECT_EQ(chipStatusPortsGain(), after);
}

TEST_P(Rv16EndToEnd, GainIsAdjustedAndThePositionPreset) {
    select();
    sim_rv16_set_field_strength(0, 180);
    ASSERT_EQ(rv.RV16_AdjustGain(h), 0) << lastText();
    EXPECT_EQ(chipRegister(0) >> 6, 1);
    sim_rv16_set_field_strength(0, 4);
    EXPECT_EQ(rv.RV16_AdjustGain(h), eRV16_CAL_GAIN_LIMIT);

    sim_rv16_set_magnet(0, 0.0, 110.5);
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_22, 10, eRV16_WRITE_CHIP), 0);
    EXPECT_EQ(position(), 100u);
    ASSERT_EQ(rv.RV16_PresetPos(h, 50), 0) << lastText();
    EXPECT_EQ(param(eRV16_PARAM_22), 60u);
    EXPECT_EQ(chipRegister(8), 60);
    EXPECT_EQ(position(), 50u);
    EXPECT_EQ(rv.RV16_PresetPos(h, 4096), eRV16_INVALID_VALUE);
}

TEST_P(Rv16EndToEnd, CalibrationMovesTheChipsErrorsTowardZeroOnTheQz4Adapters) {
    select();
    if (rv16Interface(GetParam()) == eRV16_INTERFACE_ZI3V) {
        EXPECT_EQ(rv.RV16_ActivateCalCfg(h), eRV16_INVALID_INTERFACE);
        EXPECT_EQ(rv.RV16_FullCalibration(h, 1000), eRV16_INVALID_INTERFACE);
        return;
    }
    sim_rv16_set_signal_errors(0, 0.012, -0.008, 0.006, 0.3);
    sim_rv16_set_magnet(0, 2.1, 0.5);
    double before = 0;
    sim_rv16_residual_error(0, &before);
    ASSERT_EQ(rv.RV16_FullCalibration(h, 8000), 0) << lastText();
    double after = 0;
    sim_rv16_residual_error(0, &after);
    EXPECT_LT(after, before / 8) << before << " -> " << after;
    EXPECT_EQ(param(eRV16_PARAM_4), 0x4Cu);  // offsets -12 and +8, GCC 4, HARMCAL 10
    EXPECT_EQ(param(eRV16_PARAM_6), 0x08u);
    EXPECT_EQ(param(eRV16_PARAM_2), 0x04u);
    EXPECT_EQ(param(eRV16_PARAM_24), 0x0Au);
    EXPECT_EQ(chipRegister(2), 0x4C);
    std::int32_t speed = 0;
    EXPECT_EQ(rv.RV16_GetCalParam(h, 4, &speed), 0);
    EXPECT_GT(speed, 0);

    // Codes of the procedure: an unusable repetition code, and too little movement.
    ASSERT_EQ(rv.RV16_SetCalCfg(h, eRV16_CAL_FREQ_AGS, 125), 0);
    EXPECT_EQ(rv.RV16_ActivateCalCfg(h), eRV16_CAL_INVALID_FREQUENCY);
    EXPECT_EQ(rv.RV16_DeactivateCalCfg(h), 0);
    EXPECT_EQ(rv.RV16_DeactivateCalCfg(h), eRV16_INVALID_PARAMETER);
    ASSERT_EQ(rv.RV16_SetCalCfg(h, eRV16_CAL_FREQ_AGS, 99), 0);
    sim_rv16_set_magnet(0, 0.1, 0.5);
    EXPECT_EQ(rv.RV16_FullAcquisition(h, 2000), eRV16_CAL_TOO_SLOW);
}

TEST_P(Rv16EndToEnd, CalibrationStepsCopyTheirCountsAndModes) {
    select();
    std::int32_t value = 0;
    EXPECT_EQ(rv.RV16_GetCalCfg(h, eRV16_CAL_FREQ_AGS, &value), 0);
    EXPECT_EQ(value, 99);
    EXPECT_EQ(rv.RV16_GetCalCfg(h, eRV16_CAL_FREQ_AGS, nullptr), eRV16_INVALID_VALUE);
    constexpr std::uint32_t kSamples = 4000;
    sim_rv16_set_signal_errors(0, 0.012, -0.008, 0.006, 0.3);
    sim_rv16_set_magnet(0, 2.1, 0.5);
    if (rv16Interface(GetParam()) == eRV16_INTERFACE_ZI3V) {
        EXPECT_EQ(rv.RV16_Acquire(h, kSamples), eRV16_INVALID_INTERFACE);
        return;
    }
    ASSERT_EQ(rv.RV16_Acquire(h, kSamples), 0) << lastText();
    // The count goes in and comes back out; the positions follow the turning magnet.
    std::vector<std::int32_t> raw(kSamples);
    std::uint32_t count = kSamples;
    ASSERT_EQ(rv.RV16_GetCalData(h, eRV16_CALDATA_RAW, &count, raw.data()), 0);
    EXPECT_EQ(count, kSamples);
    for (std::uint32_t i = 1; i < kSamples; ++i) {
        const std::int32_t step = (raw[i] - raw[i - 1] + 4096) % 4096;
        ASSERT_TRUE(step >= 1 && step <= 3) << i << ": " << step;
    }
    count = kSamples - 1;
    EXPECT_EQ(rv.RV16_GetCalData(h, eRV16_CALDATA_RAW, &count, raw.data()), eRV16_INVALID_VALUE);
    EXPECT_EQ(rv.RV16_GetCalData(h, eRV16_CALDATA_RAW, nullptr, raw.data()), eRV16_INVALID_VALUE);
    EXPECT_EQ(rv.RV16_SetCalData(h, eRV16_CALDATA_REFERENCE, 0, raw.data()), eRV16_INVALID_VALUE);
    EXPECT_EQ(rv.RV16_SetCalData(h, eRV16_CALDATA_REFERENCE, kSamples, nullptr), eRV16_INVALID_VALUE);
    ASSERT_EQ(rv.RV16_SetCalData(h, eRV16_CALDATA_REFERENCE, kSamples, raw.data()), 0);
    count = kSamples;
    std::vector<std::int32_t> reference(kSamples);
    ASSERT_EQ(rv.RV16_GetCalData(h, eRV16_CALDATA_REFERENCE, &count, reference.data()), 0);
    EXPECT_EQ(reference, raw);

    ASSERT_EQ(rv.RV16_AnalyzeData(h), 0) << lastText();
    // Mode 0 corrects the image only; a mode other than 0 and 2 writes the corrections.
    const RV16_ParamEnum corrections[] = {eRV16_PARAM_4, eRV16_PARAM_6, eRV16_PARAM_2, eRV16_PARAM_24};
    for (const std::uint32_t mode : {0u, 7u}) {
        SCOPED_TRACE(mode);
        for (const RV16_ParamEnum p : corrections) {
            ASSERT_EQ(rv.RV16_SetParam(h, p, 0, eRV16_WRITE_CHIP), 0);
        }
        ASSERT_EQ(rv.RV16_Adjust(h, static_cast<RV16_WriteVerifyEnum>(mode)), 0) << lastText();
        EXPECT_NE(param(eRV16_PARAM_4), 0u);
        EXPECT_EQ(chipRegister(2), mode == 0 ? 0u : param(eRV16_PARAM_4));
    }
}

TEST_P(Rv16EndToEnd, PortsGainRangeAndCorrectionFlags) {
    select();
    // The port bits of the image go out to register 117 and come back from it.
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_28, 1, eRV16_WRITE_IMAGE), 0);
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_35, 1, eRV16_WRITE_IMAGE), 0);
    EXPECT_EQ(chipRegister(117), 0);
    ASSERT_EQ(rv.RV16_WritePorts(h), 0) << lastText();
    EXPECT_EQ(chipRegister(117), 0x81);
    sim_biss_set_register(0, 117, 0x3C);
    ASSERT_EQ(rv.RV16_ReadPorts(h), 0) << lastText();
    unsigned int ports = 0;
    ASSERT_EQ(rv.RV16_GetRegister(h, 117, &ports), 0);
    EXPECT_EQ(ports, 0x3Cu);

    sim_rv16_set_field_strength(0, 230);  // the gain register reads 230 at range 0
    std::uint32_t range = 9;
    ASSERT_EQ(rv.RV16_DetermineOptimalGainRange(h, &range), 0) << lastText();
    EXPECT_EQ(range, 2u);
    EXPECT_EQ(rv.RV16_DetermineOptimalGainRange(h, nullptr), eRV16_INVALID_VALUE);

    // Register 4 without bit 5 is corrected when read, and flagged.
    sim_biss_set_register(0, 4, 0x01);
    EXPECT_EQ(rv.RV16_ReadParams(h), eRV16_CORRECTED_REGISTERS);
    std::array<std::uint32_t, RV16_REGISTER_COUNT> flags{};
    flags.fill(7);
    ASSERT_EQ(rv.RV16_GetCorrectedRegisters(h, flags.data()), 0);
    for (std::uint32_t r = 0; r < flags.size(); ++r) {
        EXPECT_EQ(flags[r], r == 4 ? 1u : 0u) << r;
    }
    EXPECT_EQ(rv.RV16_GetCorrectedRegisters(h, nullptr), eRV16_INVALID_VALUE);
}

TEST_P(Rv16EndToEnd, OtpPatternVerifyAndStatusThroughTheExports) {
    select();
    // A given bit is burnt; the RAM keeps the image.
    std::array<std::uint32_t, RV16_ZAP_REGISTERS> pattern{};
    pattern[3] = 0x04;
    const std::uint8_t ram3 = chipRegister(3);
    ASSERT_EQ(rv.RV16_ZapEx(h, pattern.data()), 0) << lastText();
    std::uint8_t otp = 0;
    sim_rv16_get_otp(0, 3, 0, &otp);
    EXPECT_EQ(otp & 0x04, 0x04);
    EXPECT_EQ(chipRegister(3), ram3);
    EXPECT_EQ(rv.RV16_ZapEx(h, nullptr), eRV16_INVALID_VALUE);
    // The burnt bit is in the OTP copy but not in the RAM.
    std::array<std::uint32_t, RV16_ZAP_REGISTERS> ramOnly{};
    std::array<std::uint32_t, RV16_ZAP_REGISTERS> otpOnly{};
    ramOnly.fill(0xEE);
    otpOnly.fill(0xEE);
    rv.RV16_ZapVerify(h, eRV16_VERIFY_MODE_1, ramOnly.data(), otpOnly.data());
    EXPECT_EQ(otpOnly[3], 0x04u);
    EXPECT_EQ(ramOnly[3] & 0x04, 0u);
    EXPECT_EQ(rv.RV16_ZapVerify(h, eRV16_VERIFY_MODE_1, nullptr, otpOnly.data()), eRV16_INVALID_VALUE);
    EXPECT_EQ(rv.RV16_ZapVerify(h, eRV16_VERIFY_MODE_1, ramOnly.data(), nullptr), eRV16_INVALID_VALUE);

    // The status register keeps the result of the last pulse until the next one.
    sim_rv16_set_zap_supply(0, 0, 0, 0);
    pattern[3] = 0x08;
    EXPECT_EQ(rv.RV16_ZapEx(h, pattern.data()), eRV16_ZAP_VOLTAGE);
    sim_rv16_set_zap_supply(0, 1, 0, 0);
    ASSERT_EQ(rv.RV16_SetRegister(h, 119, 0, eRV16_WRITE_IMAGE), 0);
    ASSERT_EQ(rv.RV16_ReadStatusParams(h), 0) << lastText();
    EXPECT_EQ(param(eRV16_PARAM_43), 1u);  // the zap-voltage fault
}

TEST_P(Rv16EndToEnd, OtpIsProgrammedFromTheImage) {
    select();
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_4, 0x45, eRV16_WRITE_CHIP), 0);
    std::array<std::uint32_t, RV16_ZAP_RESULTS> results{};
    ASSERT_EQ(rv.RV16_Zap(h, results.data()), 0) << lastText();
    std::uint8_t otp = 0;
    sim_rv16_get_otp(0, 2, 1, &otp);
    EXPECT_EQ(otp, 0x45);
    EXPECT_EQ(results[2], 0x45u);
    EXPECT_EQ(results[17 + 2], 0x45u);
    std::uint32_t cycles = 0;
    rv.RV16_GetConfig(h, eRV16_CFG_ZAP_CYCLES, &cycles);
    EXPECT_EQ(cycles, 1u);
    ASSERT_EQ(rv.RV16_ReadZapParams(h), 0);
    std::uint32_t value = 0;
    EXPECT_EQ(rv.RV16_GetZapParam(h, eRV16_PARAM_4, &value), 0);
    EXPECT_EQ(value, 0x45u);
}

TEST_P(Rv16EndToEnd, OtpRunsReportWeakBitsFaultsAndVerifyFailures) {
    select();
    // A weak cell needs three cycles.
    sim_rv16_set_weak_bit(0, 3, 5, 3);
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_6, 0x20, eRV16_WRITE_CHIP), 0);
    std::array<std::uint32_t, RV16_ZAP_RESULTS> results{};
    ASSERT_EQ(rv.RV16_Zap(h, results.data()), 0) << lastText();
    std::uint32_t cycles = 0;
    rv.RV16_GetConfig(h, eRV16_CFG_ZAP_CYCLES, &cycles);
    EXPECT_EQ(cycles, 3u);
    std::uint32_t pulses = 0;
    sim_rv16_pulse_count(0, &pulses);
    EXPECT_EQ(pulses, 3u);

    // Faults of the zap supply stop the run; the RAM keeps the image.
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_46, 0x0F, eRV16_WRITE_CHIP), 0);
    sim_rv16_set_zap_supply(0, 0, 0, 0);
    EXPECT_EQ(rv.RV16_Zap(h, results.data()), eRV16_ZAP_VOLTAGE);
    EXPECT_EQ(lastText(), "16 Check Zapping Voltage VZap.");
    sim_rv16_set_zap_supply(0, 1, 1, 0);
    EXPECT_EQ(rv.RV16_Zap(h, results.data()), eRV16_ZAP_WRITE_FAILED);
    EXPECT_EQ(chipRegister(12), 0x0F);
    sim_rv16_set_zap_supply(0, 1, 0, 0);

    // A weak cell that never gets enough pulses fails the verify.
    sim_rv16_set_weak_bit(0, 12, 7, 200);
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_46, 0x8F, eRV16_WRITE_CHIP), 0);
    ASSERT_EQ(rv.RV16_SetConfig(h, eRV16_CFG_ZAP_MAX_CYCLES, 2), 0);
    EXPECT_EQ(rv.RV16_Zap(h, results.data()), eRV16_ROM_VERIFY_FAILED);
    // A target that would need a burnt bit cleared is refused before any pulse.
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_46, 0x07, eRV16_WRITE_CHIP), 0);
    sim_rv16_pulse_count(0, &pulses);
    EXPECT_EQ(rv.RV16_Zap(h, results.data()), eRV16_ZAPPED_BITS_IN_RAM);
    std::uint32_t after = 0;
    sim_rv16_pulse_count(0, &after);
    EXPECT_EQ(after, pulses);
    // RAM that differs from the image.
    ASSERT_EQ(rv.RV16_SetParam(h, eRV16_PARAM_46, 0x8F, eRV16_WRITE_CHIP), 0);
    sim_biss_set_register(0, 13, 0x77);
    EXPECT_EQ(rv.RV16_Zap(h, results.data()), eRV16_RAM_VERIFY_FAILED);
}

#ifndef E2E_ZI3V_OVER_LIBFTDI
// The RU4Z and VO5Z, whose master carries out a register read still queued along the frames
// before a register access of its own.
class Rv16OnQz4 : public Rv16EndToEnd {};

TEST_P(Rv16OnQz4, PositionsPolledOverADeadLinkLeaveAtMostOneStatusReadQueued) {
    select();
    sim_rv16_set_magnet(0, 0.0, 1234.5);
    EXPECT_EQ(position(), 1234u);
    // Every frame fails for hours: the status read along the frames is asked for again every
    // 101 reads.
    sim_qz4_set_hang(test_support::sim_adapters::usbAdapter, 1);
    for (int read = 0; read < 350; ++read) {
        std::array<std::uint32_t, RV16_MAX_SLAVES> positions{}, errors{}, warnings{};
        std::uint32_t status = 0, ports = 0, gain = 0;
        ASSERT_NE(
            rv.RV16_ReadSens(h, positions.data(), errors.data(), warnings.data(), &status, &ports, &gain), 0);
    }
    sim_qz4_set_hang(test_support::sim_adapters::usbAdapter, 0);
    // The first register read carries out the read queued along the frames; none is left for
    // the second.
    std::uint32_t count = 1, value = 0;
    ASSERT_EQ(rv.RV16_ReadRegister(h, 40, &count, &value), 0) << lastText();
    ASSERT_EQ(sim_qz4_clear_counters(test_support::sim_adapters::usbAdapter), 0);
    ASSERT_EQ(rv.RV16_ReadRegister(h, 40, &count, &value), 0) << lastText();
    sim_qz4_counters counters{};
    ASSERT_EQ(sim_qz4_get_counters(test_support::sim_adapters::usbAdapter, &counters), 0);
    EXPECT_EQ(counters.single_frames, 0u) << "a read queued along the frames was left behind another";
    EXPECT_EQ(counters.register_accesses, 1u);
    EXPECT_EQ(position(), 1234u);
}

TEST_P(Rv16OnQz4, TheSpeedOfEveryFrameCode) {
    select();
    // Before any acquisition the speed is taken over 100000 frames.
    test_support::expectTheSpeedOfEveryFrameCode(analysisExports(calls, h), 12, 99999, false);
}

TEST_P(Rv16OnQz4, TheSpeedOfARunThePreparationRefusesIsComputedAllTheSame) {
    select();
    test_support::expectTheSpeedAfterARefusedRun(analysisExports(calls, h), eRV16_CAL_TOO_SLOW, 300);
}

TEST_P(Rv16OnQz4, AnalysisKindsAreTheReferenceMethods) {
    test_support::expectAnalysisKindsAreTheReferenceMethods(analysisExports(calls, h));
}

TEST_P(Rv16OnQz4, TheStepCheckRefusesIrregularMovement) {
    test_support::expectTheStepCheckRefusesIrregularMovement(analysisExports(calls, h), eRV16_CAL_FAILED);
}

TEST_P(Rv16OnQz4, EveryDataArrayHoldsItsKind) {
    test_support::expectEveryDataArrayHoldsItsKind(analysisExports(calls, h));
}

TEST_P(Rv16OnQz4, TheAnalysisSettingsGiveTheResults) {
    // The settings of the analysis of channel 0 with the defaults of the calibration settings, and
    // selectors 0..3 reading results 0, 1, 3 and 6.
    test_support::expectTheResultsOfTheAnalysisSettings(
        analysisExports(calls, h),
        {{13, 75},
         {4, 4096},
         {5, 1},
         {1, 4096},
         {14, 1},
         {6, 1},
         {7, 1000000},
         {9, 1500},
         {8, 1000},
         {10, 50},
         {12, 60},
         {0, 1}},
        {CAL_ADJ_FIRST_COSINE, CAL_ADJ_FIRST_SINE, CAL_ADJ_SECOND_SINE, CAL_ADJ_FOURTH_SINE},
        {CAL_ADJ_FIRST_COSINE, CAL_ADJ_FIRST_SINE, CAL_ADJ_SECOND_SINE, CAL_ADJ_FOURTH_SINE});
}

INSTANTIATE_TEST_SUITE_P(Adapters, Rv16OnQz4, ::testing::Values(test_support::kRu4z, test_support::kVo5z),
                         [](const ::testing::TestParamInfo<SimAdapter>& info) {
                             return std::string(info.param.name);
                         });

// Installed into a folder whose name is not ASCII, the library still finds the USB library beside
// it: its module folder is taken whole (in wide characters on Windows).
TEST(Rv16Installed, InAFolderWithANonAsciiNameTheLibraryFindsWhatLiesBesideIt) {
    test_support::TempFolder folder;
    const std::filesystem::path copy = test_support::installCopy(
        test_support::treePath(E2E_LIBRARY), folder.path() / std::filesystem::path(u8"Ger\u00e4te \u03a9"));
    {
        Rv16Api rv(copy);
        sim_biss_reset();
        test_support::prepareForLoadedLibrary(test_support::kRu4z);
        ASSERT_EQ(sim_rv16_attach(0), 0);
        int h = 0;
        ASSERT_EQ(rv.RV16_Open(&h), 0);
        EXPECT_EQ(rv.RV16_SetInterface(h, eRV16_INTERFACE_RU4Z, ""), 0);
        EXPECT_EQ(rv.RV16_ReadParams(h), 0);
        EXPECT_EQ(rv.RV16_Close(h), 0);
    }
    sim_biss_reset();
}
#endif

INSTANTIATE_TEST_SUITE_P(Adapters, Rv16EndToEnd, ::testing::ValuesIn(kAdapters),
                         [](const ::testing::TestParamInfo<SimAdapter>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
