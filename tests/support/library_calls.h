// One description of each chip library for the tests that run over several of them: the exports
// those tests call, each bound once on the library's export table with the library's own argument
// types and enumerations behind a shape alike in all six, the library's simulated chip, and what
// the tests need to know of its configuration values and parameters. Each library gives its own in
// one place (library_calls_rv16.h, _rv8.h, _rv.h, _gx29.h, _gx39.h, _nl.h, the RV and GX families'
// shared parts in library_calls_rv_family.h and library_calls_gx_family.h), loaded as a host loads
// it from the path its program names (<CHIP>_LIBRARY). A table over them keeps only its own: its
// rows, its expectations, the calls only it makes. A call a library has no export for is null.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "support/sim_adapters.h"

struct NL_Mt;

namespace test_support {

/// How a write goes, numbered alike in the write modes of all six libraries: into the image alone,
/// into the image and the addressed chip, and read back from the chip too.
enum WriteMode : std::uint32_t { kImageOnly = 0, kToTheChip = 1, kReadBack = 2 };

/// The link codes a host sets as configuration values: the frame rate of the position reads and the
/// master clock. The same pair of the RV family's calibration settings: the codes the acquisition
/// runs at.
enum LinkCode : unsigned { kFrameRate = 0, kClock = 1 };

/// What `LibraryCalls::selected` gives for the adapter a library has of its own, beside the BiSS
/// adapters: the GX HID adapter, NL's direct SPI cable.
inline constexpr unsigned kOwnAdapter = 0x100;

/// A configuration value a library does not have.
inline constexpr std::uint32_t kNoConfig = 0xFFFFFFFFu;

/// The most outputs a position read writes: RV16's three arrays of a line and its three words.
inline constexpr std::size_t kMostPositionOutputs = 64;

/// One chip library as the tests over several libraries call it.
struct LibraryCalls {
    /// The library's prefix: "RV16", "RV8", "RV", "GX29", "GX39", "NL".
    const char* name = "";

    // ---- Its simulated chip ---------------------------------------------------------------------

    /// Attaches a fresh chip of the library at `slave` of the BiSS bus: the simulator's result (GX:
    /// the simulator's number of the chip, negative where none).
    int (*attachChip)(unsigned slave) = nullptr;
    /// GX: attaches a chip behind channel `channel` of the simulated HID adapter `adapter`.
    int (*attachHidChip)(int adapter, int channel) = nullptr;
    /// What the library's stands set on a simulated adapter before a handle selects it (the RV
    /// library's: a QZ3 of version 0x84 on the ZI3V); null: nothing.
    void (*prepareAdapter)(const SimAdapter& adapter) = nullptr;
    /// RV family: the magnet of the chip at `slave`, at `angle` and turning by `countsPerFrame`
    /// each BiSS frame (both in 1/4096 revolution).
    int (*setMagnet)(unsigned slave, double countsPerFrame, double angle) = nullptr;
    /// RV family: switches the output of the chip at `slave` between BiSS and SSI (1) at once.
    int (*setSsiOutput)(unsigned slave, int ssi) = nullptr;

    // ---- The handle and its adapter -------------------------------------------------------------

    int (*open)(int* h) = nullptr;
    int (*close)(int h) = nullptr;
    /// The handle's last failure: its code and kind (either may be null) and its text, into a
    /// buffer of `errorTextSize`.
    int (*getLastError)(int h, int* code, int* type, char* text) = nullptr;
    std::size_t errorTextSize = 0;
    /// The adapter's texts by kind (0 its serial number, 1 its driver version, GX: 2 the HID
    /// adapter's version), into a buffer of `interfaceInfoSize`.
    int (*getInterfaceInfo)(int h, int kind, char* text) = nullptr;
    std::size_t interfaceInfoSize = 0;

    /// Whether the library drives a simulated BiSS adapter (GX39 has none for the ZI3V).
    bool (*drives)(const SimAdapter& adapter) = nullptr;
    /// Selects a simulated BiSS adapter.
    int (*select)(int h, const SimAdapter& adapter) = nullptr;
    /// Selects the adapter the library has of its own: the GX HID adapter (GX29 in mode 1), NL's SPI
    /// cable.
    int (*selectOwn)(int h) = nullptr;
    /// Gives the adapter up: no interface selected.
    int (*deselect)(int h) = nullptr;
    /// Selects the interface of the library's own number `id`, with the adapter's serial number
    /// `serial` where the library takes one (null or empty: any).
    int (*setInterface)(int h, int id, const char* serial) = nullptr;
    /// The library's own number of the selected interface, into `id`.
    int (*getInterface)(int h, int* id) = nullptr;
    /// The selected adapter: its BISS_ interface number (SimAdapter::interfaceNumber), kOwnAdapter,
    /// or 0 for none.
    unsigned (*selected)(int h) = nullptr;

    // ---- Configuration values, by the library's own ids ------------------------------------------

    int (*setConfig)(int h, std::uint32_t id, std::uint32_t value) = nullptr;
    int (*getConfig)(int h, std::uint32_t id, std::uint32_t* value) = nullptr;
    /// The addressed slave; the slave count of the line (kNoConfig where the host cannot tell it:
    /// NL); the frame-rate and clock codes of the position reads.
    std::uint32_t slaveConfig = kNoConfig;
    std::uint32_t slaveCountConfig = kNoConfig;
    std::uint32_t frameRateConfig = kNoConfig;
    std::uint32_t clockConfig = kNoConfig;

    // ---- The line ------------------------------------------------------------------------------

    /// The name of `countLine` without the library's prefix.
    const char* countLineName = "";
    /// GX: puts the simulated chips' revision in use, which the parameter walks need; the revision
    /// in use.
    int (*useRevision)(int h) = nullptr;
    int (*valueOfUsedRevision)(int h, unsigned* revision) = nullptr;
    unsigned revision = 0;
    /// The export that counts the slaves on the line: RV16's, RV8's and the GX parameter read, RV's
    /// re-initialisation, NL's slave detection. `found` gets the slaves found, a bit each, where
    /// the library tells them (NL's slave mask), and keeps what it held otherwise.
    int (*countLine)(int h, std::uint32_t* found) = nullptr;
    int (*initialize)(int h) = nullptr;

    // ---- Registers of the addressed chip and of the image ---------------------------------------

    /// `*count` registers (GX: words) of the addressed chip from `first` on into `values`; `*count`
    /// the registers read where the library reports them (`readCountReported`).
    int (*readRegisters)(int h, std::uint32_t first, std::uint32_t* count, std::uint32_t* values) = nullptr;
    bool readCountReported = true;
    /// `*count` registers of the addressed chip from `first` on, not the image's; `*count` the
    /// registers written where the library reports them (`writeCountReported`).
    int (*writeRegisters)(int h, std::uint32_t first, std::uint32_t* count,
                          const std::uint32_t* values) = nullptr;
    bool writeCountReported = true;
    /// One register of the image, and of the addressed chip by `mode`.
    int (*setRegister)(int h, std::uint32_t address, std::uint32_t value, WriteMode mode) = nullptr;
    int (*getRegister)(int h, std::uint32_t address, std::uint32_t* value) = nullptr;
    /// A register file of `count` values from `first` on, and its values read back.
    int (*saveRegisters)(int h, const char* file, std::uint32_t first, std::uint32_t count,
                         const std::uint32_t* values) = nullptr;
    int (*loadRegisters)(int h, const char* file, std::uint32_t first, std::uint32_t* count,
                         std::uint32_t* values) = nullptr;
    /// The registers of the image (RV family, NL).
    std::uint32_t imageRegisters = 0;
    /// The flags of the registers the last parameter read or load corrected, `correctedFlags` of
    /// them.
    int (*getCorrectedRegisters)(int h, std::uint32_t* flags) = nullptr;
    std::size_t correctedFlags = 0;

    // ---- Parameters ----------------------------------------------------------------------------

    /// A parameter into the image, and into the addressed chip by `mode`.
    int (*setParam)(int h, std::uint32_t id, std::uint64_t value, WriteMode mode) = nullptr;
    int (*getParam)(int h, std::uint32_t id, std::uint64_t* value) = nullptr;
    /// RV family: a parameter of the image's copy of the OTP.
    int (*getZapParam)(int h, std::uint32_t id, std::uint32_t* value) = nullptr;
    /// GX: one parameter read from the addressed chip into the image.
    int (*readParam)(int h, std::uint32_t id) = nullptr;
    /// The addressed chip's parameters into the image (RV16, RV8 and the GX libraries count the
    /// line there first).
    int (*readParams)(int h) = nullptr;
    /// A parameter read's code that still counts as read: the RV library's notice of corrected
    /// registers; 0 where there is none.
    int paramsReadNotice = 0;
    /// The image's parameters into the addressed chip, read back with `verify` 1 (NL: the export
    /// takes no such argument).
    int (*writeParams)(int h, std::uint32_t verify) = nullptr;
    int (*saveParams)(int h, const char* file) = nullptr;
    int (*loadParams)(int h, const char* file) = nullptr;
    /// GX: a parameter file with an annotation line, and the one a load reads, into a buffer of
    /// `annotationSize`.
    int (*saveAnnotated)(int h, const char* file, const char* annotation) = nullptr;
    int (*loadAnnotated)(int h, const char* file, char* annotation) = nullptr;
    std::size_t annotationSize = 0;
    /// The parameter of the chip's output: 1 SSI, 0 BiSS (kNoConfig: none).
    std::uint32_t ssiParam = kNoConfig;
    /// GX: the parameters of the image.
    std::uint32_t paramCount = 0;

    // ---- Positions -------------------------------------------------------------------------------

    /// The position read over a BiSS adapter, its outputs in order into `outputs` (each written
    /// only where the export writes it; GX's signed outputs as their bits):
    ///   RV16    positions, error bits and warning bits of every slave (RV16_MAX_SLAVES each, the
    ///           last on the line first), the status, the ports and the gain;
    ///   RV8, RV the addressed chip's position and status;
    ///   GX      multiturn, singleturn, upper bit, lower bit, the 6-bit field;
    ///   NL      the addressed chip's sensor record (NL_SENSOR_WORDS).
    int (*readPosition)(int h, std::uint32_t* outputs) = nullptr;
    std::size_t positionOutputs = 0;
    /// The name of `readPosition` without the library's prefix.
    const char* readPositionName = "";
    /// The position read of the library's own adapter: GX's HID adapter (position and the 12-, 14-
    /// and 6-bit fields), NL's sensor record over the SPI cable.
    int (*readOwnPosition)(int h, std::uint32_t* outputs) = nullptr;
    std::size_t ownPositionOutputs = 0;
    /// RV family: the addressed chip's offset for `position`.
    int (*presetPos)(int h, std::uint32_t position) = nullptr;
    /// GX: the preset value from the addressed chip's position, into `*preset`.
    int (*calcPresetValue)(int h, std::uint32_t* preset) = nullptr;
    /// RV family: the master's sensor set-up into a file.
    int (*saveMasterConfig)(int h, const char* file) = nullptr;

    // ---- The RV family's reads and procedures --------------------------------------------------

    int (*readStatus)(int h) = nullptr;
    int (*readZapParams)(int h) = nullptr;
    int (*readGain)(int h) = nullptr;
    /// The chip's device id, `deviceIdWords` words.
    int (*readDevId)(int h, std::uint32_t* id) = nullptr;
    std::size_t deviceIdWords = 0;
    int (*adjustGain)(int h) = nullptr;
    /// The gain measurement that gives the best gain range and changes nothing (not RV's).
    int (*optimalGainRange)(int h, std::uint32_t* range) = nullptr;
    /// The comparison of RAM and OTP in read setting `mode`.
    int (*zapVerify)(int h, std::uint32_t mode) = nullptr;
    /// The OTP programming of `pattern`, `otpWords` words.
    int (*zapBits)(int h, const std::uint32_t* pattern) = nullptr;
    std::size_t otpWords = 0;
    /// The OTP programming of the image (not RV's).
    int (*zapImage)(int h) = nullptr;
    /// RV16: the ports register of the image written to the chip, and read back into the image.
    int (*writePorts)(int h) = nullptr;
    int (*readPorts)(int h) = nullptr;
    /// RV: the configuration values into a file, and loaded from it.
    int (*saveLibraryConfig)(int h, const char* file) = nullptr;
    int (*loadLibraryConfig)(int h, const char* file) = nullptr;

    // ---- The RV family's calibration -----------------------------------------------------------

    int (*setCalCfg)(int h, std::uint32_t id, std::int32_t value) = nullptr;
    int (*getCalCfg)(int h, std::uint32_t id, std::int32_t* value) = nullptr;
    /// The calibration's frame-rate and clock codes.
    std::uint32_t calFrameRateConfig = kNoConfig;
    std::uint32_t calClockConfig = kNoConfig;
    int (*activate)(int h) = nullptr;
    int (*acquire)(int h, std::uint32_t samples) = nullptr;
    int (*deactivate)(int h) = nullptr;
    int (*setCalData)(int h, std::uint32_t kind, std::uint32_t count, const std::int32_t* data) = nullptr;
    int (*getCalData)(int h, std::uint32_t kind, std::uint32_t* count, std::int32_t* data) = nullptr;
    /// The kinds of the raw positions of an acquisition and of an external reference's positions.
    std::uint32_t rawCalData = 0;
    std::uint32_t referenceCalData = 0;
    int (*analyze)(int h) = nullptr;
    int (*getCalParam)(int h, std::uint32_t selector, std::int32_t* value) = nullptr;
    /// The result that gives the speed of the analysed rotation.
    std::uint32_t speedResult = 0;
    /// The analysis's corrections added to the parameters, by `mode`.
    int (*adjust)(int h, WriteMode mode) = nullptr;
    int (*fullCalibration)(int h, std::uint32_t samples) = nullptr;
    int (*fullAcquisition)(int h, std::uint32_t samples) = nullptr;

    // ---- The GX chips' reads ---------------------------------------------------------------------

    /// The chip's version, and its status and fault words, into the image.
    int (*readVersion)(int h) = nullptr;
    int (*readStatusAndFaults)(int h) = nullptr;

    // ---- GX29's I2C device behind the chip --------------------------------------------------------

    int (*writeI2c)(int h, int first, unsigned count, int device, const int* values) = nullptr;
    int (*readI2c)(int h, int first, unsigned* count, int device, int* values) = nullptr;
    /// The bytes at offsets 0..`count`-1 whose `mask` element is not 0.
    int (*writeI2cMasked)(int h, unsigned count, int device, const int* values, const int* mask) = nullptr;
    /// The firmware revision of the chip's controller.
    int (*readFirmwareRevision)(int h, int* revision) = nullptr;

    // ---- NL's commands and multiturn raw data -------------------------------------------------------

    /// Unlocks the addressed chip's commands.
    int (*unlockCommands)(int h) = nullptr;
    /// The checksums of the parameter banks, `checksumWords` of them.
    int (*readChecksums)(int h, std::uint64_t* checksums) = nullptr;
    std::size_t checksumWords = 0;
    /// `count` words of the multiturn configuration in the addressed chip's EEPROM from `first` on.
    int (*readMultiturnConfiguration)(int h, std::uint32_t first, std::uint32_t count,
                                      std::uint32_t* values) = nullptr;
    int (*mtFromChip)(int h, NL_Mt** mt) = nullptr;
    int (*mtEnableRawData)(NL_Mt* mt) = nullptr;
    int (*mtDisableRawData)(NL_Mt* mt) = nullptr;
    int (*mtDelete)(NL_Mt** mt) = nullptr;

    // ---- What the calls above make of each other ---------------------------------------------------

    /// The handle's last failure as "<code> <text>".
    std::string lastError(int h) const {
        std::vector<char> text(errorTextSize + 1, '\0');
        int code = 0;
        getLastError(h, &code, nullptr, text.data());
        return std::to_string(code) + " " + text.data();
    }
    /// Addresses the chip at `slave`.
    int address(int h, unsigned slave) const { return setConfig(h, slaveConfig, slave); }
    /// Tells the handle the slave count of its line.
    int tellSlaveCount(int h, unsigned count) const { return setConfig(h, slaveCountConfig, count); }
    /// A configuration value, or `otherwise` where it cannot be read.
    std::uint32_t config(int h, std::uint32_t id, std::uint32_t otherwise = 0) const {
        std::uint32_t value = otherwise;
        getConfig(h, id, &value);
        return value;
    }
    /// One register of the addressed chip.
    int readRegister(int h, std::uint32_t address, std::uint32_t* value) const {
        std::uint32_t count = 1;
        return readRegisters(h, address, &count, value);
    }
    /// One register of the image, which must be read.
    std::uint32_t image(int h, std::uint32_t address) const {
        std::uint32_t value = 0;
        EXPECT_EQ(getRegister(h, address, &value), 0) << "image register " << address;
        return value;
    }
    /// Whether a parameter read's code counts as read.
    bool paramsRead(int code) const {
        return code == 0 || (paramsReadNotice != 0 && code == paramsReadNotice);
    }
    /// A position read whose outputs are not looked at: its code.
    int readSens(int h) const {
        std::array<std::uint32_t, kMostPositionOutputs> outputs{};
        return readPosition(h, outputs.data());
    }
    /// The link's codes as configuration values, by `LinkCode`, which must be read.
    std::array<std::uint32_t, 2> linkCodes(int h) const {
        std::array<std::uint32_t, 2> codes{};
        EXPECT_EQ(getConfig(h, frameRateConfig, &codes[kFrameRate]), 0);
        EXPECT_EQ(getConfig(h, clockConfig, &codes[kClock]), 0);
        return codes;
    }
    int setLinkCode(int h, LinkCode code, std::uint32_t value) const {
        return setConfig(h, code == kClock ? clockConfig : frameRateConfig, value);
    }
    /// A link code of the RV family's calibration settings.
    int setCalCode(int h, LinkCode code, std::int32_t value) const {
        return setCalCfg(h, code == kClock ? calClockConfig : calFrameRateConfig, value);
    }
};

inline void PrintTo(const LibraryCalls* calls, std::ostream* out) {
    *out << calls->name;
}

// ---- What the bindings of the six libraries share ------------------------------------------------

namespace library_calls {

/// An export of the library `Exports` describes (its `Api` loaded by its `api()`), by the member of
/// its export table that holds it.
template <class Exports, auto Member, class... Args>
int call(Args... args) {
    return (Exports::api().*Member)(args...);
}

/// A GetLastError export, whatever the types of its code and kind: the caller's outputs as the
/// export leaves them.
template <class Result, class Handle, class Code, class Type>
int lastErrorOf(Result (*getLastError)(Handle, Code*, Type*, char*), int h, int* code, int* type,
                char* text) {
    if constexpr (std::is_same_v<Code, int> && std::is_same_v<Type, int>) {
        return getLastError(h, code, type, text);
    } else {
        auto c = static_cast<Code>(code != nullptr ? *code : 0);
        auto t = static_cast<Type>(type != nullptr ? *type : 0);
        const int r = getLastError(h, &c, &t, text);
        if (code != nullptr) {
            *code = static_cast<int>(c);
        }
        if (type != nullptr) {
            *type = static_cast<int>(t);
        }
        return r;
    }
}

/// Exports whose argument types differ from library to library (an enumeration, an int, an
/// unsigned), called with the caller's values in the export's types and the export's outputs back
/// in the caller's.
template <class R, class H, class Id, class Value>
int setConfigOf(R (*setConfig)(H, Id, Value), int h, std::uint32_t id, std::uint32_t value) {
    return setConfig(h, static_cast<Id>(id), static_cast<Value>(value));
}
template <class R, class H, class Id>
int getConfigOf(R (*getConfig)(H, Id, std::uint32_t*), int h, std::uint32_t id, std::uint32_t* value) {
    return getConfig(h, static_cast<Id>(id), value);
}
template <class R, class H, class Address, class Value, class Mode>
int setRegisterOf(R (*setRegister)(H, Address, Value, Mode), int h, std::uint32_t address,
                  std::uint32_t value, WriteMode mode) {
    return setRegister(h, address, static_cast<Value>(value), static_cast<Mode>(mode));
}
template <class R, class H, class Address, class Value>
int getRegisterOf(R (*getRegister)(H, Address, Value*), int h, std::uint32_t address, std::uint32_t* value) {
    auto word = static_cast<Value>(*value);
    const int r = getRegister(h, address, &word);
    *value = static_cast<std::uint32_t>(word);
    return r;
}
template <class R, class H, class Kind>
int interfaceInfoOf(R (*getInterfaceInfo)(H, Kind, char*), int h, int kind, char* text) {
    return getInterfaceInfo(h, static_cast<Kind>(kind), text);
}

/// Values of the caller's type copied into the library's, and back.
template <class To, class From>
std::vector<To> copied(const From* values, std::size_t count) {
    std::vector<To> to(count);
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = static_cast<To>(values[i]);
    }
    return to;
}
template <class To, class From>
void copyBack(const std::vector<From>& from, To* values) {
    for (std::size_t i = 0; i < from.size(); ++i) {
        values[i] = static_cast<To>(from[i]);
    }
}

/// A GetCorrectedRegisters export, whatever the type of its flags: `count` flags.
template <class R, class H, class Flag>
int correctedOf(R (*getCorrectedRegisters)(H, Flag*), int h, std::size_t count, std::uint32_t* flags) {
    std::vector<Flag> f = copied<Flag>(flags, count);
    const int r = getCorrectedRegisters(h, f.data());
    copyBack(f, flags);
    return r;
}

/// The member of a library's `Exports` that holds its export `<P>_<name>` (the member of its export
/// table `Api`), as `name`: what a library's `<P>_EXPORT(name)` declares.
#define EXPORT_OF(P, name) static constexpr auto name = &Api::P##_##name;

/// The exports named alike in all six libraries but for their prefix, by the rest of their names
/// (a library's `Exports` holds each as the member of its export table: X-list of a member macro).
#define LIBRARY_EXPORT_NAMES(X) \
    X(Open)                     \
    X(Close)                    \
    X(GetLastError)             \
    X(GetInterfaceInfo)         \
    X(SetInterface)             \
    X(GetInterface)             \
    X(SetConfig)                \
    X(GetConfig)                \
    X(Initialize)               \
    X(ReadRegister)             \
    X(WriteRegister)            \
    X(SetRegister)              \
    X(GetRegister)              \
    X(SaveRegister)             \
    X(LoadRegister)             \
    X(GetCorrectedRegisters)    \
    X(SetParam)                 \
    X(GetParam)                 \
    X(ReadParams)               \
    X(WriteParams)              \
    X(SaveParams)               \
    X(LoadParams)

/// The members of a library's `Exports` named alike in all six libraries but for their prefix `P`:
/// its prefix, each export (`member(name)` declares it) and the sizes of the texts.
#define LIBRARY_EXPORTS(P, member)                                    \
    static constexpr const char* prefix = #P;                         \
    LIBRARY_EXPORT_NAMES(member)                                      \
    static constexpr std::size_t errorTextSize = P##_ERROR_TEXT_SIZE; \
    static constexpr std::size_t interfaceInfoSize = P##_INTERFACE_INFO_SIZE;

/// The first members of a library's `Exports`: its export table `Api`, `<Name>Api`, as `api()` loads
/// it from `<P>_LIBRARY`.
#define LIBRARY_LOADED(Name, P)              \
    using Api = Name##Api;                   \
    static Api& api() {                      \
        return loadedOnce<Api>(P##_LIBRARY); \
    }

/// A member `member()` of a library's `Exports` for an export only some libraries have: the member
/// of the export table that holds `name`, or null where the library has none.
#define OPTIONAL_EXPORT(member, name)           \
    template <class A = Api>                    \
    static constexpr auto member() {            \
        if constexpr (requires { &A::name; }) { \
            return &A::name;                    \
        } else {                                \
            return nullptr;                     \
        }                                       \
    }

/// The description `test_support::k<Name>Calls` of the library whose `Exports` is `<Name>Exports`,
/// bound by `binding` (a family's).
#define LIBRARY_CALLS_OF(Name, binding)                                                                    \
    namespace test_support {                                                                               \
    inline constexpr LibraryCalls k##Name##Calls = library_calls::binding<library_calls::Name##Exports>(); \
    }

/// The calls that a library's `Exports` (LIBRARY_EXPORTS, its `api()`, its simulator's `attach`,
/// its configuration ids `slaveConfig`, `slaveCountConfig`, `frameRateConfig`, `clockConfig` and
/// its `correctedFlags`) gives alike in every library; a family's binding adds the rest.
template <class E>
constexpr LibraryCalls boundCalls() {
    LibraryCalls c;
    c.name = E::prefix;
    c.attachChip = E::attach;
    c.open = [](int* h) { return call<E, E::Open>(h); };
    c.close = [](int h) { return call<E, E::Close>(h); };
    c.getLastError = [](int h, int* code, int* type, char* text) {
        return lastErrorOf(E::api().*E::GetLastError, h, code, type, text);
    };
    c.errorTextSize = E::errorTextSize;
    c.getInterfaceInfo = [](int h, int kind, char* text) {
        return interfaceInfoOf(E::api().*E::GetInterfaceInfo, h, kind, text);
    };
    c.interfaceInfoSize = E::interfaceInfoSize;
    c.setConfig = [](int h, std::uint32_t id, std::uint32_t value) {
        return setConfigOf(E::api().*E::SetConfig, h, id, value);
    };
    c.getConfig = [](int h, std::uint32_t id, std::uint32_t* value) {
        return getConfigOf(E::api().*E::GetConfig, h, id, value);
    };
    c.slaveConfig = E::slaveConfig;
    c.slaveCountConfig = E::slaveCountConfig;
    c.frameRateConfig = E::frameRateConfig;
    c.clockConfig = E::clockConfig;
    c.initialize = [](int h) { return call<E, E::Initialize>(h); };
    c.setRegister = [](int h, std::uint32_t address, std::uint32_t value, WriteMode mode) {
        return setRegisterOf(E::api().*E::SetRegister, h, address, value, mode);
    };
    c.getRegister = [](int h, std::uint32_t address, std::uint32_t* value) {
        return getRegisterOf(E::api().*E::GetRegister, h, address, value);
    };
    c.getCorrectedRegisters = [](int h, std::uint32_t* flags) {
        return correctedOf(E::api().*E::GetCorrectedRegisters, h, E::correctedFlags, flags);
    };
    c.correctedFlags = E::correctedFlags;
    c.readParams = [](int h) { return call<E, E::ReadParams>(h); };
    return c;
}

}  // namespace library_calls

}  // namespace test_support
