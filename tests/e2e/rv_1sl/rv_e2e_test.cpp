// The built RV library, loaded at run time, over the simulated ZI3V, RU4Z and VO5Z adapters with
// simulated RV chips on the BiSS line: selection, slave detection, registers and parameters,
// positions, preset, gain, calibration and OTP programming, each with its result codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "rv_api.h"
#include "sim/control.h"
#include "support/analysis_run.h"
#include "support/library_calls_rv.h"
#include "support/loaded_library.h"
#include "support/rv_family_stand.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using test_support::RvApi;
using test_support::SimAdapter;
using test_support::TempFolder;

const RvApi& api() {
    return test_support::loadedOnce<RvApi>(E2E_LIBRARY);
}

bool isZi3v(const SimAdapter& adapter) {
    return adapter.interfaceNumber == eRV_INTERFACE_ZI3V;
}

class RvEndToEnd : public test_support::RvFamilyEndToEnd<test_support::kRvCalls, api> {
protected:
    std::uint32_t param(RV_ParamEnum id) const {
        std::uint32_t value = 0;
        EXPECT_EQ(rv.RV_GetParam(h, id, &value), 0);
        return value;
    }
    std::uint32_t config(RV_ConfigDataEnum id) const {
        std::uint32_t value = 0;
        EXPECT_EQ(rv.RV_GetConfig(h, id, &value), 0);
        return value;
    }
    std::uint32_t pulses() const {
        std::uint32_t count = 0;
        sim_rv_pulse_count(0, &count);
        return count;
    }
    RV_InterfaceEnum adapterId() const { return static_cast<RV_InterfaceEnum>(GetParam().interfaceNumber); }
    RV_InterfaceEnum selected() const {
        RV_InterfaceEnum current = eRV_INTERFACE_VO5Z;
        EXPECT_EQ(rv.RV_GetInterface(h, &current), 0);
        return current;
    }
};

TEST_P(RvEndToEnd, SelectionChecksTheMaster) {
    struct Case {
        std::uint8_t version;
        std::uint8_t revision;
        bool brokenRegister;  // master register 0xE2 does not read back what was written
        int result;
        std::uint32_t storedRevision;
    };
    const Case cases[] = {{0x84, 0x00, false, 0, 0},
                          {0x83, 0x01, false, 0, 1},
                          {0x83, 0x00, false, eRV_MASTER_NOT_SUPPORTED, 0},
                          {0x43, 0x00, false, 0, 1},
                          {0x82, 0x00, false, eRV_MASTER_NOT_SUPPORTED, 0},
                          {0x00, 0x00, false, eRV_INTERFACE_NOT_FOUND, 0},
                          {0xFF, 0x00, false, 0, 1},
                          {0x84, 0x00, true, eRV_MASTER_COMM_FAILED, 0}};
    for (const Case& c : cases) {
        GetParam().setIdentity(c.version, c.revision);
        GetParam().setStuckBits(0xE2, c.brokenRegister ? 0x10 : 0x00, 0x00);
        EXPECT_EQ(rv.RV_SetInterface(h, adapterId(), ""), c.result) << std::hex << int{c.version};
        EXPECT_EQ(config(eRV_MASTERVER), c.version);
        EXPECT_EQ(config(eRV_MASTERREV), c.storedRevision);
        // The library and the link agree on what is selected.
        EXPECT_EQ(selected(), c.result == 0 ? adapterId() : eRV_INTERFACE_NONE);
        EXPECT_EQ(rv.RV_ReadStatusParams(h), c.result == 0 ? eRV_OK : eRV_NO_INTERFACE) << lastText();
    }
    GetParam().setStuckBits(0xE2, 0x00, 0x00);
    GetParam().setIdentity(0x84, 0x00);
    ASSERT_EQ(rv.RV_SetInterface(h, adapterId(), ""), 0);
    EXPECT_EQ(rv.RV_SetInterface(h, static_cast<RV_InterfaceEnum>(3), ""), eRV_COMM_FAILED);
    EXPECT_EQ(selected(), adapterId());
    EXPECT_EQ(rv.RV_SetInterface(h, static_cast<RV_InterfaceEnum>(7), ""), eRV_INVALID_INTERFACE);
    EXPECT_EQ(selected(), adapterId());

    // The serial number recorded at the selection, and the driver version.
    char text[RV_INTERFACE_INFO_SIZE] = {};
    EXPECT_EQ(rv.RV_GetInterfaceInfo(h, 0, text), 0) << lastText();
    if (adapterId() != eRV_INTERFACE_ZI3V) {
        EXPECT_EQ(std::string(text), "QZ4-0042");
    }
    EXPECT_EQ(rv.RV_GetInterfaceInfo(h, 1, text), 0) << lastText();
    EXPECT_GT(std::string(text).size(), 0u);
    EXPECT_EQ(rv.RV_GetInterfaceInfo(h, 2, text), eRV_INVALID_PARAMETER);
    TempFolder dir;
    const std::string dump = dir.file("master.txt");
    EXPECT_EQ(rv.RV_SaveMasterConfig(h, dump.c_str()), 0) << lastText();
    EXPECT_GT(std::filesystem::file_size(dump), 0u);
}

TEST_P(RvEndToEnd, PositionsRightAfterSelection) {
    // The selection leaves the master set up for sensor frames, whatever was selected before.
    sim_rv_set_magnet(0, 0.0, 1234.5);
    for (const RV_InterfaceEnum before : {eRV_INTERFACE_NONE, adapterId(), eRV_INTERFACE_NONE}) {
        ASSERT_EQ(rv.RV_SetInterface(h, before, ""), 0) << lastText();
        ASSERT_EQ(rv.RV_SetInterface(h, adapterId(), ""), 0) << lastText();
        std::uint32_t position = 0;
        std::uint32_t status = 9;
        ASSERT_EQ(rv.RV_ReadSens(h, &position, &status), 0) << before << ": " << lastText();
        EXPECT_EQ(position, 1234u) << before;
        EXPECT_EQ(status, 0u) << before;
    }
}

TEST_P(RvEndToEnd, SlaveDetectionCountsTheChips) {
    // At a master clock of 1 MHz a line of eight slaves is longer than one frame of 64 bits.
    ASSERT_EQ(rv.RV_SetConfig(h, eRV_FREQS, 9), 0);
    for (const unsigned chips : {0u, 1u, 3u, 4u, 8u}) {
        sim_biss_reset();
        for (unsigned id = 0; id < chips; ++id) {
            ASSERT_EQ(sim_rv_attach(id), 0);
            sim_biss_set_register(id, 9, static_cast<std::uint8_t>(0x50 + id));
        }
        ASSERT_EQ(rv.RV_SetConfig(h, eRV_SLAVECOUNT, 1), 0);
        ASSERT_EQ(rv.RV_SetInterface(h, adapterId(), ""), 0) << lastText();
        EXPECT_EQ(rv.RV_Initialize(h), 0) << lastText();
        EXPECT_EQ(config(eRV_SLAVECOUNT), chips);
        // Every slave's registers, the one last on the line included.
        for (unsigned id = 0; id < chips; ++id) {
            ASSERT_EQ(rv.RV_SetConfig(h, eRV_SENSID, id), 0);
            std::uint32_t value = 0;
            std::uint32_t count = 1;
            EXPECT_EQ(rv.RV_ReadRegister(h, 9, &count, &value), 0)
                << chips << " chips, slave " << id << ": " << lastText();
            EXPECT_EQ(value, 0x50u + id) << chips << " chips, slave " << id;
            EXPECT_EQ(rv.RV_SetRegister(h, 10, 0x20 + id, eRV_WRITE_VERIFY), 0)
                << chips << " chips: " << lastText();
            EXPECT_EQ(chipRegister(10, id), 0x20u + id);
        }
        ASSERT_EQ(rv.RV_SetConfig(h, eRV_SENSID, 0), 0);
    }
}

TEST_P(RvEndToEnd, SensorSetUpIsRepeatedOnlyWhenSomethingChanged) {
    select();
    // The reads are counted in bus time: where the host's time passes for the ZI3V's master, the
    // polls until a frame has ended depend on the host's speed.
    sim_ftdi_follow_host_clock(0);
    // Round trips to the adapter of one sensor read, from the simulator's counters.
    auto roundTrips = [this] {
        sim_ftdi_clear_counters();
        sim_usb_clear_counters();
        std::uint32_t position = 0;
        std::uint32_t status = 0;
        EXPECT_EQ(rv.RV_ReadSens(h, &position, &status), 0) << lastText();
        sim_ftdi_counters ftdi{};
        sim_usb_counters usb{};
        sim_ftdi_get_counters(&ftdi);
        sim_usb_get_counters(&usb);
        return isZi3v(GetParam()) ? ftdi.round_trips : usb.round_trips;
    };
    const std::uint64_t withSetUp = roundTrips();
    const std::uint64_t frameOnly = roundTrips();
    EXPECT_LT(frameOnly, withSetUp);
    EXPECT_EQ(roundTrips(), frameOnly);
    std::uint32_t clock = 0;
    ASSERT_EQ(rv.RV_GetConfig(h, eRV_FREQS, &clock), 0);
    ASSERT_EQ(rv.RV_SetConfig(h, eRV_FREQS, clock + 1), 0);
    EXPECT_GT(roundTrips(), frameOnly);
    EXPECT_EQ(roundTrips(), frameOnly);
}

TEST_P(RvEndToEnd, ParametersAndRegisters) {
    select();
    EXPECT_EQ(rv.RV_SetParam(h, eRV_PARAM_16, 0xA5, eRV_WRITE_VERIFY), 0) << lastText();
    EXPECT_EQ(chipRegister(6), 0xA5);
    EXPECT_EQ(rv.RV_SetRegister(h, 9, 0x3C, eRV_WRITE_VERIFY), 0) << lastText();
    EXPECT_EQ(chipRegister(9), 0x3C);
    // Register 2 without bit 7: corrected in the image, nothing sent.
    EXPECT_EQ(rv.RV_SetRegister(h, 2, 0x12, eRV_WRITE_CHIP), eRV_CORRECTED_REGISTERS);
    EXPECT_EQ(chipRegister(2), 0x80);
    // The test mode register changes only while VZAP == VPD.
    sim_rv_set_zap_supply(0, 1, 0, 1);
    EXPECT_EQ(rv.RV_SetParam(h, eRV_PARAM_30, 0x12, eRV_WRITE_VERIFY), eRV_TEST_MODE);
    EXPECT_EQ(param(eRV_PARAM_30), chipRegister(14));
    sim_rv_set_zap_supply(0, 1, 0, 0);
    EXPECT_EQ(rv.RV_SetParam(h, eRV_PARAM_10, 16, eRV_WRITE_CHIP), eRV_INVALID_VALUE);

    // Reading corrects the chip's invalid values without starting a programming pulse.
    sim_biss_set_register(0, 2, 0x12);
    sim_rv_override_register15(0, 0x7F);
    EXPECT_EQ(rv.RV_ReadParams(h), eRV_CORRECTED_REGISTERS);
    std::uint32_t flags[RV_CORRECTED_FLAGS] = {};
    rv.RV_GetCorrectedRegisters(h, flags);
    EXPECT_EQ(flags[2], 1u);
    EXPECT_EQ(flags[15], 1u);
    EXPECT_EQ(chipRegister(2), 0x92);
    EXPECT_EQ(pulses(), 0u);

    // A loaded image with register 15 = 0x01 is written and verified without a pulse.
    TempFolder dir;
    const std::string file = dir.file("params.hex");
    ASSERT_EQ(rv.RV_SetRegister(h, 15, 0x01, eRV_WRITE_IMAGE), 0);
    ASSERT_EQ(rv.RV_SaveParams(h, file.c_str()), 0);
    ASSERT_EQ(rv.RV_LoadParams(h, file.c_str()), 0);
    std::array<std::uint32_t, RV_WRITE_PARAMS_FLAGS> ok{};
    EXPECT_EQ(rv.RV_WriteParams(h, 1, ok.data()), 0) << lastText();
    for (const auto f : ok) {
        EXPECT_EQ(f, 1u);
    }
    EXPECT_EQ(pulses(), 0u);

    // Status, gain and device id.
    const std::uint8_t id[4] = {'R', 'V', '-', '7'};
    sim_rv_set_device_id(0, id);
    std::uint32_t words[RV_DEVICE_ID_WORDS] = {};
    EXPECT_EQ(rv.RV_ReadDevId(h, words), 0) << lastText();
    EXPECT_EQ(words[3], std::uint32_t{'7'});
    sim_rv_set_field_strength(0, 123);
    EXPECT_EQ(rv.RV_SetParam(h, eRV_PARAM_0, 0, eRV_WRITE_CHIP), 0);
    EXPECT_EQ(rv.RV_ReadGainRegister(h), 0) << lastText();
    EXPECT_EQ(param(eRV_PARAM_37), 123u);
    EXPECT_EQ(rv.RV_ReadStatusParams(h), 0) << lastText();
}

TEST_P(RvEndToEnd, PositionsFollowTheMagnetAndPresetLandsOnTarget) {
    select();
    std::uint32_t position = 0;
    std::uint32_t status = 0;
    sim_rv_set_magnet(0, 0.0, 1234.5);
    ASSERT_EQ(rv.RV_ReadSens(h, &position, &status), 0) << lastText();
    EXPECT_EQ(position, 1234u);
    EXPECT_EQ(status, 0u);
    sim_rv_set_sensor_flags(0, 1, 0);
    ASSERT_EQ(rv.RV_ReadSens(h, &position, &status), 0);
    EXPECT_EQ(status, 1u);  // the error flag (word bit 1) lands in status bit 0
    sim_rv_set_sensor_flags(0, 0, 1);
    ASSERT_EQ(rv.RV_ReadSens(h, &position, &status), 0);
    EXPECT_EQ(status, 2u);
    sim_rv_set_sensor_flags(0, 0, 0);

    ASSERT_EQ(rv.RV_SetConfig(h, eRV_SENSID, 1), 0);
    EXPECT_EQ(rv.RV_ReadSens(h, &position, &status), eRV_INVALID_VALUE);
    ASSERT_EQ(rv.RV_SetConfig(h, eRV_SENSID, 0), 0);

    for (const std::uint32_t direction : {0u, 1u}) {
        for (const std::uint32_t preset : {0u, 77u, 255u}) {
            ASSERT_EQ(rv.RV_SetParam(h, eRV_PARAM_19, direction, eRV_WRITE_CHIP), 0);
            ASSERT_EQ(rv.RV_SetParam(h, eRV_PARAM_16, 130, eRV_WRITE_CHIP), 0);
            sim_rv_set_magnet(0, 0.0, 2000.5);
            ASSERT_EQ(rv.RV_PresetPos(h, preset), 0) << lastText();
            EXPECT_EQ(param(eRV_PARAM_19), direction);
            EXPECT_EQ(param(eRV_PARAM_16), 130u);
            ASSERT_EQ(rv.RV_ReadSens(h, &position, &status), 0);
            EXPECT_EQ(position >> 4, preset) << direction;
        }
    }
    EXPECT_EQ(rv.RV_PresetPos(h, 256), eRV_INVALID_VALUE);
}

TEST_P(RvEndToEnd, SsiOutputIsReadInSsiFramesAndWrittenWithSsiWrites) {
    select();
    // Parameter 11 written into the chip switches it to SSI (here at once): the 12-bit position in
    // Gray code, which parameter 16, written into it before, reads whole.
    ASSERT_EQ(rv.RV_SetParam(h, eRV_PARAM_16, 130, eRV_WRITE_CHIP), 0) << lastText();
    ASSERT_EQ(rv.RV_SetParam(h, eRV_PARAM_11, 1, eRV_WRITE_CHIP), 0) << lastText();
    sim_rv_set_ssi_output(0, 1);
    std::uint32_t position = 0;
    std::uint32_t status = 9;
    for (const double angle : {1234.5, 3000.5, 2047.5}) {
        sim_rv_set_magnet(0, 0.0, angle);
        ASSERT_EQ(rv.RV_ReadSens(h, &position, &status), 0) << lastText();
        EXPECT_EQ(position, static_cast<std::uint32_t>(angle)) << angle;
        EXPECT_EQ(status, 0u);
    }
    // Register writes go out as SSI writes: the chip takes them while it sends SSI.
    ASSERT_EQ(rv.RV_SetParam(h, eRV_PARAM_17, 0x10, eRV_WRITE_CHIP), 0) << lastText();
    EXPECT_EQ(chipRegister(7), 0x10);
    ASSERT_EQ(rv.RV_ReadSens(h, &position, &status), 0) << lastText();
    EXPECT_EQ(position, 2047u - 0x10 * 16);  // 16 counts per offset unit
    if (isZi3v(GetParam())) {
        return;  // frame series need the RU4Z or VO5Z
    }
    // A frame series of a turning magnet, as the acquisition reads it.
    sim_rv_set_magnet(0, 3.0, 100.5);
    constexpr std::uint32_t kSamples = 64;
    ASSERT_EQ(rv.RV_Acquire(h, kSamples), 0) << lastText();
    std::vector<std::int32_t> raw(kSamples);
    std::uint32_t count = kSamples;
    ASSERT_EQ(rv.RV_GetCalData(h, eRV_CALDATA_RAW, &count, raw.data()), 0);
    for (std::uint32_t i = 1; i < kSamples; ++i) {
        EXPECT_EQ((raw[i] - raw[i - 1] + 4096) % 4096, 3) << i;
    }
}

TEST_P(RvEndToEnd, SsiWritesReachEveryChipOfALongLine) {
    // Chips sending SSI answer no register read; their writes are the first access the master
    // makes on the line. At 62.5 kHz the SSI words of eight chips outlast a frame of 64 bits.
    ASSERT_EQ(rv.RV_SetConfig(h, eRV_FREQS, 31), 0);
    ASSERT_EQ(rv.RV_SetInterface(h, adapterId(), ""), 0) << lastText();
    sim_biss_reset();
    constexpr unsigned kChips = 8;
    for (unsigned id = 0; id < kChips; ++id) {
        ASSERT_EQ(sim_rv_attach(id), 0);
        sim_rv_set_ssi_output(id, 1);
    }
    ASSERT_EQ(rv.RV_SetConfig(h, eRV_SLAVECOUNT, kChips), 0);
    ASSERT_EQ(rv.RV_SetParam(h, eRV_PARAM_11, 1, eRV_WRITE_IMAGE), 0);
    for (const unsigned id : {kChips - 1, 0u, 3u}) {
        ASSERT_EQ(rv.RV_SetConfig(h, eRV_SENSID, id), 0);
        EXPECT_EQ(rv.RV_SetParam(h, eRV_PARAM_17, 0x10 + id, eRV_WRITE_CHIP), 0)
            << "slave " << id << ": " << lastText();
        EXPECT_EQ(chipRegister(7, id), 0x10u + id) << "slave " << id;
    }
}

TEST_P(RvEndToEnd, GainRangeFromTheFieldStrength) {
    select();
    struct Row {
        std::uint8_t reading;
        std::uint32_t range;
    };
    for (const Row& r : {Row{200, 2}, Row{160, 1}, Row{100, 0}, Row{230, 3}}) {
        const std::uint8_t script[] = {r.reading, 128};
        sim_rv_script_gain(0, script, 2);
        EXPECT_EQ(rv.RV_AdjustGain(h), 0) << lastText();
        EXPECT_EQ(param(eRV_PARAM_0), r.range);
        EXPECT_EQ(chipRegister(0) >> 6, r.range);
    }
    const std::uint8_t script[] = {200, 250};
    sim_rv_script_gain(0, script, 2);
    EXPECT_EQ(rv.RV_AdjustGain(h), eRV_CAL_GAIN_LIMIT);
    EXPECT_EQ(param(eRV_PARAM_0), 2u);
    EXPECT_EQ(param(eRV_PARAM_2), 0u);
    EXPECT_EQ(chipRegister(1) & 0x80, 0);
}

TEST_P(RvEndToEnd, CalibrationCorrectsTheChipOnTheUsbAdapters) {
    select();
    if (adapterId() == eRV_INTERFACE_ZI3V) {
        EXPECT_EQ(rv.RV_ActivateCalCfg(h), eRV_INVALID_INTERFACE);
        EXPECT_EQ(rv.RV_FullCalibration(h, 1000), eRV_INVALID_INTERFACE);
        return;
    }
    EXPECT_EQ(rv.RV_DeactivateCalCfg(h), eRV_INVALID_PARAMETER);
    EXPECT_EQ(rv.RV_Acquire(h, 31), eRV_INVALID_VALUE);
    sim_rv_set_field_strength(0, 120);
    sim_rv_set_signal_errors(0, 0.012, -0.008, 0.006);
    sim_rv_set_magnet(0, 2.1, 0.5);
    ASSERT_EQ(rv.RV_SetParam(h, eRV_PARAM_16, 9, eRV_WRITE_CHIP), 0);
    double before = 0;
    sim_rv_residual_error(0, &before);
    ASSERT_EQ(rv.RV_FullCalibration(h, 8000), 0) << lastText();
    double after = 0;
    sim_rv_residual_error(0, &after);
    EXPECT_LT(after, before / 4) << before << " -> " << after;
    EXPECT_EQ(param(eRV_PARAM_16), 9u);  // the user's settings are back
    std::int32_t speed = 0;
    EXPECT_EQ(rv.RV_GetCalParam(h, 3, &speed), 0);
    // 2.1 counts of 4096 per frame of 100 µs.
    const double expected = 2.1 / 4096 * 10000 * 60;
    EXPECT_NEAR(speed, expected, expected / 100);
    // A frame code of −1 is a frame period of 0, of which a speed would have no value: it is refused
    // where it is given, and the analysis runs at the code in force.
    EXPECT_EQ(rv.RV_SetCalCfg(h, eRV_CAL_FREQ_AGS, -1), eRV_INVALID_VALUE);
    ASSERT_EQ(rv.RV_AnalyzeData(h), 0) << lastText();
    speed = 12345;
    EXPECT_EQ(rv.RV_GetCalParam(h, 3, &speed), 0);
    EXPECT_NEAR(speed, expected, expected / 100);

    ASSERT_EQ(rv.RV_SetCalCfg(h, eRV_CAL_FREQ_AGS, 4), 0);
    EXPECT_EQ(rv.RV_ActivateCalCfg(h), eRV_CAL_FAILED);
    EXPECT_EQ(rv.RV_DeactivateCalCfg(h), 0) << lastText();
    EXPECT_EQ(param(eRV_PARAM_16), 9u);
    ASSERT_EQ(rv.RV_SetCalCfg(h, eRV_CAL_FREQ_AGS, 99), 0);
    sim_rv_set_magnet(0, 0.1, 0.5);
    EXPECT_EQ(rv.RV_FullAcquisition(h, 2000), eRV_CAL_TOO_SLOW);
}

// The index, among the OUT transfers since the request log was cleared, of the first package that
// starts a write to a slave register (0xE2 with bit 7 set) after the multi-cycle request of an
// acquisition.
std::size_t firstSlaveWriteAfterAcquisition() {
    const int adapter = test_support::sim_adapters::usbAdapter;
    bool acquired = false;
    for (std::size_t i = 0; i < sim_usb_request_count(adapter); ++i) {
        std::uint8_t package[200] = {};
        const std::size_t length =
            std::min(sim_usb_request(adapter, i, package, sizeof package), sizeof package);
        if (length < 4) {
            continue;
        }
        const int mode = package[2] >> 4;
        acquired = acquired || mode == 9;
        for (std::size_t k = 4; acquired && mode == 2 && k + 1 < length && k < 4u + package[0]; k += 2) {
            if (package[k] == 0xE2 && (package[k + 1] & 0x80) != 0) {
                return i;
            }
        }
    }
    ADD_FAILURE() << "no slave register write after the acquisition";
    return 0;
}

TEST_P(RvEndToEnd, FullSequencesStopAtTheFailingStep) {
    // The ZI3V carries no calibration: a sequence that gets past the gain stops at the activation
    // with 4, and the faults of the rows (made on the USB adapter) do not reach it.
    const bool calibrates = !isZi3v(GetParam());
    constexpr std::uint32_t kSamples = 4000;
    const int adapter = test_support::sim_adapters::usbAdapter;
    enum class Step { None, Gain, Activation, Acquisition, Deactivation, Analysis, Adjustment };
    struct Row {
        Step failing;
        bool adjust;  // RV_FullCalibration, else RV_FullAcquisition
        int result;
        bool analysed;
        bool adjusted;
    };
    const Row rows[] = {
        {Step::None, true, 0, true, true},
        {Step::None, false, 0, true, false},
        {Step::Gain, true, eRV_CAL_GAIN_LIMIT, false, false},
        {Step::Activation, true, eRV_CAL_FAILED, false, false},
        {Step::Activation, false, eRV_CAL_FAILED, false, false},
        {Step::Acquisition, true, eRV_COMM_FAILED, false, false},
        {Step::Acquisition, false, eRV_COMM_FAILED, false, false},
        // The acquisition stands but is not analysed, and the calibration writes no corrections
        // from the analysis before (these rows start with a full acquisition).
        {Step::Deactivation, true, eRV_USB_ERROR, true, false},
        {Step::Deactivation, false, eRV_USB_ERROR, true, false},
        {Step::Analysis, true, eRV_CAL_TOO_SLOW, false, false},
        {Step::Adjustment, true, eRV_CAL_OFFSET_RANGE, true, false},
        {Step::Adjustment, false, 0, true, false},
    };
    const RV_ParamEnum userParams[] = {eRV_PARAM_2,  eRV_PARAM_16, eRV_PARAM_17,
                                       eRV_PARAM_18, eRV_PARAM_19, eRV_PARAM_30};
    const RV_ParamEnum corrections[] = {eRV_PARAM_3, eRV_PARAM_4, eRV_PARAM_6};
    std::size_t deactivationWrite = 0;
    for (const Row& row : rows) {
        const int result = calibrates || row.failing == Step::Gain ? row.result : eRV_INVALID_INTERFACE;
        const std::string name =
            std::to_string(static_cast<int>(row.failing)) + (row.adjust ? " cal" : " acq");
        // A fresh handle: nothing analysed yet.
        ASSERT_EQ(rv.RV_Close(h), 0);
        ASSERT_EQ(rv.RV_Open(&h), 0);
        select();
        sim_rv_set_field_strength(0, 120);
        // An offset error beyond what parameter 4 can correct makes the adjustment fail.
        sim_rv_set_signal_errors(0, row.failing == Step::Adjustment ? 0.09 : 0.012, -0.008, 0.006);
        sim_rv_set_magnet(0, row.failing == Step::Analysis ? 0.1 : 2.1, 0.5);
        ASSERT_EQ(rv.RV_SetCalCfg(h, eRV_CAL_FREQ_AGS, row.failing == Step::Activation ? 4 : 99), 0);
        ASSERT_EQ(rv.RV_SetConfig(h, eRV_FREQS, 3), 0);
        ASSERT_EQ(rv.RV_SetConfig(h, eRV_FREQ_AGS, 40), 0);
        ASSERT_EQ(rv.RV_SetParam(h, eRV_PARAM_4, 0x00, eRV_WRITE_CHIP), 0);
        ASSERT_EQ(rv.RV_SetParam(h, eRV_PARAM_6, 0x00, eRV_WRITE_CHIP), 0);
        ASSERT_EQ(rv.RV_SetParam(h, eRV_PARAM_3, 0x00, eRV_WRITE_CHIP), 0);
        const std::uint32_t userValues[] = {0, 9, 5, 1, 1, 0};
        for (std::size_t i = 0; i < std::size(userParams); ++i) {
            ASSERT_EQ(rv.RV_SetParam(h, userParams[i], userValues[i], eRV_WRITE_CHIP), 0) << lastText();
        }
        std::array<std::uint32_t, std::size(corrections)> correctionsBefore{};
        for (std::size_t i = 0; i < std::size(corrections); ++i) {
            correctionsBefore[i] = param(corrections[i]);
        }
        if (row.failing == Step::Gain) {
            const std::uint8_t script[] = {200, 250};
            sim_rv_script_gain(0, script, 2);
        }
        if (row.failing == Step::Acquisition) {
            sim_usb_set_multi_cycle_limit(adapter, kSamples / 2);
        }
        if (row.failing == Step::Deactivation && calibrates) {
            ASSERT_EQ(rv.RV_FullAcquisition(h, kSamples), 0) << lastText();
            // The first write of the deactivation is lost on the way to the adapter, and so is the
            // one that tries it again at once.
            std::vector<int> codes(deactivationWrite + 2, 0);
            codes[deactivationWrite] = -1;  // LIBUSB_ERROR_IO
            codes[deactivationWrite + 1] = -1;
            sim_usb_out_sequence(adapter, codes.data(), codes.size());
        }
        sim_usb_clear_requests(adapter);

        EXPECT_EQ(row.adjust ? rv.RV_FullCalibration(h, kSamples) : rv.RV_FullAcquisition(h, kSamples),
                  result)
            << name << ": " << lastText();
        if (row.failing == Step::None && row.adjust && calibrates) {
            deactivationWrite = firstSlaveWriteAfterAcquisition();
        }
        sim_usb_set_multi_cycle_limit(adapter, 100000);
        sim_rv_script_gain(0, nullptr, 0);
        // A failed deactivation ends the calibration as well: what did not go back stays owed to the
        // chip, and a second deactivation gives it back and answers 0 (with nothing owed, 5).
        const bool owing = calibrates && row.failing == Step::Deactivation;
        EXPECT_EQ(rv.RV_DeactivateCalCfg(h), owing        ? eRV_OK
                                             : calibrates ? eRV_INVALID_PARAMETER
                                                          : eRV_INVALID_INTERFACE)
            << name;

        std::uint32_t count = kSamples;
        std::vector<std::int32_t> deviation(kSamples);
        EXPECT_EQ(rv.RV_GetCalData(h, eRV_CALDATA_DEVIATION, &count, deviation.data()) == 0,
                  calibrates && row.analysed)
            << name;
        ASSERT_EQ(rv.RV_ReadParams(h), 0) << name << ": " << lastText();
        for (std::size_t i = 0; i < std::size(userParams); ++i) {
            EXPECT_EQ(param(userParams[i]), userValues[i]) << name << ": parameter " << userParams[i];
        }
        EXPECT_EQ(config(eRV_FREQS), 3u) << name;
        EXPECT_EQ(config(eRV_FREQ_AGS), 40u) << name;
        bool adjusted = false;
        for (std::size_t i = 0; i < std::size(corrections); ++i) {
            adjusted = adjusted || param(corrections[i]) != correctionsBefore[i];
        }
        EXPECT_EQ(adjusted, calibrates && row.adjusted) << name;
    }
}

TEST_P(RvEndToEnd, OtpProgrammingAndVerification) {
    select();
    ASSERT_EQ(rv.RV_SetRegister(h, 3, 0x40, eRV_WRITE_CHIP), 0);
    std::array<std::uint32_t, RV_ZAP_WORDS> pattern{};
    pattern[3] = 0x01;
    EXPECT_EQ(rv.RV_ZapEx(h, pattern.data()), 0) << lastText();
    EXPECT_EQ(pulses(), 1u);
    std::uint8_t cell = 0;
    sim_rv_get_otp(0, 3, 0, &cell);
    EXPECT_EQ(cell, 0x01);
    EXPECT_EQ(chipRegister(3), 0x40);  // the RAM register is as before
    pattern = {};
    EXPECT_EQ(rv.RV_ZapEx(h, pattern.data()), 0);
    EXPECT_EQ(pulses(), 1u);

    struct Row {
        std::uint8_t status;
        bool lost;
        int result;
    };
    pattern[4] = 0x80;
    for (const Row& r : {Row{0x80, false, eRV_ZAP_VOLTAGE}, Row{0x81, false, eRV_ZAP_WRITE_FAILED},
                         Row{0x00, true, eRV_ZAP_WRITE_FAILED}}) {
        if (r.lost) {
            sim_rv_set_zap_supply(0, 1, 1, 0);
        } else {
            sim_rv_force_status(0, r.status);
        }
        EXPECT_EQ(rv.RV_ZapEx(h, pattern.data()), r.result) << int{r.status};
        EXPECT_EQ(chipRegister(3), 0x40);
        sim_rv_set_zap_supply(0, 1, 0, 0);
    }

    // OTP 5 bit 2 set with RAM 5 bit 2 clear: a conflict.
    sim_rv_set_otp(0, 5, 0x04);
    ASSERT_EQ(rv.RV_SetRegister(h, 5, 0x00, eRV_WRITE_CHIP), 0);
    std::array<std::uint32_t, RV_ZAP_WORDS> toZap{};
    std::array<std::uint32_t, RV_ZAP_WORDS> conflicts{};
    EXPECT_EQ(rv.RV_ZapVerify(h, 1, toZap.data(), conflicts.data()), eRV_ZAPPED_BITS_IN_RAM);
    EXPECT_EQ(conflicts[5], 0x04u);
    EXPECT_EQ(conflicts[2], 0u);
    // A weak bit shows at the margin level only.
    sim_rv_set_otp(0, 5, 0x00);
    ASSERT_EQ(rv.RV_SetRegister(h, 6, 0x01, eRV_WRITE_CHIP), 0);
    sim_rv_set_weak_bit(0, 6, 0, 3);
    pattern = {};
    pattern[6] = 0x01;
    ASSERT_EQ(rv.RV_ZapEx(h, pattern.data()), 0);
    rv.RV_ZapVerify(h, 0, toZap.data(), conflicts.data());  // cells burnt above conflict with RAM
    EXPECT_EQ(toZap[6], 0x01u);
    rv.RV_ZapVerify(h, 1, toZap.data(), conflicts.data());
    EXPECT_EQ(toZap[6], 0x00u);

    // Register 15 read as 0x03: corrected, the copies are not taken.
    std::uint32_t before = 0;
    rv.RV_GetRegister(h, 20, &before);
    sim_rv_set_otp(0, 4, 0xD0);
    sim_rv_override_register15(0, 0x03);
    EXPECT_EQ(rv.RV_ReadZapParams(h), eRV_CORRECTED_REGISTERS);
    std::uint32_t after = 0;
    rv.RV_GetRegister(h, 20, &after);
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Adapters, RvEndToEnd, ::testing::ValuesIn(test_support::kSimAdapters),
                         [](const auto& info) { return std::string(info.param.name); });

// The RU4Z and VO5Z, which carry the acquisitions of a calibration.
class RvOnQz4 : public RvEndToEnd {};

TEST_P(RvOnQz4, TheSpeedOfEveryFrameCode) {
    select();
    // Before any acquisition the speed is taken over 100000 frames.
    test_support::expectTheSpeedOfEveryFrameCode(analysisExports(calls, h), 12, 100000, true);
}

TEST_P(RvOnQz4, ARunThePreparationRefusesLeavesTheSpeedOfTheRunBefore) {
    select();
    test_support::expectTheSpeedAfterARefusedRun(analysisExports(calls, h), eRV_CAL_TOO_SLOW, 1200);
}

INSTANTIATE_TEST_SUITE_P(Adapters, RvOnQz4, ::testing::Values(test_support::kRu4z, test_support::kVo5z),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
