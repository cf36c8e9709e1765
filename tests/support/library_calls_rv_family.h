// What the descriptions of the RV16, RV8 and RV libraries (library_calls.h) share: their exports
// and enumerations are named alike but for the prefix, so one binding serves the three, and each
// library gives in one place (library_calls_rv16.h, _rv8.h, _rv.h) what differs.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "support/library_calls.h"
#include "support/loaded_library.h"
#include "support/sim_adapters.h"

/// The description of an RV-family library, `test_support::k<Name>Calls`, loaded from
/// `<P>_LIBRARY` through its export table `<Name>Api` (`member(name)` declaring the member of it that
/// holds the export <P>_<name>), with its simulated chip `sim_<sim>_...`:
///   countExport          its export that counts the slaves of the line (its suffix)
///   slaveId, slaveCount, its configuration ids of the addressed slave, the slave count, the
///   frameRate, clock,    frame-rate and clock codes, and the calibration's clock code
///   calClock
///   offset               the BISS_ layer's interface numbers less its own
///   zapWords, zapResults the words of an OTP pattern and of the results of the OTP programming
///                        of the image (0: the library programs patterns alone)
///   ssiParam             the parameter of SSI output
///   speedResult          the analysis's result that gives the speed
///   paramsReadNotice     a parameter read's code that still counts as read (0: none)
///   zi3vVersion          the version of the QZ3 its stands want on a ZI3V (0: as it comes)
/// Its exports named alike in the three are bound by rvFamilyCalls; the gain measurement, the OTP
/// programming of the image, the ports and the library configuration files where it has them.
#define RV_FAMILY_LIBRARY(Name, P, member, sim, countExport, slaveId, slaveCount, frameRate, clock,         \
                          calClock, offset, zapWords, zapResults, ssiParam, speedResult, paramsReadNotice,  \
                          zi3vVersion)                                                                      \
    namespace test_support::library_calls {                                                                 \
    struct Name##Exports {                                                                                  \
        LIBRARY_LOADED(Name, P)                                                                             \
        static int attach(unsigned slave) { return sim_##sim##_attach(slave); }                             \
        static int setMagnet(unsigned slave, double countsPerFrame, double angle) {                         \
            return sim_##sim##_set_magnet(slave, countsPerFrame, angle);                                    \
        }                                                                                                   \
        static int setSsiOutput(unsigned slave, int ssi) { return sim_##sim##_set_ssi_output(slave, ssi); } \
        RV_FAMILY_EXPORTS(P, member)                                                                        \
        static constexpr auto countLine = &Api::P##_##countExport;                                          \
        static constexpr const char* countLineName = #countExport;                                          \
        OPTIONAL_EXPORT(gainRange, P##_DetermineOptimalGainRange)                                           \
        OPTIONAL_EXPORT(zap, P##_Zap)                                                                       \
        OPTIONAL_EXPORT(writePorts, P##_WritePorts)                                                         \
        OPTIONAL_EXPORT(readPorts, P##_ReadPorts)                                                           \
        OPTIONAL_EXPORT(saveLibraryConfig, P##_SaveLibraryConfig)                                           \
        OPTIONAL_EXPORT(loadLibraryConfig, P##_LoadLibraryConfig)                                           \
        static constexpr std::size_t zapResultCount = zapResults;                                           \
        static constexpr std::uint32_t slaveConfig = slaveId;                                               \
        static constexpr std::uint32_t slaveCountConfig = slaveCount;                                       \
        static constexpr std::uint32_t frameRateConfig = frameRate;                                         \
        static constexpr std::uint32_t clockConfig = clock;                                                 \
        static constexpr std::uint32_t calClockConfig = calClock;                                           \
        static constexpr unsigned interfaceOffset = offset;                                                 \
        static constexpr std::size_t zapWordCount = zapWords;                                               \
        static constexpr std::uint32_t ssi = ssiParam;                                                      \
        static constexpr std::uint32_t speed = speedResult;                                                 \
        static constexpr int notice = paramsReadNotice;                                                     \
        static constexpr unsigned zi3v = zi3vVersion;                                                       \
    };                                                                                                      \
    }                                                                                                       \
    LIBRARY_CALLS_OF(Name, rvFamilyCalls)

/// The exports named alike in RV16, RV8 and RV but for their prefix and not in every library, by
/// the rest of their names.
#define RV_FAMILY_EXPORT_NAMES(X) \
    X(GetZapParam)                \
    X(ReadSens)                   \
    X(PresetPos)                  \
    X(SaveMasterConfig)           \
    X(ReadStatusParams)           \
    X(ReadZapParams)              \
    X(ReadGainRegister)           \
    X(ReadDevId)                  \
    X(AdjustGain)                 \
    X(ZapVerify)                  \
    X(ZapEx)                      \
    X(SetCalCfg)                  \
    X(GetCalCfg)                  \
    X(ActivateCalCfg)             \
    X(Acquire)                    \
    X(DeactivateCalCfg)           \
    X(SetCalData)                 \
    X(GetCalData)                 \
    X(AnalyzeData)                \
    X(GetCalParam)                \
    X(Adjust)                     \
    X(FullCalibration)            \
    X(FullAcquisition)

/// The members of an RV-family library's `Exports` named alike in RV16, RV8 and RV but for their
/// prefix `P`: each export (`member(name)` declares it), and the enumerations and sizes of its
/// header.
#define RV_FAMILY_EXPORTS(P, member)                                            \
    LIBRARY_EXPORTS(P, member)                                                  \
    RV_FAMILY_EXPORT_NAMES(member)                                              \
    using Interface = P##_InterfaceEnum;                                        \
    using ParamId = P##_ParamEnum;                                              \
    using Mode = P##_WriteVerifyEnum;                                           \
    using CalId = P##_CalCfgEnum;                                               \
    using CalData = P##_CalDataEnum;                                            \
    static constexpr auto noInterface = e##P##_INTERFACE_NONE;                  \
    static constexpr std::size_t writeParamsFlags = P##_WRITE_PARAMS_FLAGS;     \
    static constexpr std::size_t deviceIdWords = P##_DEVICE_ID_WORDS;           \
    static constexpr std::uint32_t calFrameRate = e##P##_CAL_FREQ_AGS;          \
    static constexpr std::uint32_t rawCalData = e##P##_CALDATA_RAW;             \
    static constexpr std::uint32_t referenceCalData = e##P##_CALDATA_REFERENCE; \
    static constexpr std::uint32_t imageRegisters = 128;                        \
    static constexpr std::size_t correctedFlags = imageRegisters;

namespace test_support::library_calls {

/// The slave positions of a BiSS line, as RV16's position read gives one entry each.
inline constexpr std::size_t kLineSlaves = 8;

/// A ZapVerify export in read setting `mode`, whatever the type of its mode: its two arrays into
/// `first` and `second`.
template <class Result, class Handle, class Mode>
int zapVerifyOf(Result (*zapVerify)(Handle, Mode, std::uint32_t*, std::uint32_t*), int h, std::uint32_t mode,
                std::uint32_t* first, std::uint32_t* second) {
    return zapVerify(h, static_cast<Mode>(mode), first, second);
}

/// A ReadSens export into `outputs` (LibraryCalls::readPosition): RV8's and RV's, the addressed
/// chip's position and status; RV16's, every slave's position, error and warning bits (the last on
/// the line first), then the status, the ports and the gain.
template <class Result, class Handle>
int readSensOf(Result (*readSens)(Handle, std::uint32_t*, std::uint32_t*), int h, std::uint32_t* outputs) {
    return readSens(h, outputs, outputs + 1);
}
template <class Result, class Handle>
int readSensOf(Result (*readSens)(Handle, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*,
                                  std::uint32_t*, std::uint32_t*),
               int h, std::uint32_t* outputs) {
    constexpr std::size_t n = kLineSlaves;
    return readSens(h, outputs, outputs + n, outputs + 2 * n, outputs + 3 * n, outputs + 3 * n + 1,
                    outputs + 3 * n + 2);
}
template <class Result, class Handle>
constexpr std::size_t positionOutputsOf(Result (*)(Handle, std::uint32_t*, std::uint32_t*)) {
    return 2;
}
template <class Result, class Handle>
constexpr std::size_t positionOutputsOf(Result (*)(Handle, std::uint32_t*, std::uint32_t*, std::uint32_t*,
                                                   std::uint32_t*, std::uint32_t*, std::uint32_t*)) {
    return 3 * kLineSlaves + 3;
}

/// The calls of an RV-family library as its `Exports` `E` (RV_FAMILY_LIBRARY) describes it.
template <class E>
constexpr LibraryCalls rvFamilyCalls() {
    LibraryCalls c = boundCalls<E>();
    c.setMagnet = E::setMagnet;
    c.setSsiOutput = E::setSsiOutput;
    if constexpr (E::zi3v != 0) {
        c.prepareAdapter = [](const SimAdapter& adapter) {
            if (adapter.interfaceNumber == kZi3vInterface) {
                adapter.setIdentity(E::zi3v, 0x00);
            }
        };
    }
    c.drives = [](const SimAdapter&) { return true; };
    c.select = [](int h, const SimAdapter& adapter) {
        return call<E, E::SetInterface>(
            h, static_cast<typename E::Interface>(adapter.interfaceNumber - E::interfaceOffset), "");
    };
    c.deselect = [](int h) { return call<E, E::SetInterface>(h, E::noInterface, ""); };
    c.setInterface = [](int h, int id, const char* serial) {
        return call<E, E::SetInterface>(h, static_cast<typename E::Interface>(id), serial);
    };
    c.getInterface = [](int h, int* id) {
        auto current = static_cast<typename E::Interface>(*id);
        const int r = call<E, E::GetInterface>(h, &current);
        *id = static_cast<int>(current);
        return r;
    };
    c.selected = [](int h) {
        auto current = E::noInterface;
        EXPECT_EQ((call<E, E::GetInterface>(h, &current)), 0);
        return current == E::noInterface ? 0u : static_cast<unsigned>(current) + E::interfaceOffset;
    };
    c.readRegisters = [](int h, std::uint32_t first, std::uint32_t* count, std::uint32_t* values) {
        return call<E, E::ReadRegister>(h, first, count, values);
    };
    c.writeRegisters = [](int h, std::uint32_t first, std::uint32_t* count, const std::uint32_t* values) {
        return call<E, E::WriteRegister>(h, first, count, values);
    };
    c.saveRegisters = [](int h, const char* file, std::uint32_t first, std::uint32_t count,
                         const std::uint32_t* values) {
        return call<E, E::SaveRegister>(h, file, first, &count, values);
    };
    c.loadRegisters = [](int h, const char* file, std::uint32_t first, std::uint32_t* count,
                         std::uint32_t* values) {
        return call<E, E::LoadRegister>(h, file, first, count, values);
    };
    c.imageRegisters = E::imageRegisters;
    c.countLine = [](int h, std::uint32_t*) { return call<E, E::countLine>(h); };
    c.countLineName = E::countLineName;
    c.setParam = [](int h, std::uint32_t id, std::uint64_t value, WriteMode mode) {
        return call<E, E::SetParam>(h, static_cast<typename E::ParamId>(id),
                                    static_cast<std::uint32_t>(value), static_cast<typename E::Mode>(mode));
    };
    c.getParam = [](int h, std::uint32_t id, std::uint64_t* value) {
        auto word = static_cast<std::uint32_t>(*value);
        const int r = call<E, E::GetParam>(h, static_cast<typename E::ParamId>(id), &word);
        *value = word;
        return r;
    };
    c.getZapParam = [](int h, std::uint32_t id, std::uint32_t* value) {
        return call<E, E::GetZapParam>(h, static_cast<typename E::ParamId>(id), value);
    };
    c.paramsReadNotice = E::notice;
    c.writeParams = [](int h, std::uint32_t verify) {
        std::array<std::uint32_t, E::writeParamsFlags> flags{};
        return call<E, E::WriteParams>(h, verify, flags.data());
    };
    c.saveParams = [](int h, const char* file) { return call<E, E::SaveParams>(h, file); };
    c.loadParams = [](int h, const char* file) { return call<E, E::LoadParams>(h, file); };
    c.ssiParam = E::ssi;
    c.readPosition = [](int h, std::uint32_t* outputs) {
        return readSensOf(E::api().*E::ReadSens, h, outputs);
    };
    using ReadSens = std::remove_cvref_t<decltype(std::declval<typename E::Api&>().*E::ReadSens)>;
    c.positionOutputs = positionOutputsOf(ReadSens{});
    c.readPositionName = "ReadSens";
    c.presetPos = [](int h, std::uint32_t position) { return call<E, E::PresetPos>(h, position); };
    c.saveMasterConfig = [](int h, const char* file) { return call<E, E::SaveMasterConfig>(h, file); };
    c.readStatus = [](int h) { return call<E, E::ReadStatusParams>(h); };
    c.readZapParams = [](int h) { return call<E, E::ReadZapParams>(h); };
    c.readGain = [](int h) { return call<E, E::ReadGainRegister>(h); };
    c.readDevId = [](int h, std::uint32_t* id) { return call<E, E::ReadDevId>(h, id); };
    c.deviceIdWords = E::deviceIdWords;
    c.adjustGain = [](int h) { return call<E, E::AdjustGain>(h); };
    if constexpr (E::gainRange() != nullptr) {
        c.optimalGainRange = [](int h, std::uint32_t* range) { return call<E, E::gainRange()>(h, range); };
    }
    c.zapVerify = [](int h, std::uint32_t mode) {
        std::array<std::uint32_t, E::zapWordCount> first{}, second{};
        return zapVerifyOf(E::api().*E::ZapVerify, h, mode, first.data(), second.data());
    };
    c.zapBits = [](int h, const std::uint32_t* pattern) { return call<E, E::ZapEx>(h, pattern); };
    c.otpWords = E::zapWordCount;
    if constexpr (E::zap() != nullptr) {
        c.zapImage = [](int h) {
            std::array<std::uint32_t, E::zapResultCount> results{};
            return call<E, E::zap()>(h, results.data());
        };
    }
    if constexpr (E::writePorts() != nullptr) {
        c.writePorts = [](int h) { return call<E, E::writePorts()>(h); };
        c.readPorts = [](int h) { return call<E, E::readPorts()>(h); };
    }
    if constexpr (E::saveLibraryConfig() != nullptr) {
        c.saveLibraryConfig = [](int h, const char* file) {
            return call<E, E::saveLibraryConfig()>(h, file);
        };
        c.loadLibraryConfig = [](int h, const char* file) {
            return call<E, E::loadLibraryConfig()>(h, file);
        };
    }
    c.setCalCfg = [](int h, std::uint32_t id, std::int32_t value) {
        return call<E, E::SetCalCfg>(h, static_cast<typename E::CalId>(id), value);
    };
    c.getCalCfg = [](int h, std::uint32_t id, std::int32_t* value) {
        return call<E, E::GetCalCfg>(h, static_cast<typename E::CalId>(id), value);
    };
    c.calFrameRateConfig = E::calFrameRate;
    c.calClockConfig = E::calClockConfig;
    c.activate = [](int h) { return call<E, E::ActivateCalCfg>(h); };
    c.acquire = [](int h, std::uint32_t samples) { return call<E, E::Acquire>(h, samples); };
    c.deactivate = [](int h) { return call<E, E::DeactivateCalCfg>(h); };
    c.setCalData = [](int h, std::uint32_t kind, std::uint32_t count, const std::int32_t* data) {
        return call<E, E::SetCalData>(h, static_cast<typename E::CalData>(kind), count, data);
    };
    c.getCalData = [](int h, std::uint32_t kind, std::uint32_t* count, std::int32_t* data) {
        return call<E, E::GetCalData>(h, static_cast<typename E::CalData>(kind), count, data);
    };
    c.rawCalData = E::rawCalData;
    c.referenceCalData = E::referenceCalData;
    c.analyze = [](int h) { return call<E, E::AnalyzeData>(h); };
    c.getCalParam = [](int h, std::uint32_t selector, std::int32_t* value) {
        return call<E, E::GetCalParam>(h, selector, value);
    };
    c.speedResult = E::speed;
    c.adjust = [](int h, WriteMode mode) {
        return call<E, E::Adjust>(h, static_cast<typename E::Mode>(mode));
    };
    c.fullCalibration = [](int h, std::uint32_t samples) { return call<E, E::FullCalibration>(h, samples); };
    c.fullAcquisition = [](int h, std::uint32_t samples) { return call<E, E::FullAcquisition>(h, samples); };
    return c;
}

}  // namespace test_support::library_calls
