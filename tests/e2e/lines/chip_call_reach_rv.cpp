// How the table of what each export reaches (chip_call_reach.h) calls the exports of the RV16, RV8
// and RV libraries that take a handle beyond those alike in all six (chip_call_reach.cpp), and
// what each reaches in each library.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "chip_call_reach.h"
#include "library/rv16_1sl/rv16_calls.h"
#include "library/rv8_1sl/rv8_calls.h"
#include "library/rv_1sl/rv_calls.h"
#include "sim/control.h"
#include "support/library_calls_rv.h"
#include "support/library_calls_rv16.h"
#include "support/library_calls_rv8.h"

namespace test_reach {

namespace {

using test_support::kImageOnly;
using test_support::kToTheChip;
using test_support::LibraryCalls;

/// The register that holds 0x50 + the chip's slave id, which the register reads read.
constexpr std::uint32_t kIdRegister = 40;

/// The host's values of the parameters the procedure forces, written to the addressed chip with
/// read-back.
int setHostParams(const ReachLibrary& library, int h, unsigned) {
    for (const auto& [id, value] : library.arguments.hostParams) {
        if (const int r = library.calls.setParam(h, id, value, test_support::kReadBack); r != 0) {
            return r;
        }
    }
    return 0;
}

/// The registers the procedure forces in the chip at `slave`, which its give-back writes.
std::vector<std::uint32_t> forcedRegisters(const ReachLibrary& library, unsigned slave) {
    std::vector<std::uint32_t> values;
    for (const unsigned address : library.givenBackAt) {
        std::uint8_t value = 0;
        sim_biss_get_register(slave, static_cast<std::uint8_t>(address), &value);
        values.push_back(value);
    }
    return values;
}

// ---- The calibration's steps as the rows prepare them ----------------------------------------------

/// The addressed chip's magnet turning with signal errors for an analysis to correct, or at rest
/// again.
void turn(const Desk& d, bool turning) {
    d.library->arguments.signalErrors();
    d.calls().setMagnet(1, turning ? 2.1 : 0.0, turning ? 0.5 : 200.5);
}

/// The calibration settings activated.
int activated(Desk& d) {
    return d.calls().activate(d.h);
}

/// The calibration settings activated, and an acquisition.
int acquired(Desk& d) {
    const int r = d.calls().activate(d.h);
    return r != 0 ? r : d.calls().acquire(d.h, 64);
}

/// The addressed chip's magnet turning, for an acquisition the analysis takes.
int turning(Desk& d) {
    turn(d, true);
    return 0;
}

/// An acquisition of the turning magnet, and the calibration settings left.
int acquiredTurning(Desk& d) {
    turn(d, true);
    int r = d.calls().activate(d.h);
    if (r == 0) {
        r = d.calls().acquire(d.h, 4000);
    }
    const int deactivated = d.calls().deactivate(d.h);
    turn(d, false);
    return r != 0 ? r : deactivated;
}

/// An acquisition of the turning magnet, the calibration settings left, and its analysis.
int analysed(Desk& d) {
    const int r = acquiredTurning(d);
    return r != 0 ? r : d.calls().analyze(d.h);
}

/// The calibration activated on slaves 0 and 2 (the host addresses each in turn).
int othersActive(Desk& d) {
    for (const unsigned slave : {0u, 2u}) {
        const int r = d.calls().address(d.h, slave);
        if (const int a = r != 0 ? r : d.calls().activate(d.h); a != 0) {
            return a;
        }
    }
    return 0;
}

/// The calibration of slaves 0 and 2 active, and the addressed chip's magnet turning.
int othersActiveTurning(Desk& d) {
    turn(d, true);
    return othersActive(d);
}

/// The image written to the addressed chip, then the zap run that programs its RAM registers as the
/// image holds them.
int zapped(Desk& d) {
    const int r = d.calls().writeParams(d.h, 0);
    return r != 0 ? r : d.calls().zapImage(d.h);
}

int saveLibraryConfig(Desk& d) {
    return d.calls().saveLibraryConfig(d.h, d.file("library.txt").c_str());
}

/// A data set for the calibration's reference positions.
std::array<std::int32_t, 64> referencePositions() {
    std::array<std::int32_t, 64> data{};
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::int32_t>(i * 64);
    }
    return data;
}

/// The rows of the exports alike in the RV family, those a library has.
std::vector<ExportCall> rvFamilyRows(const LibraryCalls& calls, std::vector<ExportCall> own) {
    const auto n = [&](const char* rest) { return exportName(calls, rest); };
    std::vector<ExportCall> rows = {
        {n("SaveMasterConfig"), "", Reach::kNoChip,
         [](Desk& d) { return d.calls().saveMasterConfig(d.h, d.file("master.txt").c_str()); }},
        {n("GetZapParam"), "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return d.calls().getZapParam(d.h, d.library->arguments.readParam, &value);
         }},
        {n("ReadStatusParams"), "", Reach::kAddressed, [](Desk& d) { return d.calls().readStatus(d.h); }},
        {n("ReadZapParams"), "", Reach::kAddressed, [](Desk& d) { return d.calls().readZapParams(d.h); }},
        {n("ReadGainRegister"), "", Reach::kAddressed, [](Desk& d) { return d.calls().readGain(d.h); }},
        {n("ReadDevId"), "", Reach::kAddressed,
         [](Desk& d) {
             std::vector<std::uint32_t> id(d.calls().deviceIdWords);
             return d.calls().readDevId(d.h, id.data());
         }},
        {n("AdjustGain"), "", Reach::kAddressed, [](Desk& d) { return d.calls().adjustGain(d.h); }},
        {n("PresetPos"), "", Reach::kAddressed, [](Desk& d) { return d.calls().presetPos(d.h, 100); }},
        {n("FullCalibration"), "", Reach::kAddressed,
         [](Desk& d) { return d.calls().fullCalibration(d.h, 4000); }, 0, turning},
        // The calibration's end gives every chip whose calibration is active its settings back.
        {n("FullCalibration"), "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return d.calls().fullCalibration(d.h, 4000); }, 0, othersActiveTurning},
        {n("FullAcquisition"), "", Reach::kAddressed,
         [](Desk& d) { return d.calls().fullAcquisition(d.h, 4000); }, 0, turning},
        {n("FullAcquisition"), "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return d.calls().fullAcquisition(d.h, 4000); }, 0, othersActiveTurning},
        {n("ActivateCalCfg"), "", Reach::kAddressed, activated},
        {n("Acquire"), "", Reach::kAddressed, [](Desk& d) { return d.calls().acquire(d.h, 64); }, 0,
         activated, true},
        {n("DeactivateCalCfg"), "", Reach::kAddressed, [](Desk& d) { return d.calls().deactivate(d.h); }, 0,
         acquired},
        // The deactivation gives every chip whose calibration is active its settings back.
        {n("DeactivateCalCfg"), "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return d.calls().deactivate(d.h); }, 0, othersActive},
        {n("AnalyzeData"), "", Reach::kNoChip, [](Desk& d) { return d.calls().analyze(d.h); }, 0,
         acquiredTurning},
        {n("Adjust"), "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return d.calls().adjust(d.h, kToTheChip); }, 0, analysed},
        {n("Adjust"), "ImageOnly", Reach::kNoChip, [](Desk& d) { return d.calls().adjust(d.h, kImageOnly); },
         0, analysed},
        {n("GetCalCfg"), "", Reach::kNoChip,
         [](Desk& d) {
             std::int32_t value = 0;
             return d.calls().getCalCfg(d.h, d.calls().calFrameRateConfig, &value);
         }},
        {n("SetCalCfg"), "", Reach::kNoChip,
         [](Desk& d) { return d.calls().setCalCfg(d.h, d.calls().calFrameRateConfig, 98); }},
        {n("GetCalData"), "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::int32_t, 64> data{};
             std::uint32_t count = 64;
             return d.calls().getCalData(d.h, d.calls().rawCalData, &count, data.data());
         },
         0, acquired},
        {n("SetCalData"), "", Reach::kNoChip,
         [](Desk& d) {
             const std::array<std::int32_t, 64> data = referencePositions();
             return d.calls().setCalData(d.h, d.calls().referenceCalData, 64, data.data());
         }},
        // The GCC.
        {n("GetCalParam"), "", Reach::kNoChip,
         [](Desk& d) {
             std::int32_t value = 0;
             return d.calls().getCalParam(d.h, 2, &value);
         },
         0, analysed},
        {n("ZapEx"), "", Reach::kAddressed,
         [](Desk& d) {
             std::vector<std::uint32_t> pattern(d.calls().otpWords);
             pattern[3] = 0x81;
             pattern[d.library->arguments.zapPatternWord] = 0x02;
             return d.calls().zapBits(d.h, pattern.data());
         }},
        {n("ZapVerify"), "", Reach::kAddressed,
         [](Desk& d) { return d.calls().zapVerify(d.h, d.library->arguments.zapVerifyMode); }},
    };
    if (calls.writePorts != nullptr) {
        rows.push_back(
            {n("WritePorts"), "", Reach::kAddressed, [](Desk& d) { return d.calls().writePorts(d.h); }});
        rows.push_back(
            {n("ReadPorts"), "", Reach::kAddressed, [](Desk& d) { return d.calls().readPorts(d.h); }});
    }
    if (calls.optimalGainRange != nullptr) {
        rows.push_back({n("DetermineOptimalGainRange"), "", Reach::kAddressed, [](Desk& d) {
                            std::uint32_t range = 0;
                            return d.calls().optimalGainRange(d.h, &range);
                        }});
    }
    if (calls.zapImage != nullptr) {
        // The host writes the image to the chip first.
        rows.push_back({n("Zap"), "", Reach::kAddressed, zapped});
    }
    if (calls.saveLibraryConfig != nullptr) {
        rows.push_back({n("SaveLibraryConfig"), "", Reach::kNoChip, saveLibraryConfig});
        rows.push_back(
            {n("LoadLibraryConfig"), "", Reach::kNoChip,
             [](Desk& d) { return d.calls().loadLibraryConfig(d.h, d.file("library.txt").c_str()); }, 0,
             saveLibraryConfig});
    }
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

/// The table's library of the RV family: its procedure `forcing` forces the parameters `hostParams`
/// (held at the host's values) in the chip registers `forced`. The rows' arguments: a configuration
/// value of no effect `setConfig`, the slave count `readConfig`, the register of no setting
/// `plainRegister`, the parameters `writtenParam` (a whole register) and `readParam`, the signal errors
/// for an analysis, the OTP verification's read setting and the pattern word of register 15.
ReachLibrary rvReach(const LibraryCalls& calls, const test_flows::FlowLibrary* library, const char* forcing,
                     std::vector<std::pair<std::uint32_t, std::uint32_t>> hostParamValues,
                     std::vector<unsigned> forced, std::span<const chip_library::CallRow> callTable,
                     std::uint32_t setConfig, std::uint32_t readConfig, std::uint32_t plainRegister,
                     std::uint32_t writtenParam, std::uint32_t readParam, void (*signalErrors)(),
                     std::uint32_t zapVerifyMode, std::size_t zapPatternWord, std::vector<ExportCall> own,
                     std::initializer_list<RowDifference> differences) {
    RowArguments a{};
    a.setConfig = setConfig;
    a.setConfigValue = 5;
    a.readConfig = readConfig;
    a.plainRegister = plainRegister;
    a.idRegister = kIdRegister;
    a.idRegisterCount = 4;
    a.fileRegister = plainRegister;
    a.writtenParam = writtenParam;
    a.readParam = readParam;
    a.writeParamsVerify = 1;
    a.paramsFile = "params.txt";
    a.hostParams = std::move(hostParamValues);
    a.signalErrors = signalErrors;
    a.zapVerifyMode = zapVerifyMode;
    a.zapPatternWord = zapPatternWord;
    return {calls,
            library,
            forcing,
            setHostParams,
            nullptr,
            forcedRegisters,
            std::move(forced),
            false,
            callTable,
            std::move(a),
            exportCalls(calls, rvFamilyRows(calls, std::move(own)), differences)};
}

}  // namespace

// Its parameter read counts the slaves of the line, probing slave after slave; its sensor frame gives
// every chip's position. The preset forces direction and resolution: registers 6 and 7.
const ReachLibrary kRv16Reach = rvReach(
    test_support::kRv16Calls, test_flows::kFlowLibraries[0], "Preset",
    {{eRV16_PARAM_20, 1}, {eRV16_PARAM_17, 511}}, {6, 7}, rv16_1sl::kRv16Calls, eRV16_CFG_USER,
    eRV16_CFG_SLAVE_COUNT, 12, eRV16_PARAM_45, eRV16_PARAM_17,
    [] { sim_rv16_set_signal_errors(1, 0.012, -0.008, 0.006, 0.3); }, eRV16_VERIFY_MODE_2, 15, {}, {});

// The gain measurement forces parameters 2 and 0: registers 1 and 0.
const ReachLibrary kRv8Reach = rvReach(
    test_support::kRv8Calls, test_flows::kFlowLibraries[1], "GainMeasurement",
    {{eRV8_PARAM_2, 0}, {eRV8_PARAM_0, 2}}, {0, 1}, rv8_1sl::kRv8Calls, eRV8_CHIPVERSION, eRV8_SLAVECOUNT, 10,
    eRV8_PARAM_26, eRV8_PARAM_18, [] { sim_rv8_set_signal_errors(1, 0.02, -0.015, 0.012); },
    eRV8_VERIFY_MODE_2, 15,
    {
        {"RV8_GetNumberOfZapCycles", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t count = 0;
             return test_support::library_calls::Rv8Exports::api().RV8_GetNumberOfZapCycles(d.h, &count);
         },
         0, zapped},
    },
    {
        // The position read gives the addressed chip's position, by its sensor frames.
        {"ReadSens", "", Reach::kAddressed, 0, true},
        // The activation counts the slaves of the line, as the parameter read does.
        {"ActivateCalCfg", "", Reach::kCount},
        // The calibration's activation counts the slaves of the line.
        {"FullCalibration", "", Reach::kCount},
        {"FullAcquisition", "", Reach::kCount},
    });

// The preset forces direction and resolution: registers 8 and 6.
const ReachLibrary kRvReach = rvReach(
    test_support::kRvCalls, test_flows::kFlowLibraries[2], "Preset", {{eRV_PARAM_19, 1}, {eRV_PARAM_16, 200}},
    {6, 8}, rv_1sl::kRvCalls, eRV_CHIPVERSION, eRV_SLAVECOUNT, 12, eRV_PARAM_27, eRV_PARAM_16,
    [] { sim_rv_set_signal_errors(1, 0.012, -0.008, 0.006); }, 1, 14, {},
    {
        // The re-initialisation counts the slaves of the line.
        {"Initialize", "", Reach::kCount},
        {"ReadSens", "", Reach::kAddressed, 0, true},
        // The read of the OTP copy restarts the link and counts the slaves of the line first.
        {"ReadZapParams", "", Reach::kCount},
        // The activation counts the slaves of the line, as the parameter read does.
        {"ActivateCalCfg", "", Reach::kCount},
        // The calibration's activation counts the slaves of the line.
        {"FullCalibration", "", Reach::kCount},
        {"FullAcquisition", "", Reach::kCount},
    });

}  // namespace test_reach
