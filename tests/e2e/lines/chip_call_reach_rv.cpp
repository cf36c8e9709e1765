// How the table of what each export reaches (chip_call_reach.h) calls every export of the RV16, RV8
// and RV libraries that takes a handle, and what each reaches.
#include <array>
#include <cstdint>

#include "chip_call_reach.h"
#include "e2e/rv_family/rv_family_libraries.h"
#include "library/rv16_1sl/rv16_calls.h"
#include "library/rv8_1sl/rv8_calls.h"
#include "library/rv_1sl/rv_calls.h"
#include "sim/control.h"
#include "support/sim_adapters.h"

namespace test_reach {

namespace {

test_support::Rv16Api& rv16() {
    return test_support::loadedOnce<test_support::Rv16Api>(RV16_LIBRARY);
}
test_support::Rv8Api& rv8() {
    return test_support::loadedOnce<test_support::Rv8Api>(RV8_LIBRARY);
}
test_support::RvApi& rv() {
    return test_support::loadedOnce<test_support::RvApi>(RV_LIBRARY);
}

/// The register that holds 0x50 + the chip's slave id, which the register reads read.
constexpr std::uint32_t kIdRegister = 40;

/// Values the register rows write, the files hold and the loads read.
const std::array<std::uint32_t, 4> kRegisterValues = {0x3C, 0x3D, 0x3E, 0x3F};

/// The registers at `addresses` of the chip at `slave`, as it holds them.
std::vector<std::uint32_t> chipRegisters(unsigned slave, std::initializer_list<unsigned> addresses) {
    std::vector<std::uint32_t> values;
    for (const unsigned address : addresses) {
        std::uint8_t value = 0;
        sim_biss_get_register(slave, static_cast<std::uint8_t>(address), &value);
        values.push_back(value);
    }
    return values;
}

/// Another adapter beside the RU4Z, with the same line on its bus: the VO5Z. The lost transfers of
/// the table reach it from now on.
void addVo5z() {
    test_support::sim_adapters::addVo5z();
}

/// The host's values of parameters, written to the addressed chip with read-back.
template <const test_support::LibraryCalls& Calls>
int hostParams(int h, std::initializer_list<rv_family::ParamValue> params) {
    for (const rv_family::ParamValue& p : params) {
        if (const int r = Calls.setParam(h, p.id, p.value, test_support::kReadBack); r != 0) {
            return r;
        }
    }
    return 0;
}

// ---- The calibration's steps as the rows prepare them ----------------------------------------------

/// A library's calibration: its calls (rv_family_libraries.h), the addressed chip's magnet turning
/// with signal errors (or at rest again), and the analysis.
struct RvCalibration {
    const test_support::LibraryCalls& calls;
    void (*turn)(bool turning);
    int (*analyze)(int h);
};

const RvCalibration kRv16Calibration{
    rv_family::kRv16Calls,
    [](bool turning) {
        sim_rv16_set_signal_errors(1, 0.012, -0.008, 0.006, 0.3);
        sim_rv16_set_magnet(1, turning ? 2.1 : 0.0, turning ? 0.5 : 200.5);
    },
    [](int h) { return rv16().RV16_AnalyzeData(h); },
};
const RvCalibration kRv8Calibration{
    rv_family::kRv8Calls,
    [](bool turning) {
        sim_rv8_set_signal_errors(1, 0.02, -0.015, 0.012);
        sim_rv8_set_magnet(1, turning ? 2.1 : 0.0, turning ? 0.5 : 200.5);
    },
    [](int h) { return rv8().RV8_AnalyzeData(h); },
};
const RvCalibration kRvCalibration{
    rv_family::kRvCalls,
    [](bool turning) {
        sim_rv_set_signal_errors(1, 0.012, -0.008, 0.006);
        sim_rv_set_magnet(1, turning ? 2.1 : 0.0, turning ? 0.5 : 200.5);
    },
    [](int h) { return rv().RV_AnalyzeData(h); },
};

/// The calibration settings activated.
template <const RvCalibration& C>
int activated(Desk& d) {
    return C.calls.activate(d.h);
}

/// The calibration settings activated, and an acquisition.
template <const RvCalibration& C>
int acquired(Desk& d) {
    const int r = C.calls.activate(d.h);
    return r != 0 ? r : C.calls.acquire(d.h, 64);
}

/// The addressed chip's magnet turning, for an acquisition the analysis takes.
template <const RvCalibration& C>
int turning(Desk&) {
    C.turn(true);
    return 0;
}

/// An acquisition of the turning magnet, and the calibration settings left.
template <const RvCalibration& C>
int acquiredTurning(Desk& d) {
    C.turn(true);
    int r = C.calls.activate(d.h);
    if (r == 0) {
        r = C.calls.acquire(d.h, 4000);
    }
    const int deactivated = C.calls.deactivate(d.h);
    C.turn(false);
    return r != 0 ? r : deactivated;
}

/// An acquisition of the turning magnet, the calibration settings left, and its analysis.
template <const RvCalibration& C>
int analysed(Desk& d) {
    const int r = acquiredTurning<C>(d);
    return r != 0 ? r : C.analyze(d.h);
}

/// The calibration activated on slaves 0 and 2 (the host addresses each in turn).
template <const RvCalibration& C>
int othersActive(Desk& d) {
    for (const unsigned slave : {0u, 2u}) {
        const int r = C.calls.address(d.h, slave);
        if (const int a = r != 0 ? r : C.calls.activate(d.h); a != 0) {
            return a;
        }
    }
    return 0;
}

/// The calibration of slaves 0 and 2 active, and the addressed chip's magnet turning.
template <const RvCalibration& C>
int othersActiveTurning(Desk& d) {
    C.turn(true);
    return othersActive<C>(d);
}

/// The image written to the addressed chip, then the zap run that programs its RAM registers as the
/// image holds them.
int rv16Zap(Desk& d) {
    std::array<std::uint32_t, RV16_WRITE_PARAMS_FLAGS> flags{};
    std::array<std::uint32_t, RV16_ZAP_RESULTS> results{};
    const int r = rv16().RV16_WriteParams(d.h, 0, flags.data());
    return r != 0 ? r : rv16().RV16_Zap(d.h, results.data());
}

int rv8Zap(Desk& d) {
    std::array<std::uint32_t, RV8_WRITE_PARAMS_FLAGS> flags{};
    std::array<std::uint32_t, RV8_ZAP_RESULTS> results{};
    const int r = rv8().RV8_WriteParams(d.h, 0, flags.data());
    return r != 0 ? r : rv8().RV8_Zap(d.h, results.data());
}

/// A data set for the calibration's reference positions.
std::array<std::int32_t, 64> referencePositions() {
    std::array<std::int32_t, 64> data{};
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::int32_t>(i * 64);
    }
    return data;
}

}  // namespace

const ReachLibrary kRv16Reach{
    test_flows::kFlowLibraries[0],
    "Preset",
    [](int h, unsigned) {
        return hostParams<rv_family::kRv16Calls>(h, {{eRV16_PARAM_20, 1}, {eRV16_PARAM_17, 511}});
    },
    nullptr,
    // The preset forces direction and resolution: registers 6 and 7.
    [](unsigned slave) {
        return chipRegisters(slave, {6, 7});
    },
    {6, 7},
    rv16_1sl::kRv16Calls,
    {
        {"RV16_Close", "", Reach::kLine,
         [](Desk& d) {
             d.closed = true;
             return d.handle->close();
         }},
        {"RV16_GetLastError", "", Reach::kNoChip,
         [](Desk& d) {
             RV16_ErrorEnum code{};
             RV16_ErrorTypeEnum type{};
             char text[RV16_ERROR_TEXT_SIZE] = {};
             return rv16().RV16_GetLastError(d.h, &code, &type, text);
         }},
        {"RV16_SetInterface", "", Reach::kLine,
         [](Desk& d) { return rv16().RV16_SetInterface(d.h, eRV16_INTERFACE_RU4Z, ""); }},
        {"RV16_SetInterface", "AnotherAdapter", Reach::kLine,
         [](Desk& d) {
             addVo5z();
             return rv16().RV16_SetInterface(d.h, eRV16_INTERFACE_VO5Z, "");
         }},
        {"RV16_GetInterface", "", Reach::kNoChip,
         [](Desk& d) {
             RV16_InterfaceEnum i{};
             return rv16().RV16_GetInterface(d.h, &i);
         }},
        {"RV16_GetInterfaceInfo", "", Reach::kNoChip,
         [](Desk& d) {
             char text[RV16_INTERFACE_INFO_SIZE] = {};
             return rv16().RV16_GetInterfaceInfo(d.h, 0, text);
         }},
        {"RV16_Initialize", "", Reach::kNoChip, [](Desk& d) { return rv16().RV16_Initialize(d.h); }},
        {"RV16_SaveMasterConfig", "", Reach::kNoChip,
         [](Desk& d) { return rv16().RV16_SaveMasterConfig(d.h, d.file("master.txt").c_str()); }},
        {"RV16_SetConfig", "", Reach::kNoChip,
         [](Desk& d) { return rv16().RV16_SetConfig(d.h, eRV16_CFG_USER, 5); }},
        {"RV16_GetConfig", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv16().RV16_GetConfig(d.h, eRV16_CFG_SLAVE_COUNT, &value);
         }},
        {"RV16_WriteRegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::uint32_t count = 2;
             return rv16().RV16_WriteRegister(d.h, 12, &count, kRegisterValues.data());
         }},
        {"RV16_ReadRegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{};
             std::uint32_t count = 4;
             return rv16().RV16_ReadRegister(d.h, kIdRegister, &count, values.data());
         }},
        {"RV16_SetRegister", "Verified", Reach::kAddressed,
         [](Desk& d) { return rv16().RV16_SetRegister(d.h, 12, 0x3C, eRV16_WRITE_VERIFY); }},
        {"RV16_SetRegister", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return rv16().RV16_SetRegister(d.h, 12, 0x3C, eRV16_WRITE_IMAGE); }},
        {"RV16_GetRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv16().RV16_GetRegister(d.h, 12, &value);
         }},
        {"RV16_SetParam", "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return rv16().RV16_SetParam(d.h, eRV16_PARAM_45, 0x3C, eRV16_WRITE_CHIP); }},
        {"RV16_SetParam", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return rv16().RV16_SetParam(d.h, eRV16_PARAM_45, 0x3C, eRV16_WRITE_IMAGE); }},
        {"RV16_GetParam", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv16().RV16_GetParam(d.h, eRV16_PARAM_17, &value);
         }},
        {"RV16_GetZapParam", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv16().RV16_GetZapParam(d.h, eRV16_PARAM_17, &value);
         }},
        // The parameter read counts the slaves of the line, probing slave after slave.
        {"RV16_ReadParams", "", Reach::kLine, [](Desk& d) { return rv16().RV16_ReadParams(d.h); }},
        {"RV16_WriteParams", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV16_WRITE_PARAMS_FLAGS> flags{};
             return rv16().RV16_WriteParams(d.h, 1, flags.data());
         }},
        {"RV16_GetCorrectedRegisters", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint32_t, RV16_REGISTER_COUNT> flags{};
             return rv16().RV16_GetCorrectedRegisters(d.h, flags.data());
         }},
        {"RV16_ReadStatusParams", "", Reach::kAddressed,
         [](Desk& d) { return rv16().RV16_ReadStatusParams(d.h); }},
        {"RV16_ReadZapParams", "", Reach::kAddressed, [](Desk& d) { return rv16().RV16_ReadZapParams(d.h); }},
        {"RV16_ReadGainRegister", "", Reach::kAddressed,
         [](Desk& d) { return rv16().RV16_ReadGainRegister(d.h); }},
        {"RV16_WritePorts", "", Reach::kAddressed, [](Desk& d) { return rv16().RV16_WritePorts(d.h); }},
        {"RV16_ReadPorts", "", Reach::kAddressed, [](Desk& d) { return rv16().RV16_ReadPorts(d.h); }},
        {"RV16_ReadDevId", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV16_DEVICE_ID_WORDS> id{};
             return rv16().RV16_ReadDevId(d.h, id.data());
         }},
        {"RV16_SaveParams", "", Reach::kNoChip,
         [](Desk& d) { return rv16().RV16_SaveParams(d.h, d.file("params.txt").c_str()); }},
        {"RV16_LoadParams", "", Reach::kNoChip,
         [](Desk& d) { return rv16().RV16_LoadParams(d.h, d.file("params.txt").c_str()); }, 0,
         [](Desk& d) { return rv16().RV16_SaveParams(d.h, d.file("params.txt").c_str()); }},
        {"RV16_SaveRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t count = 4;
             return rv16().RV16_SaveRegister(d.h, d.file("registers.txt").c_str(), 12, &count,
                                             kRegisterValues.data());
         }},
        {"RV16_LoadRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{};
             std::uint32_t count = 4;
             return rv16().RV16_LoadRegister(d.h, d.file("registers.txt").c_str(), 12, &count, values.data());
         },
         0,
         [](Desk& d) {
             std::uint32_t count = 4;
             return rv16().RV16_SaveRegister(d.h, d.file("registers.txt").c_str(), 12, &count,
                                             kRegisterValues.data());
         }},
        // The sensor frame passes every chip of the line, and gives each one's position.
        {"RV16_ReadSens", "", Reach::kLine, [](Desk& d) { return rv_family::kRv16Calls.readSens(d.h); }},
        {"RV16_AdjustGain", "", Reach::kAddressed, [](Desk& d) { return rv16().RV16_AdjustGain(d.h); }},
        {"RV16_DetermineOptimalGainRange", "", Reach::kAddressed,
         [](Desk& d) {
             std::uint32_t range = 0;
             return rv16().RV16_DetermineOptimalGainRange(d.h, &range);
         }},
        {"RV16_PresetPos", "", Reach::kAddressed, [](Desk& d) { return rv16().RV16_PresetPos(d.h, 100); }},
        {"RV16_FullCalibration", "", Reach::kAddressed,
         [](Desk& d) { return rv16().RV16_FullCalibration(d.h, 4000); }, 0, turning<kRv16Calibration>},
        // The calibration's end gives every chip whose calibration is active its settings back.
        {"RV16_FullCalibration", "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return rv16().RV16_FullCalibration(d.h, 4000); }, 0,
         othersActiveTurning<kRv16Calibration>},
        {"RV16_FullAcquisition", "", Reach::kAddressed,
         [](Desk& d) { return rv16().RV16_FullAcquisition(d.h, 4000); }, 0, turning<kRv16Calibration>},
        {"RV16_FullAcquisition", "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return rv16().RV16_FullAcquisition(d.h, 4000); }, 0,
         othersActiveTurning<kRv16Calibration>},
        {"RV16_ActivateCalCfg", "", Reach::kAddressed,
         [](Desk& d) { return rv16().RV16_ActivateCalCfg(d.h); }},
        {"RV16_Acquire", "", Reach::kAddressed, [](Desk& d) { return rv16().RV16_Acquire(d.h, 64); }, 0,
         activated<kRv16Calibration>, true},
        {"RV16_DeactivateCalCfg", "", Reach::kAddressed,
         [](Desk& d) { return rv16().RV16_DeactivateCalCfg(d.h); }, 0, acquired<kRv16Calibration>},
        // The deactivation gives every chip whose calibration is active its settings back.
        {"RV16_DeactivateCalCfg", "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return rv16().RV16_DeactivateCalCfg(d.h); }, 0, othersActive<kRv16Calibration>},
        {"RV16_AnalyzeData", "", Reach::kNoChip, [](Desk& d) { return rv16().RV16_AnalyzeData(d.h); }, 0,
         acquiredTurning<kRv16Calibration>},
        {"RV16_Adjust", "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return rv16().RV16_Adjust(d.h, eRV16_WRITE_CHIP); }, 0, analysed<kRv16Calibration>},
        {"RV16_Adjust", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return rv16().RV16_Adjust(d.h, eRV16_WRITE_IMAGE); }, 0, analysed<kRv16Calibration>},
        {"RV16_GetCalCfg", "", Reach::kNoChip,
         [](Desk& d) {
             std::int32_t value = 0;
             return rv16().RV16_GetCalCfg(d.h, eRV16_CAL_FREQ_AGS, &value);
         }},
        {"RV16_SetCalCfg", "", Reach::kNoChip,
         [](Desk& d) { return rv16().RV16_SetCalCfg(d.h, eRV16_CAL_FREQ_AGS, 98); }},
        {"RV16_GetCalData", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::int32_t, 64> data{};
             std::uint32_t count = 64;
             return rv16().RV16_GetCalData(d.h, eRV16_CALDATA_RAW, &count, data.data());
         },
         0, acquired<kRv16Calibration>},
        {"RV16_SetCalData", "", Reach::kNoChip,
         [](Desk& d) {
             const std::array<std::int32_t, 64> data = referencePositions();
             return rv16().RV16_SetCalData(d.h, eRV16_CALDATA_REFERENCE, 64, data.data());
         }},
        {"RV16_GetCalParam", "", Reach::kNoChip,
         [](Desk& d) {
             std::int32_t value = 0;
             return rv16().RV16_GetCalParam(d.h, 2, &value);
         },
         0, analysed<kRv16Calibration>},
        // The host writes the image to the chip first.
        {"RV16_Zap", "", Reach::kAddressed, rv16Zap},
        {"RV16_ZapEx", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV16_ZAP_REGISTERS> pattern{};
             pattern[3] = 0x81;
             pattern[15] = 0x02;
             return rv16().RV16_ZapEx(d.h, pattern.data());
         }},
        {"RV16_ZapVerify", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV16_ZAP_REGISTERS> ram{}, otp{};
             return rv16().RV16_ZapVerify(d.h, eRV16_VERIFY_MODE_2, ram.data(), otp.data());
         }},
    },
};

const ReachLibrary kRv8Reach{
    test_flows::kFlowLibraries[1],
    "GainMeasurement",
    [](int h, unsigned) {
        return hostParams<rv_family::kRv8Calls>(h, {{eRV8_PARAM_2, 0}, {eRV8_PARAM_0, 2}});
    },
    nullptr,
    // The gain measurement forces parameters 2 and 0: registers 1 and 0.
    [](unsigned slave) {
        return chipRegisters(slave, {0, 1});
    },
    {0, 1},
    rv8_1sl::kRv8Calls,
    {
        {"RV8_Close", "", Reach::kLine,
         [](Desk& d) {
             d.closed = true;
             return d.handle->close();
         }},
        {"RV8_GetLastError", "", Reach::kNoChip,
         [](Desk& d) {
             std::int32_t code = 0, type = 0;
             char text[RV8_ERROR_TEXT_SIZE] = {};
             return rv8().RV8_GetLastError(d.h, &code, &type, text);
         }},
        {"RV8_SetInterface", "", Reach::kLine,
         [](Desk& d) { return rv8().RV8_SetInterface(d.h, eRV8_INTERFACE_RU4Z, ""); }},
        {"RV8_SetInterface", "AnotherAdapter", Reach::kLine,
         [](Desk& d) {
             addVo5z();
             return rv8().RV8_SetInterface(d.h, eRV8_INTERFACE_VO5Z, "");
         }},
        {"RV8_GetInterface", "", Reach::kNoChip,
         [](Desk& d) {
             RV8_InterfaceEnum i{};
             return rv8().RV8_GetInterface(d.h, &i);
         }},
        {"RV8_GetInterfaceInfo", "", Reach::kNoChip,
         [](Desk& d) {
             char text[RV8_INTERFACE_INFO_SIZE] = {};
             return rv8().RV8_GetInterfaceInfo(d.h, 0, text);
         }},
        {"RV8_Initialize", "", Reach::kNoChip, [](Desk& d) { return rv8().RV8_Initialize(d.h); }},
        {"RV8_SaveMasterConfig", "", Reach::kNoChip,
         [](Desk& d) { return rv8().RV8_SaveMasterConfig(d.h, d.file("master.txt").c_str()); }},
        {"RV8_SetConfig", "", Reach::kNoChip,
         [](Desk& d) { return rv8().RV8_SetConfig(d.h, eRV8_CHIPVERSION, 5); }},
        {"RV8_GetConfig", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv8().RV8_GetConfig(d.h, eRV8_SLAVECOUNT, &value);
         }},
        {"RV8_SetParam", "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return rv8().RV8_SetParam(d.h, eRV8_PARAM_26, 0x3C, eRV8_WRITE_CHIP); }},
        {"RV8_SetParam", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return rv8().RV8_SetParam(d.h, eRV8_PARAM_26, 0x3C, eRV8_WRITE_IMAGE); }},
        {"RV8_GetParam", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv8().RV8_GetParam(d.h, eRV8_PARAM_18, &value);
         }},
        {"RV8_GetZapParam", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv8().RV8_GetZapParam(d.h, eRV8_PARAM_18, &value);
         }},
        {"RV8_SetRegister", "Verified", Reach::kAddressed,
         [](Desk& d) { return rv8().RV8_SetRegister(d.h, 10, 0x3C, eRV8_WRITE_VERIFY); }},
        {"RV8_SetRegister", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return rv8().RV8_SetRegister(d.h, 10, 0x3C, eRV8_WRITE_IMAGE); }},
        {"RV8_GetRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv8().RV8_GetRegister(d.h, 10, &value);
         }},
        {"RV8_WriteRegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::uint32_t count = 2;
             return rv8().RV8_WriteRegister(d.h, 10, &count, kRegisterValues.data());
         }},
        {"RV8_ReadRegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{};
             std::uint32_t count = 4;
             return rv8().RV8_ReadRegister(d.h, kIdRegister, &count, values.data());
         }},
        // The parameter read counts the slaves of the line, probing slave after slave.
        {"RV8_ReadParams", "", Reach::kLine, [](Desk& d) { return rv8().RV8_ReadParams(d.h); }},
        {"RV8_WriteParams", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV8_WRITE_PARAMS_FLAGS> flags{};
             return rv8().RV8_WriteParams(d.h, 1, flags.data());
         }},
        {"RV8_ReadStatusParams", "", Reach::kAddressed,
         [](Desk& d) { return rv8().RV8_ReadStatusParams(d.h); }},
        {"RV8_ReadZapParams", "", Reach::kAddressed, [](Desk& d) { return rv8().RV8_ReadZapParams(d.h); }},
        {"RV8_ReadGainRegister", "", Reach::kAddressed,
         [](Desk& d) { return rv8().RV8_ReadGainRegister(d.h); }},
        {"RV8_ReadDevId", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV8_DEVICE_ID_WORDS> id{};
             return rv8().RV8_ReadDevId(d.h, id.data());
         }},
        {"RV8_GetCorrectedRegisters", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint32_t, RV8_REGISTER_COUNT> flags{};
             return rv8().RV8_GetCorrectedRegisters(d.h, flags.data());
         }},
        {"RV8_SaveRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t count = 4;
             return rv8().RV8_SaveRegister(d.h, d.file("registers.txt").c_str(), 10, &count,
                                           kRegisterValues.data());
         }},
        {"RV8_LoadRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{};
             std::uint32_t count = 4;
             return rv8().RV8_LoadRegister(d.h, d.file("registers.txt").c_str(), 10, &count, values.data());
         },
         0,
         [](Desk& d) {
             std::uint32_t count = 4;
             return rv8().RV8_SaveRegister(d.h, d.file("registers.txt").c_str(), 10, &count,
                                           kRegisterValues.data());
         }},
        {"RV8_SaveParams", "", Reach::kNoChip,
         [](Desk& d) { return rv8().RV8_SaveParams(d.h, d.file("params.txt").c_str()); }},
        {"RV8_LoadParams", "", Reach::kNoChip,
         [](Desk& d) { return rv8().RV8_LoadParams(d.h, d.file("params.txt").c_str()); }, 0,
         [](Desk& d) { return rv8().RV8_SaveParams(d.h, d.file("params.txt").c_str()); }},
        {"RV8_ReadSens", "", Reach::kAddressed, [](Desk& d) { return rv_family::kRv8Calls.readSens(d.h); }, 0,
         nullptr, true},
        {"RV8_PresetPos", "", Reach::kAddressed, [](Desk& d) { return rv8().RV8_PresetPos(d.h, 100); }},
        {"RV8_AdjustGain", "", Reach::kAddressed, [](Desk& d) { return rv8().RV8_AdjustGain(d.h); }},
        {"RV8_DetermineOptimalGainRange", "", Reach::kAddressed,
         [](Desk& d) {
             std::uint32_t range = 0;
             return rv8().RV8_DetermineOptimalGainRange(d.h, &range);
         }},
        // The activation counts the slaves of the line, as the parameter read does.
        {"RV8_ActivateCalCfg", "", Reach::kLine, [](Desk& d) { return rv8().RV8_ActivateCalCfg(d.h); }},
        {"RV8_Acquire", "", Reach::kAddressed, [](Desk& d) { return rv8().RV8_Acquire(d.h, 64); }, 0,
         activated<kRv8Calibration>, true},
        {"RV8_DeactivateCalCfg", "", Reach::kAddressed,
         [](Desk& d) { return rv8().RV8_DeactivateCalCfg(d.h); }, 0, acquired<kRv8Calibration>},
        {"RV8_DeactivateCalCfg", "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return rv8().RV8_DeactivateCalCfg(d.h); }, 0, othersActive<kRv8Calibration>},
        {"RV8_AnalyzeData", "", Reach::kNoChip, [](Desk& d) { return rv8().RV8_AnalyzeData(d.h); }, 0,
         acquiredTurning<kRv8Calibration>},
        {"RV8_Adjust", "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return rv8().RV8_Adjust(d.h, eRV8_WRITE_CHIP); }, 0, analysed<kRv8Calibration>},
        {"RV8_Adjust", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return rv8().RV8_Adjust(d.h, eRV8_WRITE_IMAGE); }, 0, analysed<kRv8Calibration>},
        // The calibration's activation counts the slaves of the line.
        {"RV8_FullCalibration", "", Reach::kLine,
         [](Desk& d) { return rv8().RV8_FullCalibration(d.h, 4000); }, 0, turning<kRv8Calibration>},
        {"RV8_FullCalibration", "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return rv8().RV8_FullCalibration(d.h, 4000); }, 0,
         othersActiveTurning<kRv8Calibration>},
        {"RV8_FullAcquisition", "", Reach::kLine,
         [](Desk& d) { return rv8().RV8_FullAcquisition(d.h, 4000); }, 0, turning<kRv8Calibration>},
        {"RV8_FullAcquisition", "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return rv8().RV8_FullAcquisition(d.h, 4000); }, 0,
         othersActiveTurning<kRv8Calibration>},
        {"RV8_GetCalData", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::int32_t, 64> data{};
             std::uint32_t count = 64;
             return rv8().RV8_GetCalData(d.h, eRV8_CALDATA_RAW, &count, data.data());
         },
         0, acquired<kRv8Calibration>},
        {"RV8_SetCalData", "", Reach::kNoChip,
         [](Desk& d) {
             const std::array<std::int32_t, 64> data = referencePositions();
             return rv8().RV8_SetCalData(d.h, eRV8_CALDATA_REFERENCE, 64, data.data());
         }},
        {"RV8_GetCalParam", "", Reach::kNoChip,
         [](Desk& d) {
             std::int32_t value = 0;
             return rv8().RV8_GetCalParam(d.h, eRV8_CALRESULT_GCC, &value);
         },
         0, analysed<kRv8Calibration>},
        {"RV8_GetCalCfg", "", Reach::kNoChip,
         [](Desk& d) {
             std::int32_t value = 0;
             return rv8().RV8_GetCalCfg(d.h, eRV8_CAL_FREQ_AGS, &value);
         }},
        {"RV8_SetCalCfg", "", Reach::kNoChip,
         [](Desk& d) { return rv8().RV8_SetCalCfg(d.h, eRV8_CAL_FREQ_AGS, 98); }},
        {"RV8_Zap", "", Reach::kAddressed, rv8Zap},
        {"RV8_ZapEx", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV8_ZAP_REGISTERS> pattern{};
             pattern[3] = 0x81;
             pattern[15] = 0x02;
             return rv8().RV8_ZapEx(d.h, pattern.data());
         }},
        {"RV8_ZapVerify", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV8_ZAP_REGISTERS> toZap{}, against{};
             return rv8().RV8_ZapVerify(d.h, eRV8_VERIFY_MODE_2, toZap.data(), against.data());
         }},
        {"RV8_GetNumberOfZapCycles", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t count = 0;
             return rv8().RV8_GetNumberOfZapCycles(d.h, &count);
         },
         0, rv8Zap},
    },
};

const ReachLibrary kRvReach{
    test_flows::kFlowLibraries[2],
    "Preset",
    [](int h, unsigned) {
        return hostParams<rv_family::kRvCalls>(h, {{eRV_PARAM_19, 1}, {eRV_PARAM_16, 200}});
    },
    nullptr,
    // The preset forces direction and resolution: registers 8 and 6.
    [](unsigned slave) {
        return chipRegisters(slave, {6, 8});
    },
    {6, 8},
    rv_1sl::kRvCalls,
    {
        {"RV_Close", "", Reach::kLine,
         [](Desk& d) {
             d.closed = true;
             return d.handle->close();
         }},
        {"RV_SetInterface", "", Reach::kLine,
         [](Desk& d) { return rv().RV_SetInterface(d.h, eRV_INTERFACE_RU4Z, ""); }},
        {"RV_SetInterface", "AnotherAdapter", Reach::kLine,
         [](Desk& d) {
             addVo5z();
             return rv().RV_SetInterface(d.h, eRV_INTERFACE_VO5Z, "");
         }},
        {"RV_GetInterface", "", Reach::kNoChip,
         [](Desk& d) {
             RV_InterfaceEnum i{};
             return rv().RV_GetInterface(d.h, &i);
         }},
        // The re-initialisation counts the slaves of the line.
        {"RV_Initialize", "", Reach::kLine, [](Desk& d) { return rv().RV_Initialize(d.h); }},
        {"RV_SetConfig", "", Reach::kNoChip,
         [](Desk& d) { return rv().RV_SetConfig(d.h, eRV_CHIPVERSION, 5); }},
        {"RV_GetConfig", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv().RV_GetConfig(d.h, eRV_SLAVECOUNT, &value);
         }},
        {"RV_SetParam", "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return rv().RV_SetParam(d.h, eRV_PARAM_27, 0x3C, eRV_WRITE_CHIP); }},
        {"RV_SetParam", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return rv().RV_SetParam(d.h, eRV_PARAM_27, 0x3C, eRV_WRITE_IMAGE); }},
        {"RV_GetParam", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv().RV_GetParam(d.h, eRV_PARAM_16, &value);
         }},
        {"RV_WriteRegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::uint32_t count = 2;
             return rv().RV_WriteRegister(d.h, 12, &count, kRegisterValues.data());
         }},
        {"RV_ReadRegister", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{};
             std::uint32_t count = 4;
             return rv().RV_ReadRegister(d.h, kIdRegister, &count, values.data());
         }},
        {"RV_SaveRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t count = 4;
             return rv().RV_SaveRegister(d.h, d.file("registers.txt").c_str(), 12, &count,
                                         kRegisterValues.data());
         }},
        {"RV_LoadRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint32_t, 4> values{};
             std::uint32_t count = 4;
             return rv().RV_LoadRegister(d.h, d.file("registers.txt").c_str(), 12, &count, values.data());
         },
         0,
         [](Desk& d) {
             std::uint32_t count = 4;
             return rv().RV_SaveRegister(d.h, d.file("registers.txt").c_str(), 12, &count,
                                         kRegisterValues.data());
         }},
        // The parameter read counts the slaves of the line first.
        {"RV_ReadParams", "", Reach::kLine, [](Desk& d) { return rv().RV_ReadParams(d.h); }},
        {"RV_GetCorrectedRegisters", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::uint32_t, RV_CORRECTED_FLAGS> flags{};
             return rv().RV_GetCorrectedRegisters(d.h, flags.data());
         }},
        {"RV_WriteParams", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV_WRITE_PARAMS_FLAGS> flags{};
             return rv().RV_WriteParams(d.h, 1, flags.data());
         }},
        {"RV_ReadStatusParams", "", Reach::kAddressed, [](Desk& d) { return rv().RV_ReadStatusParams(d.h); }},
        // The read of the OTP copy restarts the link and counts the slaves of the line first.
        {"RV_ReadZapParams", "", Reach::kLine, [](Desk& d) { return rv().RV_ReadZapParams(d.h); }},
        {"RV_ReadGainRegister", "", Reach::kAddressed, [](Desk& d) { return rv().RV_ReadGainRegister(d.h); }},
        {"RV_GetZapParam", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv().RV_GetZapParam(d.h, eRV_PARAM_16, &value);
         }},
        // The calibration's activation counts the slaves of the line.
        {"RV_FullCalibration", "", Reach::kLine, [](Desk& d) { return rv().RV_FullCalibration(d.h, 4000); },
         0, turning<kRvCalibration>},
        {"RV_FullCalibration", "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return rv().RV_FullCalibration(d.h, 4000); }, 0, othersActiveTurning<kRvCalibration>},
        {"RV_FullAcquisition", "", Reach::kLine, [](Desk& d) { return rv().RV_FullAcquisition(d.h, 4000); },
         0, turning<kRvCalibration>},
        {"RV_FullAcquisition", "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return rv().RV_FullAcquisition(d.h, 4000); }, 0, othersActiveTurning<kRvCalibration>},
        {"RV_ZapVerify", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV_ZAP_WORDS> toZap{}, conflicts{};
             return rv().RV_ZapVerify(d.h, 1, toZap.data(), conflicts.data());
         }},
        {"RV_ZapEx", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV_ZAP_WORDS> pattern{};
             pattern[3] = 0x81;
             pattern[14] = 0x02;
             return rv().RV_ZapEx(d.h, pattern.data());
         }},
        {"RV_SetRegister", "Verified", Reach::kAddressed,
         [](Desk& d) { return rv().RV_SetRegister(d.h, 12, 0x3C, eRV_WRITE_VERIFY); }},
        {"RV_SetRegister", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return rv().RV_SetRegister(d.h, 12, 0x3C, eRV_WRITE_IMAGE); }},
        {"RV_GetRegister", "", Reach::kNoChip,
         [](Desk& d) {
             std::uint32_t value = 0;
             return rv().RV_GetRegister(d.h, 12, &value);
         }},
        {"RV_SaveParams", "", Reach::kNoChip,
         [](Desk& d) { return rv().RV_SaveParams(d.h, d.file("params.txt").c_str()); }},
        {"RV_LoadParams", "", Reach::kNoChip,
         [](Desk& d) { return rv().RV_LoadParams(d.h, d.file("params.txt").c_str()); }, 0,
         [](Desk& d) { return rv().RV_SaveParams(d.h, d.file("params.txt").c_str()); }},
        {"RV_ReadSens", "", Reach::kAddressed, [](Desk& d) { return rv_family::kRvCalls.readSens(d.h); }, 0,
         nullptr, true},
        {"RV_GetInterfaceInfo", "", Reach::kNoChip,
         [](Desk& d) {
             char text[RV_INTERFACE_INFO_SIZE] = {};
             return rv().RV_GetInterfaceInfo(d.h, 0, text);
         }},
        {"RV_SaveMasterConfig", "", Reach::kNoChip,
         [](Desk& d) { return rv().RV_SaveMasterConfig(d.h, d.file("master.txt").c_str()); }},
        {"RV_AdjustGain", "", Reach::kAddressed, [](Desk& d) { return rv().RV_AdjustGain(d.h); }},
        // The activation counts the slaves of the line, as the parameter read does.
        {"RV_ActivateCalCfg", "", Reach::kLine, [](Desk& d) { return rv().RV_ActivateCalCfg(d.h); }},
        {"RV_Acquire", "", Reach::kAddressed, [](Desk& d) { return rv().RV_Acquire(d.h, 64); }, 0,
         activated<kRvCalibration>, true},
        {"RV_DeactivateCalCfg", "", Reach::kAddressed, [](Desk& d) { return rv().RV_DeactivateCalCfg(d.h); },
         0, acquired<kRvCalibration>},
        {"RV_DeactivateCalCfg", "OtherChipsActive", Reach::kLine,
         [](Desk& d) { return rv().RV_DeactivateCalCfg(d.h); }, 0, othersActive<kRvCalibration>},
        {"RV_AnalyzeData", "", Reach::kNoChip, [](Desk& d) { return rv().RV_AnalyzeData(d.h); }, 0,
         acquiredTurning<kRvCalibration>},
        {"RV_Adjust", "ToTheChip", Reach::kAddressed,
         [](Desk& d) { return rv().RV_Adjust(d.h, eRV_WRITE_CHIP); }, 0, analysed<kRvCalibration>},
        {"RV_Adjust", "ImageOnly", Reach::kNoChip,
         [](Desk& d) { return rv().RV_Adjust(d.h, eRV_WRITE_IMAGE); }, 0, analysed<kRvCalibration>},
        {"RV_GetCalData", "", Reach::kNoChip,
         [](Desk& d) {
             std::array<std::int32_t, 64> data{};
             std::uint32_t count = 64;
             return rv().RV_GetCalData(d.h, eRV_CALDATA_RAW, &count, data.data());
         },
         0, acquired<kRvCalibration>},
        {"RV_GetCalParam", "", Reach::kNoChip,
         [](Desk& d) {
             std::int32_t value = 0;
             return rv().RV_GetCalParam(d.h, 2, &value);
         },
         0, analysed<kRvCalibration>},
        {"RV_SetCalData", "", Reach::kNoChip,
         [](Desk& d) {
             const std::array<std::int32_t, 64> data = referencePositions();
             return rv().RV_SetCalData(d.h, eRV_CALDATA_REFERENCE, 64, data.data());
         }},
        {"RV_GetCalCfg", "", Reach::kNoChip,
         [](Desk& d) {
             std::int32_t value = 0;
             return rv().RV_GetCalCfg(d.h, eRV_CAL_FREQ_AGS, &value);
         }},
        {"RV_SetCalCfg", "", Reach::kNoChip,
         [](Desk& d) { return rv().RV_SetCalCfg(d.h, eRV_CAL_FREQ_AGS, 98); }},
        {"RV_ReadDevId", "", Reach::kAddressed,
         [](Desk& d) {
             std::array<std::uint32_t, RV_DEVICE_ID_WORDS> id{};
             return rv().RV_ReadDevId(d.h, id.data());
         }},
        {"RV_PresetPos", "", Reach::kAddressed, [](Desk& d) { return rv().RV_PresetPos(d.h, 100); }},
        {"RV_SaveLibraryConfig", "", Reach::kNoChip,
         [](Desk& d) { return rv().RV_SaveLibraryConfig(d.h, d.file("library.txt").c_str()); }},
        {"RV_LoadLibraryConfig", "", Reach::kNoChip,
         [](Desk& d) { return rv().RV_LoadLibraryConfig(d.h, d.file("library.txt").c_str()); }, 0,
         [](Desk& d) { return rv().RV_SaveLibraryConfig(d.h, d.file("library.txt").c_str()); }},
        {"RV_GetLastError", "", Reach::kNoChip,
         [](Desk& d) {
             RV_ErrorEnum code{};
             RV_ErrorTypeEnum type{};
             char text[RV_ERROR_TEXT_SIZE] = {};
             return rv().RV_GetLastError(d.h, &code, &type, text);
         }},
    },
};

}  // namespace test_reach
