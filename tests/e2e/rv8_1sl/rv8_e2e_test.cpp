// The built RV8 library, loaded as a host loads it, over the simulated ZI3V, RU4Z and VO5Z
// adapters with simulated RV8 chips on the BiSS line: selection, registers and parameters, files,
// positions, gain, preset, calibration and OTP programming, each with its result codes. A table
// names the scenarios that call each of the 49 exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rv16_api.h"
#include "rv8_api.h"
#include "sim/control.h"
#include "sim/control_rv8.h"
#include "support/analysis_run.h"
#include "support/library_calls_rv8.h"
#include "support/loaded_library.h"
#include "support/rv_family_stand.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using test_support::Rv8Api;

/// Kept loaded for the life of the process, as a host keeps its chip library.
Rv8Api& api() {
    // The fixture takes this function as a template argument, and the controller test at the end
    // calls it directly, so both go through the same loadedOnce call.
    return test_support::loadedOnce<Rv8Api>(E2E_LIBRARY);
}

using test_support::SimAdapter;

// Calibration branches on this, because the library refuses acquisitions over this adapter.
bool isZi3v(const SimAdapter& adapter) {
    return adapter.interfaceNumber == eRV8_INTERFACE_ZI3V;
}

// Adds the RV8 chip's preparation and short readers to the shared fixture. The readers check the
// result code with EXPECT, since the ASSERT macros of GoogleTest work only in functions returning
// void. A failed call is thus reported and the scenario goes on with the value the reader returns.
class Rv8EndToEnd : public test_support::RvFamilyEndToEnd<test_support::kRv8Calls, api> {
protected:
    void prepareChip() override {
        sim_rv8_set_otp(0, 2, 0x80);  // register 2 holds bit 7 whatever is written
    }
    // Returns the value the library holds for the handle. What the chip has changed by itself
    // shows here only after a call that fetches it, such as RV8_ReadGainRegister,
    // RV8_ReadStatusParams or a position read.
    std::uint32_t param(RV8_ParamEnum id) {
        std::uint32_t value = 0;
        EXPECT_EQ(rv.RV8_GetParam(h, id, &value), 0);
        return value;
    }
    std::uint32_t config(RV8_ConfigDataEnum id) {
        std::uint32_t value = 0;
        EXPECT_EQ(rv.RV8_GetConfig(h, id, &value), 0);
        return value;
    }
    RV8_InterfaceEnum adapterId() const { return static_cast<RV8_InterfaceEnum>(GetParam().interfaceNumber); }
    // Each call makes the library read the sensor, which also moves a turning magnet on, so two
    // calls in a row can differ. The status word is dropped.
    std::uint32_t position() {
        std::uint32_t p = 0;
        std::uint32_t status = 0;
        EXPECT_EQ(rv.RV8_ReadSens(h, &p, &status), 0) << lastText();
        return p;
    }
};

// Which scenarios call each export (success and failure codes); every export of the header must
// be named here.
const std::map<std::string, std::string> kCoverage{
    {"RV8_Open", "every scenario"},
    {"RV8_Close", "every scenario"},
    {"RV8_GetDLLVersion", "Exports.FreshHandleAndInvalidHandles"},
    {"RV8_GetLastError", "SelectionChecksTheMaster, OtpRuns"},
    {"RV8_SetInterface", "SelectionChecksTheMaster"},
    {"RV8_GetInterface", "SelectionChecksTheMaster"},
    {"RV8_GetInterfaceInfo", "SelectionChecksTheMaster"},
    {"RV8_Initialize", "SelectionChecksTheMaster"},
    {"RV8_SaveMasterConfig", "SelectionChecksTheMaster"},
    {"RV8_SetConfig", "ParametersRegistersAndFiles, OtpRuns"},
    {"RV8_GetConfig", "SelectionChecksTheMaster, OtpRuns"},
    {"RV8_SetParam", "ParametersRegistersAndFiles"},
    {"RV8_GetParam", "ParametersRegistersAndFiles"},
    {"RV8_GetZapParam", "OtpIsProgrammed"},
    {"RV8_SetRegister", "ParametersRegistersAndFiles"},
    {"RV8_GetRegister", "ParametersRegistersAndFiles"},
    {"RV8_WriteRegister", "ParametersRegistersAndFiles"},
    {"RV8_ReadRegister", "ParametersRegistersAndFiles"},
    {"RV8_ReadParams", "ReadParamsProbesTheLine"},
    {"RV8_WriteParams", "ParametersRegistersAndFiles"},
    {"RV8_ReadStatusParams", "ParametersRegistersAndFiles"},
    {"RV8_ReadZapParams", "OtpIsProgrammed"},
    {"RV8_ReadGainRegister", "ParametersRegistersAndFiles"},
    {"RV8_ReadDevId", "ParametersRegistersAndFiles"},
    {"RV8_GetCorrectedRegisters", "ReadParamsProbesTheLine"},
    {"RV8_SaveRegister", "ParametersRegistersAndFiles"},
    {"RV8_LoadRegister", "ParametersRegistersAndFiles"},
    {"RV8_SaveParams", "ParametersRegistersAndFiles"},
    {"RV8_LoadParams", "ParametersRegistersAndFiles"},
    {"RV8_ReadSens", "PositionsFollowTheMagnet, LongLines"},
    {"RV8_PresetPos", "GainAndPreset"},
    {"RV8_AdjustGain", "GainAndPreset"},
    {"RV8_DetermineOptimalGainRange", "GainAndPreset"},
    {"RV8_ActivateCalCfg", "Calibration"},
    {"RV8_Acquire", "Calibration"},
    {"RV8_DeactivateCalCfg", "Calibration"},
    {"RV8_AnalyzeData", "Calibration"},
    {"RV8_Adjust", "Calibration"},
    {"RV8_FullCalibration", "Calibration"},
    {"RV8_FullAcquisition", "Calibration"},
    {"RV8_GetCalData", "Calibration"},
    {"RV8_SetCalData", "Calibration"},
    {"RV8_GetCalParam",
     "Calibration, SpeedWithoutAValueIsRefused, TheSpeedOfEveryFrameCode, "
     "TheSpeedOfARunThePreparationRefusesIsComputedAllTheSame"},
    {"RV8_GetCalCfg", "Calibration"},
    {"RV8_SetCalCfg", "Calibration"},
    {"RV8_Zap", "OtpIsProgrammed, OtpRuns"},
    {"RV8_ZapEx", "OtpRuns"},
    {"RV8_ZapVerify", "OtpIsProgrammed, OtpRuns"},
    {"RV8_GetNumberOfZapCycles", "OtpRuns"},
};

// Comparing the two sets fails in both directions: for an export without an entry in the table and
// for an entry that is no export. Only the names are compared; the scenario texts are there for
// the reader.
TEST(Rv8Coverage, EveryExportOfTheHeaderIsCalled) {
    std::set<std::string> named;
    for (const auto& [name, where] : kCoverage) {
        named.insert(name);
    }
    const auto exports = Rv8Api::names();
    EXPECT_EQ(named, std::set<std::string>(exports.begin(), exports.end()));
}

TEST_P(Rv8EndToEnd, SelectionChecksTheMaster) {
    struct Case {
        std::uint8_t version, revision;
        int result;
    };
    // The revision decides at version 0x83, where 0x00 is refused and 0x01 accepted, while 0x84
    // passes with revision 0x00. An identity of all zeros is reported as no interface found, not
    // as an unsupported master.
    const Case cases[] = {{0x11, 0x02, eRV8_MASTER_NOT_SUPPORTED},
                          {0x83, 0x00, eRV8_MASTER_NOT_SUPPORTED},
                          {0x00, 0x00, eRV8_INTERFACE_NOT_FOUND},
                          {0x84, 0x00, 0},
                          {0x83, 0x01, 0}};
    for (const Case& c : cases) {
        // The identity is set before the selection, because RV8_SetInterface is the call that
        // checks it.
        GetParam().setIdentity(c.version, c.revision);
        EXPECT_EQ(rv.RV8_SetInterface(h, adapterId(), ""), c.result) << std::hex << int(c.version);
        RV8_InterfaceEnum selected = eRV8_INTERFACE_NONE;
        EXPECT_EQ(rv.RV8_GetInterface(h, &selected), 0);
        // A refused master leaves both sides deselected.
        EXPECT_EQ(selected, c.result == 0 ? adapterId() : eRV8_INTERFACE_NONE);
        // The version read stays available after a refusal: the first row still gives 0x11
        // although no interface is selected, so a host can tell the user which master it found.
        EXPECT_EQ(config(eRV8_MASTERVER), c.version);
    }
    EXPECT_EQ(rv.RV8_SetInterface(h, eRV8_INTERFACE_RESERVED2, ""), eRV8_COMM_FAILED);
    // A valid selection again, since the information, initialisation and dump calls below need an
    // interface.
    ASSERT_EQ(rv.RV8_SetInterface(h, adapterId(), ""), 0);
    char text[RV8_INTERFACE_INFO_SIZE] = {};
    EXPECT_EQ(rv.RV8_GetInterfaceInfo(h, 0, text), 0);
    EXPECT_EQ(rv.RV8_GetInterfaceInfo(h, 1, text), 0);
    EXPECT_NE(std::string(text), "");  // the driver version
    EXPECT_EQ(rv.RV8_GetInterfaceInfo(h, 2, text), eRV8_INVALID_PARAMETER);
    EXPECT_EQ(rv.RV8_Initialize(h), 0);
    // The master's configuration dump shows the sensor set-up.
    test_support::TempFolder folder;
    const std::string dump = folder.file("master.txt");
    ASSERT_EQ(rv.RV8_SaveMasterConfig(h, dump.c_str()), 0) << lastText();
    EXPECT_NE(test_support::readFile(dump), "");
    // The folder in this path does not exist, so the dump cannot be created and the call has to
    // report it.
    EXPECT_NE(rv.RV8_SaveMasterConfig(h, folder.file("no/such/folder/master.txt").c_str()), 0);
    // Deselecting is itself a success. Afterwards the calls differ in their codes: RV8_Initialize
    // gives eRV8_NO_INTERFACE, RV8_GetInterfaceInfo gives eRV8_INVALID_INTERFACE. The error text
    // starts with the number of the code, here 15.
    EXPECT_EQ(rv.RV8_SetInterface(h, eRV8_INTERFACE_NONE, ""), 0);
    EXPECT_EQ(rv.RV8_Initialize(h), eRV8_NO_INTERFACE);
    EXPECT_EQ(lastText(), "15 Select an interface before using this function.");
    EXPECT_EQ(rv.RV8_GetInterfaceInfo(h, 0, text), eRV8_INVALID_INTERFACE);
}

// Eight chips on the line: the parameter read counts every one, and the last on the line answers
// its registers.
TEST_P(Rv8EndToEnd, ReadParamsCountsALineOfEightChips) {
    // Starts at 1 because chip 0 is already on the line; the seven added here make the eight
    // counted below.
    for (unsigned id = 1; id < 8; ++id) {
        ASSERT_EQ(sim_rv8_attach(id), 0);
        // Bit 7 of register 2 is set as prepareChip() does for chip 0, so that no chip here gives
        // cause for the correction the next scenario provokes.
        sim_rv8_set_otp(id, 2, 0x80);
        // Each chip gets its own value in register 9, so the answer shows which chip was read:
        // chip 7 holds 0x50 + 7 = 0x57.
        sim_biss_set_register(id, 9, static_cast<std::uint8_t>(0x50 + id));
    }
    select();
    EXPECT_EQ(config(eRV8_SLAVECOUNT), 8u);
    // The register calls that follow go to the chip chosen by eRV8_SENSID; the ids count from 0,
    // so 7 is the last of eight.
    ASSERT_EQ(rv.RV8_SetConfig(h, eRV8_SENSID, 7), 0);
    std::uint32_t count = 1;
    std::uint32_t value = 0;
    EXPECT_EQ(rv.RV8_ReadRegister(h, 9, &count, &value), 0) << lastText();
    EXPECT_EQ(value, 0x57u);
    ASSERT_EQ(rv.RV8_SetConfig(h, eRV8_SENSID, 0), 0);
}

TEST_P(Rv8EndToEnd, ReadParamsProbesTheLine) {
    sim_rv8_attach(1);
    sim_biss_set_register(1, 2, 0x05);  // without bit 7: the library corrects it
    select();
    EXPECT_EQ(config(eRV8_SLAVECOUNT), 2u);
    ASSERT_EQ(rv.RV8_SetConfig(h, eRV8_SENSID, 1), 0);
    // Chip 1 is read only now that eRV8_SENSID points at it. The correction has a result code of
    // its own, although the parameters were read.
    EXPECT_EQ(rv.RV8_ReadParams(h), eRV8_CORRECTED_REGISTERS);
    EXPECT_EQ(
        lastText(),
        "20 Corrected invalid RAM value according to the Vt specification. Affected registers: \nAdr: 0x02");
    // The correction reaches the chip and not just the library's copy: 0x05 with bit 7 added is
    // 0x85.
    EXPECT_EQ(chipRegister(2, 1), 0x85);
    std::array<std::uint32_t, RV8_REGISTER_COUNT> flags{};
    ASSERT_EQ(rv.RV8_GetCorrectedRegisters(h, flags.data()), 0);
    EXPECT_EQ(flags[2], 1u);
    // Together with the check before it, this proves that register 2 is the one register flagged.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 1u), 1);
}

TEST_P(Rv8EndToEnd, ParametersRegistersAndFiles) {
    select();
    // A 16-bit parameter spread over two registers: the high byte 0x12 goes to register 127 and
    // the low byte 0x34 to register 126.
    ASSERT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_46, 0x1234, eRV8_WRITE_VERIFY), 0) << lastText();
    EXPECT_EQ(chipRegister(127), 0x12);
    EXPECT_EQ(chipRegister(126), 0x34);
    // This parameter holds the gain value that RV8_ReadGainRegister fetches further down; it
    // cannot be set.
    EXPECT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_35, 1, eRV8_WRITE_CHIP), eRV8_INVALID_PARAMETER);
    ASSERT_EQ(rv.RV8_SetRegister(h, 9, 0x5A, eRV8_WRITE_VERIFY), 0);
    EXPECT_EQ(chipRegister(9), 0x5A);
    sim_rv8_set_field_strength(0, 140);
    // Register 118 follows the field strength, set to 140 just before, so the 0 written does not
    // read back and the verification fails.
    EXPECT_EQ(rv.RV8_SetRegister(h, 118, 0, eRV8_WRITE_VERIFY), eRV8_VERIFY_FAILED);
    // The value lacks bit 7 of register 2, so the library corrects it and says so with the same
    // code as a parameter read.
    EXPECT_EQ(rv.RV8_SetRegister(h, 2, 0x00, eRV8_WRITE_CHIP), eRV8_CORRECTED_REGISTERS);
    std::uint32_t value = 0;
    EXPECT_EQ(rv.RV8_GetRegister(h, 9, &value), 0);
    EXPECT_EQ(value, 0x5Au);
    const std::uint32_t written[3] = {0x11, 0x22, 0x33};
    // The count is passed by pointer and the call may change it, so it is set again before each
    // use.
    std::uint32_t count = 3;
    ASSERT_EQ(rv.RV8_WriteRegister(h, 40, &count, written), 0);
    std::array<std::uint32_t, 3> back{};
    count = 3;
    ASSERT_EQ(rv.RV8_ReadRegister(h, 40, &count, back.data()), 0);
    EXPECT_EQ(back, (std::array<std::uint32_t, 3>{0x11, 0x22, 0x33}));
    // A count of zero is refused and not treated as an empty read.
    count = 0;
    EXPECT_EQ(rv.RV8_ReadRegister(h, 40, &count, back.data()), eRV8_INVALID_VALUE);
    std::array<std::uint32_t, RV8_WRITE_PARAMS_FLAGS> flags{};
    ASSERT_EQ(rv.RV8_WriteParams(h, 1, flags.data()), 0);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 1u), 20);
    const std::uint8_t id[4] = {0x52, 0x56, 0x30, 0x38};
    // Each byte of the device id comes back in a 32-bit word of its own, in the same order.
    sim_rv8_set_device_id(0, id);
    std::array<std::uint32_t, RV8_DEVICE_ID_WORDS> words{};
    ASSERT_EQ(rv.RV8_ReadDevId(h, words.data()), 0);
    EXPECT_EQ(words, (std::array<std::uint32_t, 4>{0x52, 0x56, 0x30, 0x38}));
    // Fetches the 140 set as field strength above into the parameter checked next.
    ASSERT_EQ(rv.RV8_ReadGainRegister(h), 0);
    EXPECT_EQ(param(eRV8_PARAM_35), 140u);
    // 0x18 is bits 3 and 4, one for each of the two parameters expected to be 1 after the status
    // read.
    sim_rv8_set_status_bits(0, 0x18);
    ASSERT_EQ(rv.RV8_ReadStatusParams(h), 0);
    EXPECT_EQ(param(eRV8_PARAM_39), 1u);
    EXPECT_EQ(param(eRV8_PARAM_40), 1u);

    // Files across a close and a reopen.
    test_support::TempFolder folder;
    const std::string params = folder.file("chip.hex");
    ASSERT_EQ(rv.RV8_SaveParams(h, params.c_str()), 0);
    const std::uint32_t five[2] = {5, 6};
    count = 2;
    ASSERT_EQ(rv.RV8_SaveRegister(h, folder.file("regs.hex").c_str(), 30, &count, five), 0);
    ASSERT_EQ(rv.RV8_Close(h), 0);
    ASSERT_EQ(rv.RV8_Open(&h), 0);
    // No interface has been selected since the reopen, so loading from a file must work without an
    // adapter. The values expected next come from the file: 0x1234 as set above, and 0x5A as
    // written to register 9.
    ASSERT_EQ(rv.RV8_LoadParams(h, params.c_str()), 0);
    EXPECT_EQ(param(eRV8_PARAM_46), 0x1234u);
    EXPECT_EQ(param(eRV8_PARAM_26), 0x5Au);
    // The file now holds just the end record of the Intel HEX format. It is well formed but
    // carries no data, and is refused as invalid.
    test_support::writeFile(params, ":00000001FF\r\n");
    EXPECT_EQ(rv.RV8_LoadParams(h, params.c_str()), eRV8_INVALID_FILE);
    EXPECT_EQ(param(eRV8_PARAM_46), 0x1234u);  // a failed load leaves the image
    std::array<std::uint32_t, 4> regs{};
    // The count goes in as the room in the array, 4, and comes back as the number of registers
    // found in the file, 2.
    count = 4;
    ASSERT_EQ(rv.RV8_LoadRegister(h, folder.file("regs.hex").c_str(), 30, &count, regs.data()), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(regs[1], 6u);
}

TEST_P(Rv8EndToEnd, PositionsFollowTheMagnet) {
    select();
    // The second argument is the movement per frame, the third the position in counts. With no
    // movement the result is exact, and the extra half count keeps the magnet midway between two
    // codes: 1234.5 reads as 1234.
    sim_rv8_set_magnet(0, 0.0, 1234.5);
    EXPECT_EQ(position(), 1234u);
    // Three counts per frame from 100.5 stay far below the wrap after 4095, which would make the
    // second position smaller than the first.
    sim_rv8_set_magnet(0, 3.0, 100.5);
    const std::uint32_t first = position();
    const std::uint32_t second = position();
    EXPECT_GT(second, first);  // the magnet turns with every frame
    // The reads carry register reads of the gain and the status into the image.
    sim_rv8_set_field_strength(0, 77);
    sim_rv8_set_status_bits(0, 0x40);
    // A register read carried in the control bits takes some dozens of frames.
    std::uint32_t gain = 0;
    // Runs until both values have arrived. The limit of 600 reads ends the loop if they never do,
    // and the two checks after it then fail.
    for (int i = 0; i < 600 && (gain != 77 || param(eRV8_PARAM_37) != 1); ++i) {
        position();
        EXPECT_EQ(rv.RV8_GetRegister(h, 118, &gain), 0);
    }
    EXPECT_EQ(gain, 77u);
    EXPECT_EQ(param(eRV8_PARAM_37), 1u);

    // SSI output: the chip sends the Gray-coded position without CRC.
    ASSERT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_12, 1, eRV8_WRITE_CHIP), 0);
    // The two sides are switched separately: the parameter tells the library how to decode, this
    // call makes the simulated chip send in that form. With only one of them set, the two would
    // disagree.
    sim_rv8_set_ssi_output(0, 1);
    sim_rv8_set_magnet(0, 0.0, 4095.5);
    EXPECT_EQ(position(), 4095u);
    // A value whose Gray code differs from itself: 2000 ^ (2000 >> 1) is 1080, so a position
    // passed on without decoding would fail the check.
    sim_rv8_set_magnet(0, 0.0, 2000.5);
    EXPECT_EQ(position(), 2000u);
}

TEST_P(Rv8EndToEnd, GainAndPreset) {
    select();
    sim_rv8_set_field_strength(0, 200);
    // Starts at a value other than the expected one, so the check passes only if the call writes
    // its result.
    std::uint32_t range = 9;
    ASSERT_EQ(rv.RV8_DetermineOptimalGainRange(h, &range), 0);
    EXPECT_EQ(range, 2u);
    ASSERT_EQ(rv.RV8_AdjustGain(h), 0) << lastText();
    // The range sits in the top two bits of register 0, so range 2 shows as bit 7 set and bit 6
    // clear.
    EXPECT_EQ(chipRegister(0) >> 6, 2);
    // With a field this weak the adjustment ends in the gain limit code and not in success.
    sim_rv8_set_field_strength(0, 4);
    EXPECT_EQ(rv.RV8_AdjustGain(h), eRV8_CAL_GAIN_LIMIT);

    // The magnet stands still, so the position read into x is still the one in force when the
    // preset is made.
    sim_rv8_set_magnet(0, 0.0, 1000.5);
    const std::uint32_t x = position();
    ASSERT_EQ(rv.RV8_PresetPos(h, 50), 0) << lastText();
    const std::uint32_t offset = param(eRV8_PARAM_18);
    // The preset works on the upper eight of the twelve position bits. For x = 1000, x >> 4 is 62
    // and 50 - 62 - 1 is -13; the unsigned arithmetic wraps and the mask leaves 243.
    EXPECT_EQ(offset, (50 + 0 - (x >> 4) - 1) & 0xFFu);
    EXPECT_EQ(chipRegister(7), offset);
    // 256 is the first value that no longer fits in eight bits.
    EXPECT_EQ(rv.RV8_PresetPos(h, 256), eRV8_INVALID_VALUE);
}

TEST_P(Rv8EndToEnd, Calibration) {
    select();
    // This adapter cannot carry an acquisition. Both entry points must say so with the interface
    // code, and the rest of the scenario does not apply to it.
    if (isZi3v(GetParam())) {
        EXPECT_EQ(rv.RV8_Acquire(h, 1000), eRV8_INVALID_INTERFACE);
        EXPECT_EQ(rv.RV8_FullCalibration(h, 1000), eRV8_INVALID_INTERFACE);
        return;
    }
    // Seven samples are too few, and the count is refused before anything is measured.
    EXPECT_EQ(rv.RV8_Acquire(h, 7), eRV8_INVALID_VALUE);
    sim_rv8_set_signal_errors(0, 0.02, -0.015, 0.012);
    sim_rv8_set_field_strength(0, 120);
    const double countsPerFrame = 2.1;
    // At 2.1 counts per frame, 8000 frames cover 16800 counts, a little over four turns of 4096.
    sim_rv8_set_magnet(0, countsPerFrame, 0.5);
    double before = 0;
    sim_rv8_residual_error(0, &before);
    ASSERT_EQ(rv.RV8_FullCalibration(h, 8000), 0) << lastText();
    double after = 0;
    sim_rv8_residual_error(0, &after);
    // The errors injected above must shrink to half or less. The simulator reports what is left on
    // the chip, so the check does not rely on the library's own analysis.
    EXPECT_LE(after, before / 2) << before << " -> " << after;
    // The speed: counts per frame at the frame period of code 99 (100 µs), in revolutions per minute.
    std::int32_t speed = 0;
    ASSERT_EQ(rv.RV8_GetCalParam(h, eRV8_CALRESULT_SPEED, &speed), 0);
    // 2.1 / 4096 turns in 100 µs is about 5.13 turns per second, or 307.6 per minute. The
    // tolerance below is one turn over the whole run of 0.8 s, which is 75 per minute, plus 1 for
    // rounding to an integer.
    const double expected = countsPerFrame / 4096.0 / 100e-6 * 60.0;
    EXPECT_NEAR(speed, expected, 60.0 / (8000 * 100e-6) + 1) << expected;

    // The steps one by one, with the data they leave.
    ASSERT_EQ(rv.RV8_ActivateCalCfg(h), 0) << lastText();
    ASSERT_EQ(rv.RV8_Acquire(h, 4000), 0) << lastText();
    ASSERT_EQ(rv.RV8_DeactivateCalCfg(h), 0);
    ASSERT_EQ(rv.RV8_AnalyzeData(h), 0) << lastText();
    std::vector<std::int32_t> raw(4000);
    std::uint32_t count = 4000;
    EXPECT_EQ(rv.RV8_GetCalData(h, eRV8_CALDATA_RAW, &count, raw.data()), 0);
    // The count must match the 4000 samples acquired; a smaller one is refused and not served with
    // part of the data.
    count = 3999;
    EXPECT_EQ(rv.RV8_GetCalData(h, eRV8_CALDATA_RAW, &count, raw.data()), eRV8_INVALID_VALUE);
    // The host may supply the reference, while the deviation is refused as an input.
    EXPECT_EQ(rv.RV8_SetCalData(h, eRV8_CALDATA_REFERENCE, 4000, raw.data()), 0);
    EXPECT_EQ(rv.RV8_SetCalData(h, eRV8_CALDATA_DEVIATION, 4000, raw.data()), eRV8_INVALID_PARAMETER);
    EXPECT_EQ(rv.RV8_Adjust(h, eRV8_WRITE_IMAGE), 0);
    std::int32_t value = 0;
    EXPECT_EQ(rv.RV8_GetCalParam(h, eRV8_CALRESULT_GCC, &value), 0);
    EXPECT_EQ(rv.RV8_GetCalCfg(h, eRV8_CAL_FREQ_AGS, &value), 0);
    EXPECT_EQ(value, 99);
    // An unusable repetition code, and too little movement.
    ASSERT_EQ(rv.RV8_SetCalCfg(h, eRV8_CAL_FREQ_AGS, 125), 0);
    EXPECT_EQ(rv.RV8_ActivateCalCfg(h), eRV8_CAL_INVALID_FREQUENCY);
    // Deactivation succeeds even though the activation before it was refused, so a host can call
    // it in either case.
    EXPECT_EQ(rv.RV8_DeactivateCalCfg(h), 0);
    ASSERT_EQ(rv.RV8_SetCalCfg(h, eRV8_CAL_FREQ_AGS, 99), 0);
    // 0.1 counts over 2000 frames is 200 counts, about a twentieth of a turn, which is too little
    // to analyse.
    sim_rv8_set_magnet(0, 0.1, 0.5);
    EXPECT_EQ(rv.RV8_FullAcquisition(h, 2000), eRV8_CAL_TOO_SLOW);
}

TEST_P(Rv8EndToEnd, SpeedWithoutAValueIsRefused) {
    select();
    // A frame code of −1 is a frame period of 0, of which a speed would have no value: the code is
    // refused where it is given, and the code in force stays.
    EXPECT_EQ(rv.RV8_SetCalCfg(h, eRV8_CAL_FREQ_AGS, -1), eRV8_INVALID_VALUE);
    EXPECT_EQ(lastText(), "7 Value out of range.");
    std::int32_t code = 0;
    EXPECT_EQ(rv.RV8_GetCalCfg(h, eRV8_CAL_FREQ_AGS, &code), 0);
    // 99 is the code in force on a handle for which no other code was accepted.
    EXPECT_EQ(code, 99);
}

TEST_P(Rv8EndToEnd, OtpIsProgrammed) {
    select();
    // The parameter takes the lower seven bits of register 2. With bit 7 kept set, 0x45 becomes
    // the 0xC5 expected in the OTP and in the results.
    ASSERT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_4, 0x45, eRV8_WRITE_CHIP), 0);
    ASSERT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_45, 0x3C, eRV8_WRITE_CHIP), 0);
    std::array<std::uint32_t, RV8_ZAP_RESULTS> results{};
    ASSERT_EQ(rv.RV8_Zap(h, results.data()), 0) << lastText();
    std::uint8_t otp = 0;
    // Asks the simulated chip directly, so what was burnt is checked apart from what the library
    // reports.
    sim_rv8_get_otp(0, 2, 1, &otp);
    EXPECT_EQ(otp, 0xC5);
    sim_rv8_get_otp(0, 13, 1, &otp);
    EXPECT_EQ(otp, 0x3C);
    EXPECT_EQ(results[2], 0xC5u);
    // The results hold a second block of per-register values that starts at index 17, so register
    // 13 is found at index 30 there.
    EXPECT_EQ(results[17 + 13], 0x3Cu);
    // The OTP contents are fetched first; RV8_GetZapParam then returns values from that read,
    // apart from those RV8_GetParam gives.
    ASSERT_EQ(rv.RV8_ReadZapParams(h), 0);
    std::uint32_t value = 0;
    EXPECT_EQ(rv.RV8_GetZapParam(h, eRV8_PARAM_4, &value), 0);
    EXPECT_EQ(value, 0x45u);
    EXPECT_EQ(rv.RV8_GetZapParam(h, eRV8_PARAM_45, &value), 0);
    EXPECT_EQ(value, 0x3Cu);
    std::array<std::uint32_t, RV8_ZAP_REGISTERS> toZap{};
    std::array<std::uint32_t, RV8_ZAP_REGISTERS> against{};
    EXPECT_EQ(rv.RV8_ZapVerify(h, eRV8_VERIFY_MODE_2, toZap.data(), against.data()), 0);
    EXPECT_EQ(std::count(toZap.begin(), toZap.end(), 0u), 16);
}

TEST_P(Rv8EndToEnd, OtpRuns) {
    select();
    // A weak cell needs three cycles.
    sim_rv8_set_weak_bit(0, 3, 5, 3);
    ASSERT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_6, 0x20, eRV8_WRITE_CHIP), 0);
    std::array<std::uint32_t, RV8_ZAP_RESULTS> results{};
    ASSERT_EQ(rv.RV8_Zap(h, results.data()), 0) << lastText();
    EXPECT_EQ(config(eRV8_ZAP_CYCLES), 3u);
    std::uint32_t cycles = 0;
    EXPECT_EQ(rv.RV8_GetNumberOfZapCycles(h, &cycles), 0);
    EXPECT_EQ(cycles, 3u);

    // Faults of the zap supply stop the run; the RAM keeps the image.
    ASSERT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_29, 0x0F, eRV8_WRITE_CHIP), 0);
    sim_rv8_set_zap_supply(0, 0, 0, 0);
    EXPECT_EQ(rv.RV8_Zap(h, results.data()), eRV8_ZAP_VOLTAGE);
    EXPECT_EQ(lastText(), "16 Check Zapping Voltage VZap.");
    // The voltage is present this time but the writing fails, which has to give another code than
    // the missing voltage.
    sim_rv8_set_zap_supply(0, 1, 1, 0);
    EXPECT_EQ(rv.RV8_Zap(h, results.data()), eRV8_ZAP_WRITE_FAILED);
    EXPECT_EQ(chipRegister(12), 0x0F);
    // The supply is put right first, so that the next failure comes from the cycle limit and not
    // from the supply.
    sim_rv8_set_zap_supply(0, 1, 0, 0);
    // No cycle: the low verify decides.
    ASSERT_EQ(rv.RV8_SetConfig(h, eRV8_ZAP_MAXCYCLES, 0), 0);
    EXPECT_EQ(rv.RV8_Zap(h, results.data()), eRV8_ROM_VERIFY_FAILED);
    // No cycle was run, so there is no number to give, and the call reports that with a code and
    // not with a count of 0.
    EXPECT_EQ(rv.RV8_GetNumberOfZapCycles(h, &cycles), eRV8_INVALID_VALUE);
    ASSERT_EQ(rv.RV8_SetConfig(h, eRV8_ZAP_MAXCYCLES, 10), 0);
    // A target that would need a burnt bit cleared is refused before any pulse.
    ASSERT_EQ(rv.RV8_SetParam(h, eRV8_PARAM_6, 0x01, eRV8_WRITE_CHIP), 0);
    std::uint32_t pulses = 0;
    // The simulator's pulse count, taken before and after the refused run, shows that the chip was
    // left untouched.
    sim_rv8_pulse_count(0, &pulses);
    EXPECT_EQ(rv.RV8_Zap(h, results.data()), eRV8_ZAPPED_BITS_IN_RAM);
    std::uint32_t after = 0;
    sim_rv8_pulse_count(0, &after);
    EXPECT_EQ(after, pulses);
    std::array<std::uint32_t, RV8_ZAP_REGISTERS> toZap{};
    std::array<std::uint32_t, RV8_ZAP_REGISTERS> against{};
    EXPECT_EQ(rv.RV8_ZapVerify(h, eRV8_VERIFY_MODE_1, toZap.data(), against.data()), eRV8_ZAPPED_BITS_IN_RAM);
    // Names the bit in the way: burnt 0x20 against a wanted 0x01.
    EXPECT_EQ(against[3], 0x20u);
    // ZapEx: nothing for an all-zero pattern; a given bit is burnt.
    const std::array<std::uint32_t, RV8_ZAP_REGISTERS> none{};
    EXPECT_EQ(rv.RV8_ZapEx(h, none.data()), 0);
    std::array<std::uint32_t, RV8_ZAP_REGISTERS> pattern{};
    pattern[7] = 0x04;
    EXPECT_EQ(rv.RV8_ZapEx(h, pattern.data()), 0);
    std::uint8_t otp = 0;
    sim_rv8_get_otp(0, 7, 1, &otp);
    // Masked, because the other bits of the register are not part of this check.
    EXPECT_EQ(otp & 0x04, 0x04);
    sim_rv8_set_zap_supply(0, 0, 0, 0);
    // A bit not given before, so there is something to burn and the missing voltage matters.
    pattern[7] = 0x08;
    EXPECT_EQ(rv.RV8_ZapEx(h, pattern.data()), eRV8_ZAP_VOLTAGE);
    sim_rv8_set_zap_supply(0, 1, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Adapters, Rv8EndToEnd, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const ::testing::TestParamInfo<SimAdapter>& info) {
                             return std::string(info.param.name);
                         });

// The RU4Z and VO5Z, which carry the acquisitions of a calibration.
class Rv8OnQz4 : public Rv8EndToEnd {};

// GoogleTest ties each scenario to the suite it is declared for, so deriving from Rv8EndToEnd
// shares the set-up without running its scenarios a second time.
TEST_P(Rv8OnQz4, TheSpeedOfEveryFrameCode) {
    select();
    // Before any acquisition the speed is taken over one frame.
    test_support::expectTheSpeedOfEveryFrameCode(analysisExports(calls, h), 1200000, 99999, false);
}

// The run ends with eRV8_CAL_TOO_SLOW, yet the speed must still be available afterwards, because
// it can be computed even when the data is no use for a calibration.
TEST_P(Rv8OnQz4, TheSpeedOfARunThePreparationRefusesIsComputedAllTheSame) {
    select();
    test_support::expectTheSpeedAfterARefusedRun(analysisExports(calls, h), eRV8_CAL_TOO_SLOW, 300);
}

// The adapters are listed by hand to leave out the ZI3V, over which an acquisition is refused.
INSTANTIATE_TEST_SUITE_P(Adapters, Rv8OnQz4, ::testing::Values(test_support::kRu4z, test_support::kVo5z),
                         [](const ::testing::TestParamInfo<SimAdapter>& info) {
                             return std::string(info.param.name);
                         });

// The RV-family controller is the one in the deliverable: it always uses interrupt transfers, so
// an RU4Z whose endpoints announce bulk transfers does not answer it, while RV16 (the canonical
// controller, which follows the descriptors) works over the same adapter.
TEST(Rv8Controller, UsesInterruptTransfersWhateverTheDescriptorsSay) {
    // A plain test without the fixture, so it resets the simulation, prepares the adapter and
    // attaches the chip itself.
    sim_biss_reset();
    test_support::prepareForLoadedLibrary(test_support::kRu4z);
    // Type 2 in a USB endpoint descriptor means bulk. It is set before either library selects the
    // adapter, so both meet the same descriptors.
    sim_usb_set_endpoint_types(test_support::sim_adapters::usbAdapter, 2, 2);
    ASSERT_EQ(sim_rv8_attach(0), 0);
    Rv8Api& rv8 = api();
    int h = 0;
    ASSERT_EQ(rv8.RV8_Open(&h), 0);
    EXPECT_NE(rv8.RV8_SetInterface(h, eRV8_INTERFACE_RU4Z, ""), 0);
    // The handle opens and closes normally although the selection failed. It must be closed here,
    // because h is reused for the other library.
    EXPECT_EQ(rv8.RV8_Close(h), 0);

    // The second library comes from a path of its own and runs over the unchanged adapter, so the
    // different outcome is down to the controllers alone.
    test_support::Rv16Api& rv16 = test_support::loadedOnce<test_support::Rv16Api>(RV16_LIBRARY);
    ASSERT_EQ(rv16.RV16_Open(&h), 0);
    EXPECT_EQ(rv16.RV16_SetInterface(h, eRV16_INTERFACE_RU4Z, ""), 0);
    EXPECT_EQ(rv16.RV16_Close(h), 0);
    sim_biss_reset();
}

}  // namespace
