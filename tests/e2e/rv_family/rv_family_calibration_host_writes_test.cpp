// Every host write of the RV16, RV8 and RV libraries (each loaded as a host loads it) made while a
// calibration is active, over the RU4Z and VO5Z on a line of three chips with the middle one
// addressed: a parameter or a register by each write mode, registers written to the chip, the
// link's codes, a parameter file loaded, the image written to the chip, a preset, the gain
// adjustment, the calibration's adjustment, the OTP verification and programming, the reads and
// the procedures. Each row makes its write once on a line with no calibration (the reference) and
// once during the calibration, then deactivates it: every register of every chip, the image and
// the link's clock and frame-rate codes must be as the reference left them, with what the host
// wrote and nothing older. Where the write went to the image alone or to the chip alone, the
// deactivation writes the forced parameters' registers into both from what it kept: there each
// holds the host's last value of the register, wherever the host wrote it.
//
// The calibration is the addressed chip's alone, deactivated with it addressed (its kept settings
// go back through the image) or with another chip addressed (they go into the chip alone, and the
// host reads its parameters again); or the addressed chip's beside another chip's, activated first
// (the link codes are kept by that first activation); or, where the link codes matter, another
// chip's alone (the addressed chip's registers are the host's throughout). What a write sets from
// what it measures (a preset's offset, a whole calibration's corrections) depends on the settings
// in force and the encoder's movement as it measures: it is taken as the write leaves it.
//
// Every export of the three public headers is a row here or named, with the reason, as one that
// writes no setting of a chip or of the link: an export that is neither fails the table.
//
// Host writes that fail while a calibration is active are rows of their own: an activation whose
// forced parameter write fails gives that chip's kept settings back before it returns, and a
// register write that fails part-way leaves what the host asked for to the deactivation. So is a
// register write into the calibrating chip while the image holds another chip's settings: the
// image stays the other chip's, and the deactivation gives the chip the registers the host wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calib/synthetic_rotation.h"
#include "rv_family_libraries.h"
#include "sim/control.h"
#include "support/export_table.h"
#include "support/line_chip.h"
#include "support/line_faults.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"
#include "support/tree_path.h"

namespace {

using namespace rv_family;
using test_support::SimAdapter;

/// The line: three chips, the middle one addressed, the last one the other chip a calibration
/// may be active on.
constexpr unsigned kChips = 3;
constexpr unsigned kAddressed = 1;
constexpr unsigned kOther = 2;
constexpr std::uint32_t kRegisters = 128;
/// The host's link codes, each different from the calibration's (frame rate 99, clock 4 or 2).
constexpr std::uint32_t kHostFrameRate = 77;
constexpr std::uint32_t kHostClock = 3;
/// Link codes of the host's own writes, and of the calibration's settings changed while it runs.
constexpr std::uint32_t kOwnFrameRate = 66;
constexpr std::uint32_t kOwnClock = 5;
constexpr std::int32_t kCalibrationFrameRate = 49;
constexpr std::int32_t kCalibrationClock = 6;
/// Samples of an acquisition, and of one of an encoder turning a little more than twice.
constexpr std::uint32_t kSamples = 256;
constexpr std::uint32_t kTurningSamples = 1000;

struct Context;
struct WritesLibrary;

/// A register and a value of it.
struct RegisterValue {
    std::uint32_t address;
    std::uint32_t value;
};

/// A host write: the exports it calls (without the library's prefix), what it prepares before any
/// calibration (a file to load), and the write itself, given the row's write mode, with its code.
struct HostWrite {
    std::string name;
    std::vector<std::string> exports;
    int (*write)(Context& c, std::uint32_t mode);
    std::uint32_t mode = 0;
    /// Made before any activation, in the reference and in the calibrated run alike; null: none.
    int (*prepare)(Context& c) = nullptr;
    /// Whether the library has the exports; null: every library has them.
    bool (*available)(const WritesLibrary& lib) = nullptr;
    /// The write sets something of its own: the reference differs from the host's settings, and
    /// what it sets differs from the calibration's values.
    bool ownValue = true;
    /// The registers of what the write measures and sets from it (a preset's offset, a whole
    /// calibration's corrections), which depends on the settings in force and on the encoder's
    /// movement as it measures: taken from the image as the write leaves them. Null: none.
    std::vector<std::uint32_t> WritesLibrary::*measured = nullptr;
    /// A whole calibration of its own, whose deactivation ends every calibration; or a selection,
    /// which leaves the line and so ends every calibration as a deactivation does.
    bool endsCalibration = false;
    /// Also made with another chip's calibration active alone: where the link codes matter.
    bool besideOtherAlone = false;
};

/// One library as this table drives it.
struct WritesLibrary {
    const LibraryCalls* calls;
    /// Its public header, as the program's folder names it.
    const char* header;
    /// The signal errors of the chip at `id` for an analysis to correct.
    void (*signalErrors)(unsigned id);
    /// The host's settings of the parameters the calibration forces, each different from its
    /// calibration value.
    std::vector<ParamValue> hostParams;
    /// The registers of the parameters the calibration forces, and the register of the second one
    /// the activation writes.
    std::vector<std::uint32_t> forcedRegisters;
    std::uint32_t secondForcedRegister;
    /// The registers of the position offset, and of the parameters the calibration's adjustment
    /// corrects.
    std::vector<std::uint32_t> offsetRegisters;
    std::vector<std::uint32_t> correctionRegisters;
    /// Values of the host's own: a forced parameter, a parameter beside a forced one in its
    /// register, a parameter in no forced register; a forced register and a register of no forced
    /// parameter (whole registers, every setting in them changed); registers written to the chip
    /// from `registerRunFirst` on, over forced parameters and their neighbours.
    ParamValue forcedParam;
    ParamValue neighbourParam;
    ParamValue otherParam;
    RegisterValue forcedRegister;
    RegisterValue otherRegister;
    std::uint32_t registerRunFirst;
    std::vector<std::uint32_t> registerRun;
    std::uint32_t presetPosition;
    /// Read settings of the OTP verification, words of an OTP pattern.
    std::uint32_t verifyModes;
    std::uint32_t otpWords;
    /// The deactivation's code when no calibration is active.
    int nothingActiveCode;
    /// The host writes of this library alone.
    std::vector<HostWrite> ownWrites;
    /// Its exports beyond the common ones (`kNoSetting`) that write no setting of a chip or of the
    /// link, each with the reason.
    std::map<std::string, std::string> noSetting;
};

/// What a host write works with.
struct Context {
    const WritesLibrary& lib;
    int h;
    const SimAdapter& adapter;
    const test_support::TempFolder& folder;
};

/// The exports of every library that write no setting of a chip or of the link, with the reason.
const std::map<std::string, std::string> kNoSetting = {
    {"Open", "opens a handle"},
    {"Close", "closes the handle, giving back what is owed to the chips: nothing of its own"},
    {"GetDLLVersion", "the library's version"},
    {"GetLastError", "the handle's last failure"},
    {"GetInterface", "reads which adapter is selected"},
    {"GetInterfaceInfo", "reads the adapter's texts"},
    {"GetConfig", "reads a configuration value"},
    {"GetParam", "reads the image"},
    {"GetZapParam", "reads the image's OTP copy"},
    {"GetRegister", "reads the image"},
    {"GetCorrectedRegisters", "reads the flags of the last parameter read"},
    {"SaveParams", "writes a file from the image"},
    {"SaveRegister", "writes a file from the caller's values"},
    {"LoadRegister", "reads a file into the caller's values"},
    {"SaveMasterConfig", "writes the master's sensor set-up, as the link codes give it, into a file"},
    {"GetCalCfg", "reads the calibration's settings"},
    {"GetCalData", "reads the calibration's arrays"},
    {"GetCalParam", "reads the analysis's results"},
    {"ActivateCalCfg", "the calibration's own step, which every row makes"},
    {"DeactivateCalCfg", "the calibration's own step, which every row makes"},
};

/// The zap from the image: refused while the addressed chip's calibration is active (the image then
/// shows the calibration's values, which the OTP would keep for good), before anything is sent
/// (rv_family_held_settings_test.cpp).
constexpr const char* kZapRefused = "refused while the addressed chip's calibration is active";

/// Turns the magnet of the chip at `id` at a steady speed, with signal errors for an analysis to
/// correct.
void turnMagnet(const WritesLibrary& lib, unsigned id) {
    lib.signalErrors(id);
    lib.calls->setMagnet(id, 9.0, 0.5);
}

/// The image-only writes of the three parameters of the library's own values.
int setOwnParamsInImage(Context& c) {
    for (const ParamValue& p : {c.lib.forcedParam, c.lib.neighbourParam, c.lib.otherParam}) {
        if (const int r = c.lib.calls->setParam(c.h, p.id, p.value, static_cast<test_support::WriteMode>(0));
            r != 0) {
            return r;
        }
    }
    return 0;
}

/// Raw positions of a little more than two revolutions with first- and second-harmonic errors: an
/// analysis of them corrects the offsets and the GCC.
const std::vector<std::int32_t>& rawPositions() {
    static const std::vector<std::int32_t> raw = [] {
        test_calib::HarmonicError error;
        error.sine[0] = 9;
        error.cosine[0] = -6;
        error.sine[1] = 4;
        return test_calib::makeRotation(error, 4096, 2000, 2.3, 8192).raw;
    }();
    return raw;
}

std::string parameterFile(const Context& c) {
    return c.folder.file("own.par");
}

/// The host writes every library makes; those whose exports a library lacks say so.
std::vector<HostWrite> commonWrites() {
    std::vector<HostWrite> writes;
    const char* const modes[] = {"InTheImage", "ToTheChip", "ToTheChipReadBack"};
    for (std::uint32_t mode = 0; mode < 3; ++mode) {
        const std::string by = modes[mode];
        writes.push_back({.name = "ForcedParameter" + by,
                          .exports = {"SetParam"},
                          .write =
                              [](Context& c, std::uint32_t m) {
                                  return c.lib.calls->setParam(c.h, c.lib.forcedParam.id,
                                                               c.lib.forcedParam.value,
                                                               static_cast<test_support::WriteMode>(m));
                              },
                          .mode = mode,
                          .besideOtherAlone = mode == 1});
        writes.push_back({.name = "NeighbourParameter" + by,
                          .exports = {"SetParam"},
                          .write =
                              [](Context& c, std::uint32_t m) {
                                  return c.lib.calls->setParam(c.h, c.lib.neighbourParam.id,
                                                               c.lib.neighbourParam.value,
                                                               static_cast<test_support::WriteMode>(m));
                              },
                          .mode = mode});
        writes.push_back({.name = "OtherParameter" + by,
                          .exports = {"SetParam"},
                          .write =
                              [](Context& c, std::uint32_t m) {
                                  return c.lib.calls->setParam(c.h, c.lib.otherParam.id,
                                                               c.lib.otherParam.value,
                                                               static_cast<test_support::WriteMode>(m));
                              },
                          .mode = mode});
        writes.push_back({.name = "ForcedRegister" + by,
                          .exports = {"SetRegister"},
                          .write =
                              [](Context& c, std::uint32_t m) {
                                  return c.lib.calls->setRegister(c.h, c.lib.forcedRegister.address,
                                                                  c.lib.forcedRegister.value,
                                                                  static_cast<test_support::WriteMode>(m));
                              },
                          .mode = mode});
        writes.push_back({.name = "OtherRegister" + by,
                          .exports = {"SetRegister"},
                          .write =
                              [](Context& c, std::uint32_t m) {
                                  return c.lib.calls->setRegister(c.h, c.lib.otherRegister.address,
                                                                  c.lib.otherRegister.value,
                                                                  static_cast<test_support::WriteMode>(m));
                              },
                          .mode = mode});
        // The analysis of raw positions, its corrections added to the offsets and the GCC.
        writes.push_back(
            {.name = "Adjusted" + by,
             .exports = {"SetCalData", "AnalyzeData", "Adjust"},
             .write =
                 [](Context& c, std::uint32_t m) {
                     const auto& raw = rawPositions();
                     int r = c.lib.calls->setCalData(c.h, c.lib.calls->rawCalData,
                                                     static_cast<std::uint32_t>(raw.size()), raw.data());
                     r = r != 0 ? r : c.lib.calls->analyze(c.h);
                     return r != 0 ? r : c.lib.calls->adjust(c.h, static_cast<test_support::WriteMode>(m));
                 },
             .mode = mode,
             .besideOtherAlone = mode == 1});
    }
    // Whole registers written to the chip alone (the image keeps its values).
    writes.push_back({.name = "ForcedRegistersToTheChipAlone",
                      .exports = {"WriteRegister"},
                      .write =
                          [](Context& c, std::uint32_t) {
                              std::vector<std::uint32_t> values = c.lib.registerRun;
                              auto count = static_cast<std::uint32_t>(values.size());
                              return c.lib.calls->writeRegisters(c.h, c.lib.registerRunFirst, &count,
                                                                 values.data());
                          },
                      .besideOtherAlone = true});
    writes.push_back({.name = "OtherRegisterToTheChipAlone",
                      .exports = {"WriteRegister"},
                      .write = [](Context& c, std::uint32_t) {
                          std::uint32_t count = 1;
                          return c.lib.calls->writeRegisters(c.h, c.lib.otherRegister.address, &count,
                                                             &c.lib.otherRegister.value);
                      }});
    // The link's codes as configuration values.
    writes.push_back(
        {.name = "FrameRateCode",
         .exports = {"SetConfig"},
         .write = [](Context& c,
                     std::uint32_t) { return c.lib.calls->setLinkCode(c.h, kFrameRate, kOwnFrameRate); },
         .besideOtherAlone = true});
    writes.push_back(
        {.name = "ClockCode",
         .exports = {"SetConfig"},
         .write = [](Context& c, std::uint32_t) { return c.lib.calls->setLinkCode(c.h, kClock, kOwnClock); },
         .besideOtherAlone = true});
    // A parameter file of values of the host's own, saved before the calibration, loaded during it.
    writes.push_back(
        {.name = "ParameterFileLoaded",
         .exports = {"LoadParams"},
         .write = [](Context& c,
                     std::uint32_t) { return c.lib.calls->loadParams(c.h, parameterFile(c).c_str()); },
         .prepare =
             [](Context& c) {
                 std::vector<ParamValue> before;
                 for (const ParamValue& p : {c.lib.forcedParam, c.lib.neighbourParam, c.lib.otherParam}) {
                     std::uint64_t value = 0;
                     if (const int r = c.lib.calls->getParam(c.h, p.id, &value); r != 0) {
                         return r;
                     }
                     before.push_back({p.id, static_cast<std::uint32_t>(value)});
                 }
                 int r = setOwnParamsInImage(c);
                 r = r != 0 ? r : c.lib.calls->saveParams(c.h, parameterFile(c).c_str());
                 for (const ParamValue& p : before) {
                     r = r != 0 ? r
                                : c.lib.calls->setParam(c.h, p.id, p.value,
                                                        static_cast<test_support::WriteMode>(0));
                 }
                 return r;
             },
         .besideOtherAlone = true});
    // Values set in the image alone, then the image written to the chip.
    for (std::uint32_t verify = 0; verify < 2; ++verify) {
        writes.push_back({.name = verify == 0 ? "ImageWrittenToTheChip" : "ImageWrittenToTheChipReadBack",
                          .exports = {"WriteParams"},
                          .write =
                              [](Context& c, std::uint32_t v) {
                                  const int r = setOwnParamsInImage(c);
                                  return r != 0 ? r : c.lib.calls->writeParams(c.h, v);
                              },
                          .mode = verify});
    }
    writes.push_back(
        {.name = "Preset",
         .exports = {"PresetPos"},
         .write = [](Context& c, std::uint32_t) { return c.lib.calls->presetPos(c.h, c.lib.presetPosition); },
         .measured = &WritesLibrary::offsetRegisters,
         .besideOtherAlone = true});
    writes.push_back({.name = "GainAdjusted",
                      .exports = {"AdjustGain"},
                      .write = [](Context& c, std::uint32_t) { return c.lib.calls->adjustGain(c.h); }});
    // A whole calibration of the turning encoder, with its adjustment, within the row's calibration.
    writes.push_back({.name = "FullCalibration",
                      .exports = {"FullCalibration"},
                      .write =
                          [](Context& c, std::uint32_t) {
                              turnMagnet(c.lib, kAddressed);
                              return c.lib.calls->fullCalibration(c.h, kTurningSamples);
                          },
                      .measured = &WritesLibrary::correctionRegisters,
                      .endsCalibration = true});
    // What measures, reads or checks, and sets nothing of its own.
    writes.push_back({.name = "FullAcquisition",
                      .exports = {"FullAcquisition"},
                      .write =
                          [](Context& c, std::uint32_t) {
                              turnMagnet(c.lib, kAddressed);
                              return c.lib.calls->fullAcquisition(c.h, kTurningSamples);
                          },
                      .ownValue = false,
                      .endsCalibration = true});
    writes.push_back(
        {.name = "GainMeasured",
         .exports = {"DetermineOptimalGainRange"},
         .write =
             [](Context& c, std::uint32_t) {
                 std::uint32_t range = 0;
                 return c.lib.calls->optimalGainRange(c.h, &range);
             },
         .available = [](const WritesLibrary& lib) { return lib.calls->optimalGainRange != nullptr; },
         .ownValue = false});
    writes.push_back({.name = "ParametersRead",
                      .exports = {"ReadParams"},
                      .write = [](Context& c, std::uint32_t) { return c.lib.calls->readParams(c.h); },
                      .ownValue = false});
    writes.push_back({.name = "EveryRead",
                      .exports = {"ReadStatusParams", "ReadZapParams", "ReadGainRegister", "ReadDevId",
                                  "ReadRegister", "ReadSens", "Acquire"},
                      .write =
                          [](Context& c, std::uint32_t) {
                              std::array<std::uint32_t, 4> values{};
                              std::uint32_t count = static_cast<std::uint32_t>(values.size());
                              int r = c.lib.calls->readStatus(c.h);
                              r = r != 0 ? r : c.lib.calls->readZapParams(c.h);
                              r = r != 0 ? r : c.lib.calls->readGain(c.h);
                              std::vector<std::uint32_t> id(c.lib.calls->deviceIdWords);
                              r = r != 0 ? r : c.lib.calls->readDevId(c.h, id.data());
                              r = r != 0 ? r : c.lib.calls->readRegisters(c.h, 0, &count, values.data());
                              r = r != 0 ? r : c.lib.calls->readSens(c.h);
                              return r != 0 ? r : c.lib.calls->acquire(c.h, kSamples);
                          },
                      .ownValue = false});
    writes.push_back({.name = "Reselected",
                      .exports = {"Initialize", "SetInterface"},
                      .write =
                          [](Context& c, std::uint32_t) {
                              const int r = c.lib.calls->initialize(c.h);
                              return r != 0 ? r : c.lib.calls->select(c.h, c.adapter);
                          },
                      .ownValue = false,
                      .endsCalibration = true});
    // The calibration's own codes: they reach the link at the next activation alone.
    writes.push_back({.name = "CalibrationCodesChanged",
                      .exports = {"SetCalCfg"},
                      .write =
                          [](Context& c, std::uint32_t) {
                              const int r = c.lib.calls->setCalCode(c.h, kFrameRate, kCalibrationFrameRate);
                              return r != 0 ? r : c.lib.calls->setCalCode(c.h, kClock, kCalibrationClock);
                          },
                      .ownValue = false});
    writes.push_back({.name = "OtpVerified",
                      .exports = {"ZapVerify"},
                      .write =
                          [](Context& c, std::uint32_t) {
                              for (std::uint32_t mode = 0; mode < c.lib.verifyModes; ++mode) {
                                  if (const int r = c.lib.calls->zapVerify(c.h, mode); r != 0) {
                                      return r;
                                  }
                              }
                              return 0;
                          },
                      .ownValue = false});
    // The OTP programming gives the RAM registers it changes back; the OTP cells are no setting the
    // calibration keeps.
    writes.push_back({.name = "OtpBitBurnt",
                      .exports = {"ZapEx"},
                      .write =
                          [](Context& c, std::uint32_t) {
                              std::vector<std::uint32_t> pattern(c.lib.otpWords, 0);
                              pattern[2] = 1;  // the offset register's lowest bit
                              return c.lib.calls->zapBits(c.h, pattern.data());
                          },
                      .ownValue = false});
    return writes;
}

const WritesLibrary kRv16{
    &kRv16Calls,
    RV16_HEADER,
    [](unsigned id) { sim_rv16_set_signal_errors(id, 0.012, -0.008, 0.006, 0.3); },
    // Calibration values: 1, 0, 0, 0, 1023, 1 (and parameter 25 at 0, as the host has it).
    {{eRV16_PARAM_3, 0},
     {eRV16_PARAM_21, 1},
     {eRV16_PARAM_22, 0x123},
     {eRV16_PARAM_20, 1},
     {eRV16_PARAM_17, 511},
     {eRV16_PARAM_9, 0}},
    {1, 4, 6, 7, 8, 9, 14},
    7,  // parameter 21
    {8, 9},
    {1, 2, 3, 10},
    {eRV16_PARAM_22, 0x2A5},
    {eRV16_PARAM_18, 2},
    {eRV16_PARAM_4, 0x15},
    {7, 0x96},
    {2, 0xAB},
    6,
    {0x5C, 0x96, 0x3C, 0xA2},
    1000,
    4,
    RV16_ZAP_REGISTERS,
    eRV16_INVALID_PARAMETER,
    // The ports register set in the image, written to the chip and read back into the image.
    {HostWrite{.name = "PortsWrittenAndRead",
               .exports = {"WritePorts", "ReadPorts"},
               .write =
                   [](Context& c, std::uint32_t) {
                       int r = c.lib.calls->setRegister(c.h, test_support::kPortsRegister, 0xA5,
                                                        static_cast<test_support::WriteMode>(0));
                       r = r != 0 ? r : c.lib.calls->writePorts(c.h);
                       return r != 0 ? r : c.lib.calls->readPorts(c.h);
                   }}},
    {{"Zap", kZapRefused}},
};

const WritesLibrary kRv8{
    &kRv8Calls,
    RV8_HEADER,
    [](unsigned id) { sim_rv8_set_signal_errors(id, 0.012, -0.008, 0.006); },
    // Calibration values: 1, 0, 0, 0, 0 (and parameter 31 at 0, as the host has it).
    {{eRV8_PARAM_2, 0}, {eRV8_PARAM_19, 2}, {eRV8_PARAM_18, 0x5A}, {eRV8_PARAM_20, 1}, {eRV8_PARAM_17, 3}},
    {1, 6, 7, 8, 14},
    8,  // parameter 19
    {7},
    {1, 2, 3},
    {eRV8_PARAM_18, 0xC3},
    {eRV8_PARAM_22, 5},
    {eRV8_PARAM_4, 0x15},
    {8, 0x5E},
    {2, 0xAB},
    6,
    {0xD5, 0x3C, 0x5E},
    100,
    4,
    RV8_ZAP_REGISTERS,
    eRV8_OK,  // the RV8's deactivation only reads the status then
    {},
    {{"GetNumberOfZapCycles", "reads the count of the last OTP programming"}, {"Zap", kZapRefused}},
};

const WritesLibrary kRv{
    &kRvCalls,
    RV_HEADER,
    [](unsigned id) { sim_rv_set_signal_errors(id, 0.012, -0.008, 0.006); },
    // Calibration values: 1, 0, 0, 0, 130 (and parameter 30 at 0, as the host has it).
    {{eRV_PARAM_2, 0}, {eRV_PARAM_18, 2}, {eRV_PARAM_17, 0x5A}, {eRV_PARAM_19, 1}, {eRV_PARAM_16, 200}},
    {1, 6, 7, 8, 14},
    8,  // parameter 18
    {7},
    {1, 2, 3},
    {eRV_PARAM_17, 0xC3},
    {eRV_PARAM_20, 1},
    {eRV_PARAM_4, 0x15},
    {8, 0x5E},
    {2, 0xAB},
    6,
    {0x96, 0x3C, 0x5E},
    100,
    2,
    RV_ZAP_WORDS,
    eRV_INVALID_PARAMETER,
    // Link codes of the host's own in a library configuration file, saved before the calibration
    // and loaded during it.
    {HostWrite{.name = "LibraryConfigurationLoaded",
               .exports = {"LoadLibraryConfig"},
               .write =
                   [](Context& c, std::uint32_t) {
                       return c.lib.calls->loadLibraryConfig(c.h, c.folder.file("own.cfg").c_str());
                   },
               .prepare =
                   [](Context& c) {
                       int r = c.lib.calls->setLinkCode(c.h, kFrameRate, kOwnFrameRate);
                       r = r != 0 ? r : c.lib.calls->setLinkCode(c.h, kClock, kOwnClock);
                       r = r != 0 ? r : c.lib.calls->saveLibraryConfig(c.h, c.folder.file("own.cfg").c_str());
                       r = r != 0 ? r : c.lib.calls->setLinkCode(c.h, kFrameRate, kHostFrameRate);
                       return r != 0 ? r : c.lib.calls->setLinkCode(c.h, kClock, kHostClock);
                   },
               .besideOtherAlone = true}},
    {{"SaveLibraryConfig", "writes the configuration values into a file"}},
};

const WritesLibrary* const kLibraries[] = {&kRv16, &kRv8, &kRv};

/// The host writes of a library: the common ones it has the exports of, and its own.
std::vector<HostWrite> writesOf(const WritesLibrary& lib) {
    std::vector<HostWrite> writes;
    for (const HostWrite& w : commonWrites()) {
        if (w.available == nullptr || w.available(lib)) {
            writes.push_back(w);
        }
    }
    writes.insert(writes.end(), lib.ownWrites.begin(), lib.ownWrites.end());
    return writes;
}

// ---- Every export a row or a reason ----------------------------------------------------------

void PrintTo(const WritesLibrary* lib, std::ostream* out) {
    *out << lib->calls->name;
}

class ExportsOfTheTable : public ::testing::TestWithParam<const WritesLibrary*> {};

// Every export the public header declares is a host write of the table, or writes no setting of a
// chip or of the link for a reason given; none is both, and neither names what is no export.
TEST_P(ExportsOfTheTable, AreEachARowOrWriteNoSetting) {
    const WritesLibrary& lib = *GetParam();
    const std::set<std::string> declared =
        test_support::declaredFunctions(test_support::treePath(lib.header));
    ASSERT_FALSE(declared.empty());
    const std::string prefix = std::string(lib.calls->name) + "_";
    std::map<std::string, std::string> rows;  // export, the first row that calls it
    for (const HostWrite& w : writesOf(lib)) {
        for (const std::string& e : w.exports) {
            rows.emplace(prefix + e, w.name);
        }
    }
    std::map<std::string, std::string> listed;
    for (const auto* list : {&kNoSetting, &lib.noSetting}) {
        for (const auto& [e, reason] : *list) {
            listed.emplace(prefix + e, reason);
        }
    }
    for (const std::string& name : declared) {
        EXPECT_TRUE(rows.count(name) + listed.count(name) == 1)
            << name
            << (rows.count(name) + listed.count(name) == 0 ? " is no row of the table and has no reason"
                                                           : " is a row and has a reason");
    }
    for (const auto* named : {&rows, &listed}) {
        for (const auto& [name, what] : *named) {
            EXPECT_EQ(declared.count(name), 1u) << name << " (" << what << ") is no export of the header";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, ExportsOfTheTable, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<const WritesLibrary*>& info) {
                             return std::string(info.param->calls->name);
                         });

// ---- The line's state ----------------------------------------------------------------------------

/// Every register of every chip on the line and of the library's image, but the gain and status
/// registers that the chip changes itself (the ports, which the chip also changes, are a host write
/// of this table); the link's codes in the library and, after a position read that puts them there,
/// in the master.
struct LineState {
    std::vector<std::uint32_t> chips;
    std::vector<std::uint32_t> image;
    std::array<std::uint32_t, 2> link{};
    test_support::MasterTiming master;
    bool operator==(const LineState&) const = default;

    std::uint32_t& chip(unsigned slave, std::uint32_t address) { return chips[slave * kRegisters + address]; }
    std::uint32_t chip(unsigned slave, std::uint32_t address) const {
        return chips[slave * kRegisters + address];
    }
};

bool chipOwned(std::uint32_t address) {
    return test_support::changesItself(address) && address != test_support::kPortsRegister;
}

/// What of `got` differs from `wanted`, named.
std::string differences(const LineState& got, const LineState& wanted) {
    std::ostringstream out;
    out << std::hex;
    for (std::size_t i = 0; i < got.chips.size() && i < wanted.chips.size(); ++i) {
        if (got.chips[i] != wanted.chips[i]) {
            out << "\n  chip " << i / kRegisters << " register " << std::dec << i % kRegisters << std::hex
                << ": 0x" << got.chips[i] << " not 0x" << wanted.chips[i];
        }
    }
    for (std::size_t i = 0; i < got.image.size() && i < wanted.image.size(); ++i) {
        if (got.image[i] != wanted.image[i]) {
            out << "\n  image register " << std::dec << i << std::hex << ": 0x" << got.image[i] << " not 0x"
                << wanted.image[i];
        }
    }
    out << std::dec;
    if (got.link != wanted.link) {
        out << "\n  link codes (frame rate, clock): " << got.link[0] << ", " << got.link[1] << " not "
            << wanted.link[0] << ", " << wanted.link[1];
    }
    if (got.master != wanted.master) {
        out << "\n  master: " << got.master << " not " << wanted.master;
    }
    return out.str();
}

/// Which chips' calibrations are active while the host writes, and which chip is addressed as it
/// deactivates them.
enum class Calibrating {
    /// The addressed chip's alone, deactivated with it addressed: the deactivation gives its kept
    /// settings back through the image.
    kAddressed,
    /// The addressed chip's alone, deactivated with the other chip addressed: its kept registers
    /// go into it alone, and the host reads its parameters afterwards.
    kDeactivatedElsewhere,
    /// The other chip's, activated first, and the addressed chip's.
    kBesideOther,
    /// The other chip's alone.
    kOtherAlone,
};

const char* nameOf(Calibrating c) {
    switch (c) {
        case Calibrating::kAddressed:
            return "Addressed";
        case Calibrating::kDeactivatedElsewhere:
            return "DeactivatedElsewhere";
        case Calibrating::kBesideOther:
            return "BesideOther";
        case Calibrating::kOtherAlone:
            return "OtherAlone";
    }
    return "";
}

const SimAdapter kQz4Adapters[] = {test_support::kRu4z, test_support::kVo5z};

/// A fresh line of three chips with the host's settings, and a handle on it: what every run of
/// the tables here starts from.
class HostLine {
public:
    HostLine(const WritesLibrary& lib, const SimAdapter& adapter) : lib_(lib), adapter_(adapter) {}
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;
    ~HostLine() { close(); }

    /// The line as the host sets it up: the three chips attached, magnets at rest at angles of
    /// their own, the host's settings of the forced parameters in the other chip and the addressed
    /// one, the host's link codes; the middle chip addressed.
    testing::AssertionResult standUp() {
        close();
        sim_biss_reset();
        test_support::prepareForLoadedLibrary(adapter_);
        if (lib_.calls->prepareAdapter != nullptr) {
            lib_.calls->prepareAdapter(adapter_);
        }
        for (unsigned id = 0; id < kChips; ++id) {
            if (lib_.calls->attachChip(id) != 0) {
                return testing::AssertionFailure() << "chip " << id << " not attached";
            }
            lib_.calls->setMagnet(id, 0, 300.0 + 700.0 * id);
        }
        // The line (three chips, the middle one addressed), told before the selection.
        if (lib_.calls->open(&h) != 0 || tellLine(*lib_.calls, h, kChips) != 0 ||
            lib_.calls->address(h, kAddressed) != 0 || lib_.calls->select(h, adapter_) != 0) {
            return testing::AssertionFailure() << "open and select: " << lib_.calls->lastError(h);
        }
        for (const unsigned slave : {kOther, kAddressed}) {
            if (const testing::AssertionResult r = address(slave); !r) {
                return r;
            }
            for (const ParamValue& p : lib_.hostParams) {
                if (lib_.calls->setParam(h, p.id, p.value, test_support::kReadBack) != 0) {
                    return testing::AssertionFailure()
                           << "slave " << slave << " parameter " << p.id << ": " << lib_.calls->lastError(h);
                }
            }
        }
        if (lib_.calls->setLinkCode(h, kFrameRate, kHostFrameRate) != 0 ||
            lib_.calls->setLinkCode(h, kClock, kHostClock) != 0) {
            return testing::AssertionFailure() << "link codes: " << lib_.calls->lastError(h);
        }
        return testing::AssertionSuccess();
    }

    /// Addresses the chip at `slave` and reads its parameters into the image.
    testing::AssertionResult address(unsigned slave) {
        if (lib_.calls->address(h, slave) != 0) {
            return testing::AssertionFailure() << "address " << slave << ": " << lib_.calls->lastError(h);
        }
        const int read = readParamsCounting(*lib_.calls, h);
        if (read != 0 && read != 20 && read != 24 && read != 25) {
            return testing::AssertionFailure()
                   << "parameters of " << slave << ": " << lib_.calls->lastError(h);
        }
        return testing::AssertionSuccess();
    }

    /// Activates the calibrations of `calibrating`; the middle chip addressed after.
    testing::AssertionResult activate(Calibrating calibrating) {
        if (calibrating == Calibrating::kBesideOther || calibrating == Calibrating::kOtherAlone) {
            if (lib_.calls->address(h, kOther) != 0 || lib_.calls->activate(h) != 0) {
                return testing::AssertionFailure()
                       << "the other chip's activation: " << lib_.calls->lastError(h);
            }
        }
        if (calibrating == Calibrating::kOtherAlone) {
            return address(kAddressed);
        }
        if (lib_.calls->address(h, kAddressed) != 0 || lib_.calls->activate(h) != 0) {
            return testing::AssertionFailure() << "activation: " << lib_.calls->lastError(h);
        }
        return testing::AssertionSuccess();
    }

    /// The registers of the chips and the image, and the link's codes in the library, as they are.
    LineState registers() const {
        LineState s;
        for (unsigned id = 0; id < kChips; ++id) {
            for (std::uint32_t address = 0; address < kRegisters; ++address) {
                std::uint8_t value = 0;
                sim_biss_get_register(id, static_cast<std::uint8_t>(address), &value);
                s.chips.push_back(chipOwned(address) ? 0 : value);
            }
        }
        for (std::uint32_t address = 0; address < kRegisters; ++address) {
            s.image.push_back(chipOwned(address) ? 0 : lib_.calls->image(h, address));
        }
        s.link = lib_.calls->linkCodes(h);
        return s;
    }
    /// The same after a position read, with the link's codes in the master.
    LineState state() const {
        EXPECT_EQ(lib_.calls->readSens(h), 0) << lib_.calls->lastError(h);
        LineState s = registers();
        s.master = test_support::masterTiming(adapter_);
        return s;
    }

    void close() {
        if (h != 0) {
            EXPECT_EQ(lib_.calls->close(h), 0) << lib_.calls->lastError(h);
            h = 0;
        }
    }

    int h = 0;

private:
    const WritesLibrary& lib_;
    const SimAdapter& adapter_;
};

// ---- The host writes during a calibration ------------------------------------------------------

struct Row {
    const WritesLibrary* library;
    SimAdapter adapter;
    HostWrite write;
    Calibrating calibrating;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.library->calls->name << " over " << row.adapter.name << ": " << row.write.name
         << ", calibrating " << nameOf(row.calibrating);
}

class HostWriteDuringCalibration : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override {
        line.close();
        sim_biss_reset();
    }

    const WritesLibrary& lib = *GetParam().library;
    const HostWrite& write = GetParam().write;
    const test_support::TempFolder folder;
    HostLine line{lib, GetParam().adapter};
};

// The row's write on a line without a calibration, then on one with the row's calibrations active,
// deactivated after it: every chip, the image and the link as the reference leaves them, with the
// host's last value of each forced register in the addressed chip and the image alike.
TEST_P(HostWriteDuringCalibration, LeavesTheHostsLastValues) {
    const Calibrating calibrating = GetParam().calibrating;
    const bool addressedCalibrated = calibrating != Calibrating::kOtherAlone;
    const bool elsewhere = calibrating == Calibrating::kDeactivatedElsewhere;
    // The reference: the write, and where the row deactivates elsewhere, the other chip addressed
    // and the addressed one's parameters read again.
    ASSERT_TRUE(line.standUp());
    Context reference{lib, line.h, GetParam().adapter, folder};
    if (write.prepare != nullptr) {
        ASSERT_EQ(write.prepare(reference), 0) << lib.calls->lastError(line.h);
    }
    const LineState host = line.state();
    const int code = write.write(reference, write.mode);
    ASSERT_EQ(code, 0) << lib.calls->lastError(line.h);
    const LineState written = line.state();
    if (write.ownValue) {
        ASSERT_NE(written, host) << "the write changed nothing";
    }
    if (elsewhere) {
        ASSERT_TRUE(line.address(kOther));
        ASSERT_TRUE(line.address(kAddressed));
    }
    LineState wanted = line.state();

    // The same during the calibration.
    ASSERT_TRUE(line.standUp());
    Context during{lib, line.h, GetParam().adapter, folder};
    if (write.prepare != nullptr) {
        ASSERT_EQ(write.prepare(during), 0) << lib.calls->lastError(line.h);
    }
    ASSERT_TRUE(line.activate(calibrating));
    const LineState calibration = line.registers();
    EXPECT_EQ(write.write(during, write.mode), code) << lib.calls->lastError(line.h);
    std::vector<std::uint32_t> measured;
    const std::vector<std::uint32_t> measuredRegisters =
        write.measured != nullptr ? lib.*write.measured : std::vector<std::uint32_t>{};
    for (const std::uint32_t address : measuredRegisters) {
        measured.push_back(lib.calls->image(line.h, address));
    }
    if (elsewhere) {
        ASSERT_TRUE(line.address(kOther));
    }
    EXPECT_EQ(lib.calls->deactivate(line.h), write.endsCalibration ? lib.nothingActiveCode : 0)
        << lib.calls->lastError(line.h);
    if (elsewhere) {
        ASSERT_TRUE(line.address(kAddressed));
    }
    const LineState after = line.state();

    // What the host wrote last: the reference; in a forced register of the addressed chip, the
    // value the host wrote there, into the image or into the chip, in both.
    for (const std::uint32_t a : lib.forcedRegisters) {
        const bool image = written.image[a] != host.image[a];
        const bool chip = written.chip(kAddressed, a) != host.chip(kAddressed, a);
        if (addressedCalibrated && image != chip) {
            wanted.image[a] = wanted.chip(kAddressed, a) =
                image ? written.image[a] : written.chip(kAddressed, a);
        }
        // A value of the host's own, not the calibration's.
        if (write.ownValue && addressedCalibrated) {
            EXPECT_TRUE(!image || written.image[a] != calibration.image[a]) << "image register " << a;
            EXPECT_TRUE(!chip || written.chip(kAddressed, a) != calibration.chip(kAddressed, a))
                << "chip register " << a;
        }
    }
    for (std::size_t k = 0; k < 2 && write.ownValue; ++k) {
        EXPECT_TRUE(written.link[k] == host.link[k] || written.link[k] != calibration.link[k])
            << "link code " << k;
    }
    if (!measuredRegisters.empty()) {
        // What the write set from what it measured with the settings in force: the host's from
        // then on, and the host's own.
        bool moved = false;
        for (std::size_t k = 0; k < measured.size(); ++k) {
            const std::uint32_t a = measuredRegisters[k];
            moved = moved || (measured[k] != host.image[a] && measured[k] != calibration.image[a]);
            wanted.image[a] = wanted.chip(kAddressed, a) = measured[k];
        }
        EXPECT_TRUE(moved) << "the write set the host's or the calibration's values of what it measured";
    }
    EXPECT_TRUE(after == wanted) << differences(after, wanted);
}

std::vector<Row> hostWriteRows() {
    std::vector<Row> rows;
    for (const WritesLibrary* lib : kLibraries) {
        for (const SimAdapter& adapter : kQz4Adapters) {
            for (const HostWrite& w : writesOf(*lib)) {
                for (const Calibrating c : {Calibrating::kAddressed, Calibrating::kDeactivatedElsewhere,
                                            Calibrating::kBesideOther, Calibrating::kOtherAlone}) {
                    // The deactivation with another chip addressed shows what the host's own values
                    // left of what is kept: the writes that set none, or end every calibration
                    // themselves, are made with the addressed chip deactivated alone.
                    const bool elsewhere = c == Calibrating::kDeactivatedElsewhere;
                    if ((c != Calibrating::kOtherAlone || w.besideOtherAlone) &&
                        !(elsewhere && (w.endsCalibration || !w.ownValue))) {
                        rows.push_back({lib, adapter, w, c});
                    }
                }
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, HostWriteDuringCalibration,
                         ::testing::ValuesIn(hostWriteRows()), [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.library->calls->name) + "_" +
                                    info.param.adapter.name + "_" + info.param.write.name + "_" +
                                    nameOf(info.param.calibrating);
                         });

// ---- A host write into a calibrating chip whose settings the image does not hold ------------------

struct LineRow {
    const WritesLibrary* library;
    SimAdapter adapter;
};

void PrintTo(const LineRow& row, std::ostream* out) {
    *out << row.library->calls->name << " over " << row.adapter.name;
}

class HostWriteBesideAnImageOfAnotherChip : public ::testing::TestWithParam<LineRow> {
protected:
    void TearDown() override {
        line.close();
        sim_biss_reset();
    }

    /// The host reads the other chip's parameters into the image and addresses the middle chip
    /// again, without reading it; then writes registers of forced parameters and their neighbours
    /// (`registerRun`) into that chip alone.
    int write() {
        EXPECT_TRUE(line.address(kOther));
        EXPECT_EQ(lib.calls->address(line.h, kAddressed), 0) << lib.calls->lastError(line.h);
        imageBefore = line.registers().image;
        std::vector<std::uint32_t> values = lib.registerRun;
        auto count = static_cast<std::uint32_t>(values.size());
        return lib.calls->writeRegisters(line.h, lib.registerRunFirst, &count, values.data());
    }

    const WritesLibrary& lib = *GetParam().library;
    HostLine line{lib, GetParam().adapter};
    /// The image as the other chip's parameter read left it, before the write.
    std::vector<std::uint32_t> imageBefore;
};

// The middle chip's calibration active (its activation read that chip into the image), the image
// then holding the other chip's settings: a register write into the middle chip, over its forced
// parameters, leaves the image as it was, the other chip's; the deactivation gives the middle chip
// the registers the host wrote. Every chip, the image and the link end as after the same write on a
// line with no calibration.
TEST_P(HostWriteBesideAnImageOfAnotherChip, LeavesTheImageAsItWasAndTheWrittenRegistersToTheChip) {
    ASSERT_TRUE(line.standUp());
    const LineState host = line.registers();
    ASSERT_EQ(write(), 0) << lib.calls->lastError(line.h);
    const LineState wanted = line.state();
    ASSERT_NE(wanted.chips, host.chips) << "the write changed nothing";

    ASSERT_TRUE(line.standUp());
    ASSERT_TRUE(line.activate(Calibrating::kAddressed));
    EXPECT_EQ(write(), 0) << lib.calls->lastError(line.h);
    const LineState written = line.registers();
    for (std::uint32_t a = 0; a < kRegisters; ++a) {
        EXPECT_EQ(written.image[a], imageBefore[a]) << "image register " << a << ", the other chip's";
    }
    EXPECT_EQ(lib.calls->deactivate(line.h), 0) << lib.calls->lastError(line.h);
    const LineState after = line.state();
    EXPECT_TRUE(after == wanted) << differences(after, wanted);
}

INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, HostWriteBesideAnImageOfAnotherChip, ::testing::ValuesIn([] {
                             std::vector<LineRow> rows;
                             for (const WritesLibrary* lib : kLibraries) {
                                 for (const SimAdapter& adapter : kQz4Adapters) {
                                     rows.push_back({lib, adapter});
                                 }
                             }
                             return rows;
                         }()),
                         [](const ::testing::TestParamInfo<LineRow>& info) {
                             return std::string(info.param.library->calls->name) + "_" +
                                    info.param.adapter.name;
                         });

// ---- Host calls that fail during a calibration --------------------------------------------------

/// A failure of one of the addressed chip's register writes while a calibration is active.
enum class Failure {
    /// The activation's write of the second forced parameter, after the first one landed, dropped
    /// on the line (its header taken as corrupted): the activation gives that chip's kept settings
    /// back, and the link codes where no other chip's calibration stays active, before it returns
    /// its code.
    kActivationsForcedWrite,
    /// The host's write of registers to the chip (`registerRun`), the chip stopping after the
    /// first: the write fails part-way; what is kept takes every register asked for, and the
    /// deactivation leaves the line as after one fault-free write.
    kRegisterWritePartWay,
    /// The host's write of registers to the chip with a value wider than a register: refused before
    /// anything is sent, it changes nothing, neither the chip nor what the calibration keeps of it.
    kRegisterWriteRefused,
};

struct FailureRow {
    const WritesLibrary* library;
    SimAdapter adapter;
    Failure failure;
    Calibrating calibrating;
};

const char* nameOf(Failure f) {
    return f == Failure::kActivationsForcedWrite ? "ActivationsForcedWrite"
           : f == Failure::kRegisterWritePartWay ? "RegisterWritePartWay"
                                                 : "RegisterWriteRefused";
}

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.library->calls->name << " over " << row.adapter.name << ": " << nameOf(row.failure)
         << ", calibrating " << nameOf(row.calibrating);
}

class HostCallFailingDuringCalibration : public ::testing::TestWithParam<FailureRow> {
protected:
    void TearDown() override {
        failAccess(SIM_BISS_NEVER);
        line.close();
        sim_biss_reset();
    }

    bool activation() const { return GetParam().failure == Failure::kActivationsForcedWrite; }

    /// The row's failure on the addressed chip's register access `index`, counted from here; none
    /// with SIM_BISS_NEVER. The access log starts afresh.
    void failAccess(std::uint32_t index) const {
        const bool on = index != SIM_BISS_NEVER;
        sim_biss_clear_access_log(kAddressed);
        sim_biss_set_header_fault(kAddressed, on && activation() ? 1 : 0);
        sim_biss_set_early_stop(kAddressed, on && !activation() ? 1 : -1);
        sim_biss_set_fault_window(kAddressed, index, 1);
    }
    /// The index in the addressed chip's access log of the row's write (the activation's second
    /// register write, the host's register write), and the register it started at.
    std::uint32_t rowsWrite(std::uint8_t* address) const {
        std::uint32_t count = 0;
        sim_biss_access_count(kAddressed, &count);
        int writes = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            int kind = 0;
            sim_biss_access_at(kAddressed, k, &kind, address);
            if (kind == SIM_BISS_ACCESS_WRITE && ++writes == (activation() ? 2 : 1)) {
                return k;
            }
        }
        return SIM_BISS_NEVER;
    }
    static int kindOf(std::uint32_t index) {
        int kind = -1;
        std::uint8_t address = 0;
        sim_biss_access_at(kAddressed, index, &kind, &address);
        return kind;
    }

    /// The row's host call: the activation of the addressed chip, or the write of its registers.
    int call() {
        if (activation()) {
            return lib.calls->activate(line.h);
        }
        std::vector<std::uint32_t> values = lib.registerRun;
        auto count = static_cast<std::uint32_t>(values.size());
        return lib.calls->writeRegisters(line.h, lib.registerRunFirst, &count, values.data());
    }
    /// The line stood up with the row's calibrations active, for the activation those before the
    /// addressed chip's, and the addressed chip's parameters read; `before`, the line then.
    testing::AssertionResult calibrating() {
        if (const testing::AssertionResult r = line.standUp(); !r) {
            return r;
        }
        host = line.state();
        const Calibrating c = GetParam().calibrating;
        if (!activation()) {
            if (const testing::AssertionResult r = line.activate(c); !r) {
                return r;
            }
        } else if (c == Calibrating::kBesideOther) {
            if (lib.calls->address(line.h, kOther) != 0 || lib.calls->activate(line.h) != 0) {
                return testing::AssertionFailure()
                       << "the other chip's activation: " << lib.calls->lastError(line.h);
            }
            if (const testing::AssertionResult r = line.address(kAddressed); !r) {
                return r;
            }
        }
        before = line.state();
        return testing::AssertionSuccess();
    }
    /// The deactivation, where the row says with the other chip addressed, and the line after it.
    LineState deactivated(int code) {
        const bool elsewhere = GetParam().calibrating == Calibrating::kDeactivatedElsewhere;
        if (elsewhere) {
            EXPECT_TRUE(line.address(kOther));
        }
        EXPECT_EQ(lib.calls->deactivate(line.h), code) << lib.calls->lastError(line.h);
        if (elsewhere) {
            EXPECT_TRUE(line.address(kAddressed));
        }
        return line.state();
    }

    const WritesLibrary& lib = *GetParam().library;
    HostLine line{lib, GetParam().adapter};
    /// The line as the host set it up, and as it is before the row's call.
    LineState host;
    LineState before;
};

// The row's call without a failure, where its write to the addressed chip is found; then with that
// write failing: the call gives a code, and the line is as the row's failure says, after the call
// and after the deactivation.
TEST_P(HostCallFailingDuringCalibration, LeavesTheHostsSettings) {
    ASSERT_TRUE(calibrating());
    failAccess(SIM_BISS_NEVER);
    ASSERT_EQ(call(), 0) << lib.calls->lastError(line.h);
    std::uint8_t address = 0;
    const std::uint32_t access = rowsWrite(&address);
    ASSERT_NE(access, SIM_BISS_NEVER) << "the row's write was not found";
    ASSERT_EQ(address, activation() ? lib.secondForcedRegister : lib.registerRunFirst);
    const LineState faultFree = deactivated(0);

    ASSERT_TRUE(calibrating());
    failAccess(access);
    const int code = call();
    const int kind = kindOf(access);
    failAccess(SIM_BISS_NEVER);
    // The call met its failure: the write dropped, or the registers written part-way.
    ASSERT_NE(code, 0);
    if (activation()) {
        ASSERT_EQ(kind, SIM_BISS_ACCESS_DROPPED) << "access " << access;
        // The addressed chip, the image and the link as before the activation; the deactivation
        // then gives back what another chip's activation kept, or finds nothing active.
        const LineState after = line.state();
        EXPECT_TRUE(after == before) << "after the failed activation:" << differences(after, before);
        const bool other = GetParam().calibrating == Calibrating::kBesideOther;
        const LineState deactivatedLine = deactivated(other ? 0 : lib.nothingActiveCode);
        EXPECT_TRUE(deactivatedLine == host)
            << "after the deactivation:" << differences(deactivatedLine, host);
    } else {
        // The first register written, the next one not.
        const LineState now = line.registers();
        ASSERT_EQ(now.chip(kAddressed, lib.registerRunFirst), lib.registerRun[0]);
        ASSERT_EQ(now.chip(kAddressed, lib.registerRunFirst + 1),
                  before.chip(kAddressed, lib.registerRunFirst + 1));
        const LineState after = deactivated(0);
        EXPECT_TRUE(after == faultFree) << "against one fault-free write:" << differences(after, faultFree);
    }
}

// A register write that a library refuses before anything is sent, a run past the last register
// (every library) or a value wider than a register (RV; RV16 and RV8 send its low byte), changes
// nothing: neither the chip nor what the calibration keeps of it, which the deactivation gives back.
class HostWriteRefusedDuringCalibration : public HostCallFailingDuringCalibration {
public:
    struct Refused {
        const char* name;
        /// The write's first register, and its values.
        std::uint32_t (*first)(const WritesLibrary& lib);
        std::vector<std::uint32_t> (*values)(const WritesLibrary& lib);
        /// Whether RV16 and RV8 refuse it too.
        bool wholeFamily;
    };

protected:
    /// What the deactivation of the row's calibration leaves, after the refused write where `write`
    /// says: its code and the line.
    struct Deactivated {
        int code = -1;
        LineState line;
    };
    Deactivated deactivatedAfter(const Refused& refused, bool write) {
        EXPECT_TRUE(calibrating());
        sim_biss_clear_access_log(kAddressed);
        if (write) {
            std::vector<std::uint32_t> values = refused.values(lib);
            auto count = static_cast<std::uint32_t>(values.size());
            EXPECT_NE(lib.calls->writeRegisters(line.h, refused.first(lib), &count, values.data()), 0);
            EXPECT_EQ(count, 0u) << "registers written";
            EXPECT_FALSE(test_support::writtenTo(kAddressed)) << "the refused write reached the chip";
        }
        const bool elsewhere = GetParam().calibrating == Calibrating::kDeactivatedElsewhere;
        EXPECT_TRUE(!elsewhere || line.address(kOther));
        Deactivated d;
        d.code = lib.calls->deactivate(line.h);
        EXPECT_TRUE(!elsewhere || line.address(kAddressed));
        d.line = line.state();
        return d;
    }
};

std::uint32_t runFirst(const WritesLibrary& lib) {
    return lib.registerRunFirst;
}

const HostWriteRefusedDuringCalibration::Refused kRefusedWrites[] = {
    {"a value wider than a register", runFirst,
     [](const WritesLibrary& lib) {
         std::vector<std::uint32_t> values = lib.registerRun;
         values.back() = 0x1FF;
         return values;
     },
     false},
    {"a run past the last register", runFirst,
     [](const WritesLibrary& lib) {
         std::vector<std::uint32_t> values = lib.registerRun;
         values.resize(kRegisters - lib.registerRunFirst + 1, 0);
         return values;
     },
     true},
    // Registers 126 and 127, and then the chip's 0 and 1 where its address wrapped: 1 holds a
    // forced parameter in each library.
    {"a short run past the last register", [](const WritesLibrary&) { return kRegisters - 2; },
     [](const WritesLibrary&) {
         return std::vector<std::uint32_t>{0x20, 0x21, 0x11, 0x22};
     },
     true},
};

// The deactivation after the refused write leaves the line as it leaves it without the write.
TEST_P(HostWriteRefusedDuringCalibration, LeavesNothingForTheDeactivation) {
    for (const Refused& refused : kRefusedWrites) {
        if (!refused.wholeFamily && &lib != &kRv) {
            continue;
        }
        SCOPED_TRACE(refused.name);
        const Deactivated withoutTheWrite = deactivatedAfter(refused, false);
        const Deactivated after = deactivatedAfter(refused, true);
        EXPECT_EQ(after.code, withoutTheWrite.code);
        EXPECT_TRUE(after.line == withoutTheWrite.line)
            << "against the deactivation alone:" << differences(after.line, withoutTheWrite.line);
    }
}

std::vector<FailureRow> failureRows() {
    std::vector<FailureRow> rows;
    for (const WritesLibrary* lib : kLibraries) {
        for (const SimAdapter& adapter : kQz4Adapters) {
            for (const Calibrating c : {Calibrating::kAddressed, Calibrating::kBesideOther}) {
                rows.push_back({lib, adapter, Failure::kActivationsForcedWrite, c});
            }
            for (const Calibrating c : {Calibrating::kAddressed, Calibrating::kDeactivatedElsewhere}) {
                rows.push_back({lib, adapter, Failure::kRegisterWritePartWay, c});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, HostCallFailingDuringCalibration,
                         ::testing::ValuesIn(failureRows()),
                         [](const ::testing::TestParamInfo<FailureRow>& info) {
                             return std::string(info.param.library->calls->name) + "_" +
                                    info.param.adapter.name + "_" + nameOf(info.param.failure) + "_" +
                                    nameOf(info.param.calibrating);
                         });

std::vector<FailureRow> refusedRows() {
    std::vector<FailureRow> rows;
    for (const WritesLibrary* lib : kLibraries) {
        for (const SimAdapter& adapter : kQz4Adapters) {
            for (const Calibrating c : {Calibrating::kAddressed, Calibrating::kDeactivatedElsewhere}) {
                rows.push_back({lib, adapter, Failure::kRegisterWriteRefused, c});
            }
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, HostWriteRefusedDuringCalibration,
                         ::testing::ValuesIn(refusedRows()),
                         [](const ::testing::TestParamInfo<FailureRow>& info) {
                             return std::string(info.param.library->calls->name) + "_" +
                                    info.param.adapter.name + "_" + nameOf(info.param.calibrating);
                         });

}  // namespace
