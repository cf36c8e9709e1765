// The line adapters (line_chip.h) of the RV16, RV8, RV, GX29, GX39 and NL libraries, loaded
// as hosts load them, for the tables of lines of several simulated chips in this folder. Each library is
// loaded once per test program and kept, as a host keeps its chip library.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/gx29_1sl/gx29_api.h"
#include "e2e/gx39_1sl/gx39_api.h"
#include "e2e/gx_family/gx_chip_line.h"
#include "e2e/nl_1sl/nl_api.h"
#include "rv16_api.h"
#include "rv8_api.h"
#include "rv_api.h"
#include "sim/control.h"
#include "sim/control_gx29.h"
#include "sim/control_gx39.h"
#include "support/line_chip.h"
#include "support/loaded_library.h"
#include "support/rv_family_session.h"
#include "support/sim_adapters.h"

namespace test_lines {

using test_support::LineChip;
using test_support::MarkedRead;
using test_support::SimAdapter;

// ---- The RV family ------------------------------------------------------------------------------

/// What the line adapter of an RV-family library calls beside its stand's `Library` description
/// (support/rv_family_session.h): its exports and the values it passes them, named alike in RV16,
/// RV8 and RV but for their prefix `P` (RV_FAMILY_LINE_EXPORTS); the export that counts the slaves
/// on the line; the registers of its chips that the tables write; the chips' magnets and output
/// stages, and the parameter that tells the library its chips send SSI.
#define RV_FAMILY_LINE_EXPORTS(P)                                        \
    static constexpr auto setInterface = &Api::P##_SetInterface;         \
    static constexpr auto getInterface = &Api::P##_GetInterface;         \
    static constexpr auto setConfig = &Api::P##_SetConfig;               \
    static constexpr auto getConfig = &Api::P##_GetConfig;               \
    static constexpr auto initialize = &Api::P##_Initialize;             \
    static constexpr auto setRegister = &Api::P##_SetRegister;           \
    static constexpr auto readRegister = &Api::P##_ReadRegister;         \
    static constexpr auto setParam = &Api::P##_SetParam;                 \
    static constexpr auto getParam = &Api::P##_GetParam;                 \
    static constexpr auto writeParams = &Api::P##_WriteParams;           \
    static constexpr auto readSens = &Api::P##_ReadSens;                 \
    static constexpr auto presetPos = &Api::P##_PresetPos;               \
    static constexpr auto acquire = &Api::P##_Acquire;                   \
    static constexpr auto getCalData = &Api::P##_GetCalData;             \
    static constexpr auto saveMasterConfig = &Api::P##_SaveMasterConfig; \
    static constexpr auto noInterface = e##P##_INTERFACE_NONE;           \
    static constexpr auto writeVerify = e##P##_WRITE_VERIFY;             \
    static constexpr auto writeImage = e##P##_WRITE_IMAGE;               \
    static constexpr auto rawCalData = e##P##_CALDATA_RAW;               \
    static constexpr unsigned writeParamsFlags = P##_WRITE_PARAMS_FLAGS;

struct Rv16LineLibrary : test_support::Rv16Library {
    RV_FAMILY_LINE_EXPORTS(RV16)
    static constexpr const char* name = "RV16";
    static constexpr const char* path = RV16_LIBRARY;
    static constexpr auto detect = &Api::RV16_ReadParams;
    /// The library's interfaces 1, 2, 3 are the BiSS layer's 4, 5, 6.
    static constexpr unsigned interfaceOffset = 3;
    static constexpr auto slaveIdConfig = eRV16_CFG_SLAVE_ID;
    static constexpr auto slaveCountConfig = eRV16_CFG_SLAVE_COUNT;
    /// Register 12 written with read-back; parameter 45, the whole register 11.
    static constexpr unsigned verifiedRegister = 12;
    static constexpr auto wholeRegisterParam = eRV16_PARAM_45;
    static constexpr unsigned paramsRegister = 11;
    /// The preset sets the chip's direction and resolution for its read and writes them back.
    static constexpr bool presetWritesAroundTheRead = true;
    static constexpr bool lostMasterRegisterFailsTheRead = true;
    /// Turns the magnet of the chip at `id` to the middle of count `counts` (of 4096 a revolution).
    static void turn(unsigned id, std::uint32_t counts) { sim_rv16_set_magnet(id, 0.0, counts + 0.5); }
    /// Switches the output of the chip at `id` between BiSS and SSI at once.
    static void outputSsi(unsigned id, bool ssi) { sim_rv16_set_ssi_output(id, ssi ? 1 : 0); }
    static constexpr auto ssiParam = eRV16_PARAM_16;
};

struct Rv8LineLibrary : test_support::Rv8Library {
    RV_FAMILY_LINE_EXPORTS(RV8)
    static constexpr const char* name = "RV8";
    static constexpr const char* path = RV8_LIBRARY;
    static constexpr auto detect = &Api::RV8_ReadParams;
    static constexpr unsigned interfaceOffset = 0;
    static constexpr auto slaveIdConfig = eRV8_SENSID;
    static constexpr auto slaveCountConfig = eRV8_SLAVECOUNT;
    /// Register 10 written with read-back; parameter 26, the whole register 9.
    static constexpr unsigned verifiedRegister = 10;
    static constexpr auto wholeRegisterParam = eRV8_PARAM_26;
    static constexpr unsigned paramsRegister = 9;
    static constexpr bool presetWritesAroundTheRead = false;
    /// A master register that did not answer leaves the read to the frame.
    static constexpr bool lostMasterRegisterFailsTheRead = false;
    /// Register 2 holds bit 7 whatever is written.
    static void prepareChip(unsigned id) { sim_rv8_set_otp(id, 2, 0x80); }
    static void turn(unsigned id, std::uint32_t counts) { sim_rv8_set_magnet(id, 0.0, counts + 0.5); }
    static void outputSsi(unsigned id, bool ssi) { sim_rv8_set_ssi_output(id, ssi ? 1 : 0); }
    static constexpr auto ssiParam = eRV8_PARAM_12;
};

struct RvLineLibrary : test_support::RvLibrary {
    RV_FAMILY_LINE_EXPORTS(RV)
    static constexpr const char* name = "RV";
    static constexpr const char* path = RV_LIBRARY;
    /// The RV library counts the slaves when it re-initialises the link.
    static constexpr auto detect = &Api::RV_Initialize;
    static constexpr unsigned interfaceOffset = 0;
    static constexpr auto slaveIdConfig = eRV_SENSID;
    static constexpr auto slaveCountConfig = eRV_SLAVECOUNT;
    /// Register 12 written with read-back; parameter 27, the whole register 11.
    static constexpr unsigned verifiedRegister = 12;
    static constexpr auto wholeRegisterParam = eRV_PARAM_27;
    static constexpr unsigned paramsRegister = 11;
    /// The preset sets the chip's direction and resolution for its read and writes them back.
    static constexpr bool presetWritesAroundTheRead = true;
    /// A master register that did not answer leaves the read to the frame.
    static constexpr bool lostMasterRegisterFailsTheRead = false;
    static void turn(unsigned id, std::uint32_t counts) { sim_rv_set_magnet(id, 0.0, counts + 0.5); }
    static void outputSsi(unsigned id, bool ssi) { sim_rv_set_ssi_output(id, ssi ? 1 : 0); }
    static constexpr auto ssiParam = eRV_PARAM_11;
};

#undef RV_FAMILY_LINE_EXPORTS

/// The line adapter of an RV-family library, driven by its `Lib` description (as Rv16LineLibrary):
/// each chip's magnet at 100·(slave + 1) counts, 0x50 + its slave id in register 40; the library
/// loaded once per program and kept, as a host keeps its chip library.
template <class Lib>
class FamilyLine : public LineChip {
public:
    using Library = Lib;
    using Api = typename Library::Api;

    const char* name() const override { return Library::name; }
    void prepareAdapter(const SimAdapter& adapter) const override {
        if constexpr (requires { Library::prepareAdapter(adapter); }) {
            Library::prepareAdapter(adapter);
        }
    }
    void attachLine(unsigned chips) const override {
        for (unsigned id = 0; id < chips; ++id) {
            ASSERT_EQ(Library::attach(id), 0);
            if constexpr (requires { Library::prepareChip(id); }) {
                Library::prepareChip(id);
            }
            Library::turn(id, 100 * (id + 1));
            sim_biss_set_register(id, test_support::kIdRegister, static_cast<std::uint8_t>(0x50 + id));
        }
    }

    int open(int* h) const override { return Calls::open(api(), h); }
    int close(int h) const override { return Calls::close(api(), h); }
    int select(int h, const SimAdapter& adapter) const override { return Library::select(api(), h, adapter); }
    int deselect(int h) const override { return call(Library::setInterface, h, Library::noInterface, ""); }
    unsigned selected(int h) const override {
        auto current = Library::noInterface;
        EXPECT_EQ(call(Library::getInterface, h, &current), 0);
        return current == Library::noInterface ? 0 : current + Library::interfaceOffset;
    }
    std::string lastError(int h) const override {
        std::string text;
        const int code = Calls::lastError(api(), h, text);
        return std::to_string(code) + " " + text;
    }

    int setSlave(int h, unsigned id) const override {
        return call(Library::setConfig, h, Library::slaveIdConfig, id);
    }
    int setSlaveCount(int h, unsigned count) const override {
        return call(Library::setConfig, h, Library::slaveCountConfig, count);
    }
    unsigned slaveCount(int h) const override { return config(h, Library::slaveCountConfig); }
    int detect(int h) const override { return call(Library::detect, h); }
    int initialize(int h) const override { return call(Library::initialize, h); }

    int writeVerified(int h, std::uint8_t value) const override {
        return call(Library::setRegister, h, verifiedRegister(), value, Library::writeVerify);
    }
    unsigned verifiedRegister() const override { return Library::verifiedRegister; }
    int read(int h, unsigned address, std::uint32_t* value) const override {
        std::uint32_t count = 1;
        return call(Library::readRegister, h, address, &count, value);
    }
    int writeParams(int h, std::uint8_t value) const override {
        if (const int r = call(Library::setParam, h, Library::wholeRegisterParam, value, Library::writeImage);
            r != 0) {
            return r;
        }
        std::array<std::uint32_t, Library::writeParamsFlags> flags{};
        return call(Library::writeParams, h, 0, flags.data());
    }
    unsigned paramsRegister() const override { return Library::paramsRegister; }

    int presetFromPosition(int h) const override { return call(Library::presetPos, h, 100); }
    bool presetWritesAroundTheRead() const override { return Library::presetWritesAroundTheRead; }
    bool lostMasterRegisterFailsTheRead() const override { return Library::lostMasterRegisterFailsTheRead; }
    /// Each chip's data channel of the sensor frame: 14 data bits and the 6-bit CRC 0x43.
    std::optional<test_support::SensorChannel> masterDumpChannel() const override {
        return test_support::SensorChannel{14, 0x43};
    }
    int saveMasterConfig(int h, const char* fileName) const override {
        return call(Library::saveMasterConfig, h, fileName);
    }

protected:
    using Calls = test_support::StandCalls<Library>;
    /// What every output of a marked read holds before the call.
    static constexpr std::uint32_t kMark = 0xA5A5A5A5u;

    static const Api& api() { return test_support::loadedOnce<Api>(Library::path); }
    /// Calls the export `exported` of the library.
    template <class Export, class... Args>
    static int call(Export Api::*exported, Args... args) {
        return (api().*exported)(args...);
    }
    static unsigned config(int h, decltype(Library::slaveIdConfig) id) {
        std::uint32_t value = 0;
        EXPECT_EQ(call(Library::getConfig, h, id, &value), 0);
        return value;
    }
};

/// RV16: the sensor read gives every chip's position, the last on the line first; in SSI mode
/// (parameter 16 = 1 in the handle's image) the addressed chip's alone.
class Rv16Line : public FamilyLine<Rv16LineLibrary> {
public:
    /// Each slave's position has the resolution the parameter read found in its registers 6 and 7;
    /// before one, none is known, which gives the two top bits of the twelve.
    std::uint32_t positionRead(unsigned slave, bool detected) const override {
        const std::uint32_t counts = LineChip::positionRead(slave, detected);
        return detected ? counts : counts >> 10;
    }
    /// Entry i of the arrays holds slave n − 1 − i; in SSI mode entry 0 holds the addressed slave.
    MarkedRead markedRead(int h, bool detected) const override {
        std::array<std::uint32_t, RV16_MAX_SLAVES> positions{}, errors{}, warnings{};
        positions.fill(kMark);
        errors.fill(kMark);
        warnings.fill(kMark);
        std::uint32_t status = kMark, ports = kMark, gain = kMark;
        MarkedRead read;
        read.result = call(Library::readSens, h, positions.data(), errors.data(), warnings.data(), &status,
                           &ports, &gain);
        read.written = test_support::unmarked({status, ports, gain}, kMark);
        for (unsigned i = 0; i < RV16_MAX_SLAVES; ++i) {
            read.written += test_support::unmarked({positions[i], errors[i], warnings[i]}, kMark);
        }
        if (read.result != 0) {
            return read;
        }
        const unsigned slaves = config(h, Library::slaveCountConfig);
        const unsigned addressed = config(h, Library::slaveIdConfig);
        std::uint32_t ssi = 0;
        EXPECT_EQ(call(Library::getParam, h, Library::ssiParam, &ssi), 0);
        if (ssi == 1) {
            read.position = positions[0];
            read.values.push_back({"position of slave " + std::to_string(addressed), positions[0],
                                   positionRead(addressed, detected)});
            return read;
        }
        read.position =
            addressed < slaves && slaves <= RV16_MAX_SLAVES ? positions[slaves - 1 - addressed] : 0;
        for (unsigned i = 0; i < slaves && i < RV16_MAX_SLAVES; ++i) {
            const unsigned slave = slaves - 1 - i;
            read.values.push_back(
                {"position of slave " + std::to_string(slave), positions[i], positionRead(slave, detected)});
        }
        return read;
    }
};

/// RV8 and RV: the sensor read gives the addressed chip's position and its status.
template <class Lib>
class AddressedPositionLine : public FamilyLine<Lib> {
public:
    MarkedRead markedRead(int h, bool detected) const override {
        using Line = FamilyLine<Lib>;
        std::uint32_t position = Line::kMark, status = Line::kMark;
        MarkedRead read;
        read.result = Line::call(Lib::readSens, h, &position, &status);
        read.written = test_support::unmarked({position, status}, Line::kMark);
        if (read.result == 0) {
            const unsigned slave = Line::config(h, Lib::slaveIdConfig);
            read.position = position;
            read.values.push_back({"position", position, this->positionRead(slave, detected)});
        }
        return read;
    }
};

using Rv8Line = AddressedPositionLine<Rv8LineLibrary>;
using RvLine = AddressedPositionLine<RvLineLibrary>;

// ---- GX29 and GX39 ------------------------------------------------------------------------------

/// What the GX29 and GX39 line adapters share: register words through the chip's window, each chip
/// of the line (test_gx::attachChip) at a position of its own with its id in word 0x4000; a fresh
/// handle takes its revision and counts the slaves by reading the parameters after selecting; the
/// position read gives the addressed chip's multiturn and singleturn positions; no master dump.
class GxLine : public LineChip {
public:
    void attachLine(unsigned chips) const override {
        sim_gx_reset();
        chips_.clear();
        for (unsigned id = 0; id < chips; ++id) {
            const int n = test_gx::attachChip(attach_, id, id % frameKinds_);
            ASSERT_GE(n, 0) << "slave " << id;
            sim_gx_set_word(n, kIdWord, static_cast<std::uint16_t>(0x50 + id));
            chips_.push_back(n);
        }
    }
    std::uint32_t holds(unsigned slave, unsigned address) const override {
        std::uint16_t value = 0;
        if (slave < chips_.size()) {
            sim_gx_get_word(chips_[slave], static_cast<std::uint16_t>(address), &value);
        }
        return value;
    }
    unsigned idRegister() const override { return kIdWord; }
    bool detectsLine() const override { return true; }
    /// A master register that did not answer leaves the read to the frame.
    bool lostMasterRegisterFailsTheRead() const override { return false; }

    std::uint32_t positionRead(unsigned slave, bool) const override {
        return static_cast<std::uint32_t>(test_gx::lineSingleturn(slave));
    }
    /// The multiturn and singleturn positions of the addressed chip.
    MarkedRead markedRead(int h, bool) const override {
        int p[5] = {kMark, kMark, kMark, kMark, kMark};
        MarkedRead read;
        read.result = readBissPosition(h, p);
        read.written = test_support::unmarked({p[0], p[1], p[2], p[3], p[4]}, kMark);
        if (read.result == 0) {
            const unsigned slave = addressedSlave(h);
            read.position = static_cast<std::uint32_t>(p[1]);
            read.values.push_back({"multiturn", p[0], test_gx::lineMultiturn(slave)});
            read.values.push_back({"singleturn", p[1], test_gx::lineSingleturn(slave)});
        }
        return read;
    }

    /// The preset value computed from the addressed chip's position, into `*value`, which keeps
    /// what it held where the export writes nothing.
    virtual int presetValue(int h, std::uint32_t* value) const = 0;
    /// The parameters of the preset arithmetic: preset offset, direction, steps per revolution.
    virtual std::array<unsigned, 3> presetParams(int h) const = 0;
    /// The preset value; a computation that fails leaves it as it was.
    int presetFromPosition(int h) const override {
        std::uint32_t preset = kUntouchedPreset;
        const int r = presetValue(h, &preset);
        if (r != 0) {
            EXPECT_EQ(preset, kUntouchedPreset) << "result " << r;
        }
        return r;
    }

protected:
    /// Chips attached by `attach` (sim_gx29_attach_biss or sim_gx39_attach_biss), slave id k with
    /// the frame of kind k % `frameKinds`.
    GxLine(int (*attach)(unsigned), unsigned frameKinds) : attach_(attach), frameKinds_(frameKinds) {}
    /// The library's position read: multiturn, singleturn, upper bit, lower bit, extra field.
    virtual int readBissPosition(int h, int* outputs) const = 0;
    virtual unsigned addressedSlave(int h) const = 0;

    static constexpr unsigned kIdWord = 0x4000;

private:
    /// What every output of a marked read holds before the call.
    static constexpr int kMark = -7;
    static constexpr std::uint32_t kUntouchedPreset = 0xA5A5A5A5u;
    int (*attach_)(unsigned);
    unsigned frameKinds_;
    /// The simulator's numbers of the chips of the line attached last, by slave id.
    mutable std::vector<int> chips_;
};

/// GX29: every chip with the frame of the first kind; its position frame needs what the parameter
/// read learns of each slave, so a handle learns its line in no other way.
class Gx29Line : public GxLine {
public:
    Gx29Line() : GxLine(sim_gx29_attach_biss, 1) {}
    const char* name() const override { return "GX29"; }

    int open(int* h) const override { return api().GX29_Open(h); }
    int close(int h) const override { return api().GX29_Close(h); }
    /// The library's interfaces 3, 4, 5 are the BiSS layer's 4, 5, 6.
    int select(int h, const SimAdapter& adapter) const override {
        return api().GX29_SetInterface(h, static_cast<int>(adapter.interfaceNumber) - 1, "");
    }
    unsigned selected(int h) const override {
        int current = eGX29_INTERFACE_NONE;
        EXPECT_EQ(api().GX29_GetInterface(h, &current), 0);
        return current == eGX29_INTERFACE_NONE ? 0 : static_cast<unsigned>(current) + 1;
    }
    int deselect(int h) const override { return api().GX29_SetInterface(h, eGX29_INTERFACE_NONE, ""); }
    std::string lastError(int h) const override {
        int code = 0, type = 0;
        char text[GX29_ERROR_TEXT_SIZE] = {};
        api().GX29_GetLastError(h, &code, &type, text);
        return std::to_string(code) + " " + text;
    }

    int setSlave(int h, unsigned id) const override {
        return api().GX29_SetConfig(h, eGX29_CONFIG_SLAVE_INDEX, static_cast<int>(id));
    }
    int setSlaveCount(int h, unsigned count) const override {
        return api().GX29_SetConfig(h, eGX29_CONFIG_SLAVE_COUNT, static_cast<int>(count));
    }
    unsigned slaveCount(int h) const override { return config(h, eGX29_CONFIG_SLAVE_COUNT); }
    /// The parameter read of a handle with its revision in use counts the slaves on the line.
    int detect(int h) const override {
        if (const int r = api().GX29_UseRevision(h, SIM_GX29_REVISION); r != 0) {
            return r;
        }
        return api().GX29_ReadParams(h);
    }
    /// The link set-up of a first selection runs while the handle has no adapter yet, and so
    /// writes no master parameters.
    bool firstSelectionTimesTheMaster() const override { return false; }
    int initialize(int h) const override { return api().GX29_Initialize(h); }

    int writeVerified(int h, std::uint8_t value) const override {
        return api().GX29_SetRegister(h, verifiedRegister(), value, eGX29_WRITE_VERIFY);
    }
    unsigned verifiedRegister() const override { return 0x0016; }
    int read(int h, unsigned address, std::uint32_t* value) const override {
        const int count = 1;
        int word = 0;
        const int r = api().GX29_ReadRegister(h, address, &count, &word);
        *value = static_cast<std::uint32_t>(word);
        return r;
    }
    /// Parameter 245, the whole word 0x4008, set and written to the chip.
    int writeParams(int h, std::uint8_t value) const override {
        return api().GX29_SetParam(h, 245, 0, value, eGX29_WRITE);
    }
    unsigned paramsRegister() const override { return 0x4008; }

    int presetValue(int h, std::uint32_t* value) const override {
        int preset = static_cast<int>(*value);
        const int r = api().GX29_CalcPresetValue(h, &preset);
        *value = static_cast<std::uint32_t>(preset);
        return r;
    }
    /// Parameters 44, 36 and 43.
    std::array<unsigned, 3> presetParams(int h) const override {
        return {param(h, 44), param(h, 36), param(h, 43)};
    }

protected:
    int readBissPosition(int h, int* p) const override {
        return api().GX29_ReadBissPosition(h, &p[0], &p[1], &p[2], &p[3], &p[4]);
    }
    unsigned addressedSlave(int h) const override { return config(h, eGX29_CONFIG_SLAVE_INDEX); }

private:
    /// Loaded once per program and kept, as a host keeps its chip library.
    static const test_support::Gx29Api& api() {
        return test_support::loadedOnce<test_support::Gx29Api>(GX29_LIBRARY);
    }
    static unsigned config(int h, GX29_ConfigDataEnum id) {
        unsigned value = 0;
        EXPECT_EQ(api().GX29_GetConfig(h, id, &value), 0);
        return value;
    }
    static unsigned param(int h, unsigned index) {
        unsigned high = 0, low = 0;
        EXPECT_EQ(api().GX29_GetParam(h, index, &high, &low), 0);
        return low;
    }
};

/// GX39: slave id k with the frame of kind k % `frameKinds` (of all three by default); the RU4Z
/// and VO5Z only.
class Gx39Line : public GxLine {
public:
    explicit Gx39Line(unsigned frameKinds = 3) : GxLine(sim_gx39_attach_biss, frameKinds) {}
    const char* name() const override { return "GX39"; }
    bool drives(const SimAdapter& adapter) const override {
        return adapter.interfaceNumber != test_support::kZi3v.interfaceNumber;
    }
    /// One chip of each frame kind.
    unsigned severalChips(const SimAdapter&) const override { return 3; }

    int open(int* h) const override { return api().GX39_Open(h); }
    int close(int h) const override { return api().GX39_Close(h); }
    /// The library's interfaces 2 and 3 are the BiSS layer's 5 and 6; it has none for the ZI3V.
    int select(int h, const SimAdapter& adapter) const override {
        if (!drives(adapter)) {
            ADD_FAILURE() << "GX39 has no ZI3V";
            return -1;
        }
        return api().GX39_SetInterface(h, adapter.interfaceNumber - 3, "");
    }
    int deselect(int h) const override { return api().GX39_SetInterface(h, eGX39_INTERFACE_NONE, ""); }
    unsigned selected(int h) const override {
        int current = eGX39_INTERFACE_NONE;
        EXPECT_EQ(api().GX39_GetInterface(h, &current), 0);
        return current == eGX39_INTERFACE_RU4Z || current == eGX39_INTERFACE_VO5Z
                   ? static_cast<unsigned>(current) + 3
                   : 0;
    }
    std::string lastError(int h) const override {
        int code = 0, type = 0;
        char text[GX39_ERROR_TEXT_SIZE] = {};
        api().GX39_GetLastError(h, &code, &type, text);
        return std::to_string(code) + " " + text;
    }

    int setSlave(int h, unsigned id) const override {
        return api().GX39_SetConfig(h, eGX39_CONFIG_SLAVE_INDEX, id);
    }
    int setSlaveCount(int h, unsigned count) const override {
        return api().GX39_SetConfig(h, eGX39_CONFIG_SLAVE_COUNT, count);
    }
    unsigned slaveCount(int h) const override { return config(h, eGX39_CONFIG_SLAVE_COUNT); }
    /// The parameter read of a handle with its revision in use counts the slaves on the line.
    int detect(int h) const override {
        if (const int r = api().GX39_UseRevision(h, SIM_GX39_REVISION); r != 0) {
            return r;
        }
        return api().GX39_ReadParams(h);
    }
    int initialize(int h) const override { return api().GX39_Initialize(h); }

    int writeVerified(int h, std::uint8_t value) const override {
        return api().GX39_SetRegister(h, verifiedRegister(), value, eGX39_WRITE_VERIFY);
    }
    unsigned verifiedRegister() const override { return 0x0016; }
    int read(int h, unsigned address, std::uint32_t* value) const override {
        const unsigned count = 1;
        int word = 0;
        const int r = api().GX39_ReadRegister(h, address, &count, &word);
        *value = static_cast<std::uint32_t>(word);
        return r;
    }
    /// Parameter 168, the whole word 0x4008, set and written to the chip.
    int writeParams(int h, std::uint8_t value) const override {
        return api().GX39_SetParam(h, 168, 0, value, eGX39_WRITE);
    }
    unsigned paramsRegister() const override { return 0x4008; }

    int presetValue(int h, std::uint32_t* value) const override {
        unsigned preset = *value;
        const int r = api().GX39_CalcPresetValue(h, &preset);
        *value = preset;
        return r;
    }
    /// Parameters 19, 14 and 18.
    std::array<unsigned, 3> presetParams(int h) const override {
        return {param(h, 19), param(h, 14), param(h, 18)};
    }

protected:
    int readBissPosition(int h, int* p) const override {
        return api().GX39_ReadBissPosition(h, &p[0], &p[1], &p[2], &p[3], &p[4]);
    }
    unsigned addressedSlave(int h) const override { return config(h, eGX39_CONFIG_SLAVE_INDEX); }

private:
    /// Loaded once per program and kept, as a host keeps its chip library.
    static const test_support::Gx39Api& api() {
        return test_support::loadedOnce<test_support::Gx39Api>(GX39_LIBRARY);
    }
    static unsigned config(int h, GX39_ConfigDataEnum id) {
        unsigned value = 0;
        EXPECT_EQ(api().GX39_GetConfig(h, id, &value), 0);
        return value;
    }
    static unsigned param(int h, unsigned index) {
        unsigned high = 0, low = 0;
        EXPECT_EQ(api().GX39_GetParam(h, index, &high, &low), 0);
        return low;
    }
};

// ---- NL ------------------------------------------------------------------------------------------

/// NL: chips found by the slave detection (a host cannot set the count), each with its own
/// multiturn and single-turn position (slave 2 at 0x5A2 and 0x14567) in the power-on frame of 12
/// multiturn and 19 single-turn bits, and 0x50 + its slave id in the unbanked register 120. No
/// master dump.
class NlLine : public LineChip {
public:
    const char* name() const override { return "NL"; }
    /// Three chips on every adapter.
    unsigned severalChips(const SimAdapter&) const override { return 3; }
    static std::uint32_t multiturn(unsigned slave) { return 0x5A0 + slave; }
    static std::uint32_t singleturn(unsigned slave) { return 0x14565 + slave; }

    void attachLine(unsigned chips) const override {
        for (unsigned id = 0; id < chips; ++id) {
            ASSERT_EQ(sim_nl_attach(id), 0);
            ASSERT_EQ(sim_nl_set_sensor(id, multiturn(id), singleturn(id), 0, 0, 0), 0);
            ASSERT_EQ(sim_nl_set_register(id, 0, kIdRegister, static_cast<std::uint8_t>(0x50 + id)), 0);
        }
    }
    /// `index` as the library's register image numbers it: 0..63 bank 0, 64..127 unbanked, above
    /// that bank index / 64 − 1 at index % 64.
    std::uint32_t holds(unsigned slave, unsigned index) const override {
        const unsigned bank = index < 128 ? 0 : index / 64 - 1;
        std::uint8_t value = 0;
        EXPECT_EQ(sim_nl_get_register(slave, bank, index < 128 ? index : index % 64, &value), 0);
        return value;
    }
    unsigned idRegister() const override { return kIdRegister; }

    int open(int* h) const override { return api().NL_Open(h); }
    int close(int h) const override { return api().NL_Close(h); }
    /// The library's interfaces 2, 3, 4 are the BiSS layer's 4, 5, 6.
    int select(int h, const SimAdapter& adapter) const override {
        return api().NL_SetInterface(h, static_cast<NL_InterfaceEnum>(adapter.interfaceNumber - 2));
    }
    int deselect(int h) const override { return api().NL_SetInterface(h, eNL_INTERFACE_NONE); }
    unsigned selected(int h) const override {
        std::uint32_t current = eNL_INTERFACE_NONE;
        EXPECT_EQ(api().NL_GetInterface(h, &current), 0);
        return current >= eNL_INTERFACE_ZI3V ? current + 2 : 0;
    }
    std::string lastError(int h) const override {
        std::int32_t code = 0, type = 0;
        char text[NL_ERROR_TEXT_SIZE] = {};
        api().NL_GetLastError(h, &code, &type, text);
        return std::to_string(code) + " " + text;
    }

    int setSlave(int h, unsigned id) const override { return api().NL_SetConfig(h, eNL_CURRENT_SLAVE, id); }
    /// The library counts its slaves only by the detection.
    int setSlaveCount(int, unsigned) const override {
        ADD_FAILURE() << "the NL library takes no slave count from the host";
        return -1;
    }
    /// The slaves the last detection found, as a line from slave 0 on: a line with a gap counts
    /// none.
    unsigned slaveCount(int) const override {
        return (mask_ & (mask_ + 1u)) == 0 ? static_cast<unsigned>(std::bit_width(mask_)) : 0;
    }
    int detect(int h) const override { return api().NL_DetectBissConfiguration(h, &mask_); }
    /// The slaves the last detection found, a bit each, as its slave mask gave them.
    std::uint8_t foundMask() const { return mask_; }
    bool detectsLine() const override { return true; }
    int initialize(int h) const override { return api().NL_Initialize(h); }

    /// The unbanked register 66 (profile information, plain storage).
    int writeVerified(int h, std::uint8_t value) const override {
        return api().NL_SetRegister(h, verifiedRegister(), value, eNL_WRITE_AND_VERIFY);
    }
    unsigned verifiedRegister() const override { return 66; }
    int read(int h, unsigned address, std::uint32_t* value) const override {
        std::uint32_t count = 1;
        return api().NL_ReadRegister(h, address, &count, value);
    }
    /// Parameter 8, the whole register 3 of bank 0, set and written to the chip.
    int writeParams(int h, std::uint8_t value) const override {
        return api().NL_SetParam(h, 8, value, 0, eNL_WRITE_CHIP);
    }
    unsigned paramsRegister() const override { return 3; }

    std::uint32_t positionRead(unsigned slave, bool) const override { return singleturn(slave); }
    /// The addressed chip's sensor record: its multiturn and single-turn positions, and neither
    /// its error nor its warning bit nor an additional field.
    MarkedRead markedRead(int h, bool) const override {
        constexpr std::uint32_t kMark = 0xA5A5A5A5u;
        std::uint32_t record[NL_SENSOR_WORDS] = {kMark, kMark, kMark, kMark, kMark};
        MarkedRead read;
        read.result = api().NL_ReadSens(h, record);
        read.written = test_support::unmarked({record[0], record[1], record[2], record[3], record[4]}, kMark);
        if (read.result == 0) {
            const unsigned slave = currentSlave(h);
            read.position = record[1];
            read.values.push_back({"multiturn", record[0], multiturn(slave)});
            read.values.push_back({"single-turn", record[1], singleturn(slave)});
            read.values.push_back({"error bit", record[2], 0});
            read.values.push_back({"warning bit", record[3], 0});
            read.values.push_back({"additional field", record[4], 0});
        }
        return read;
    }

private:
    /// Loaded once per program and kept, as a host keeps its chip library.
    static const test_support::NlApi& api() {
        return test_support::loadedOnce<test_support::NlApi>(NL_LIBRARY);
    }
    unsigned currentSlave(int h) const {
        std::uint32_t value = 0;
        EXPECT_EQ(api().NL_GetConfig(h, eNL_CURRENT_SLAVE, &value), 0);
        return value;
    }

    static constexpr unsigned kIdRegister = 120;
    /// The slaves the last detection found.
    mutable std::uint8_t mask_ = 0;
};

inline const Rv16Line kRv16;
inline const Rv8Line kRv8;
inline const RvLine kRv;
inline const Gx29Line kGx29;
inline const LineChip* const kChips[] = {&kRv16, &kRv8, &kRv, &kGx29};
inline const Gx39Line kGx39;
inline const NlLine kNl;
/// Every chip library with a BiSS line.
inline const LineChip* const kSixLibraries[] = {&kRv16, &kRv8, &kRv, &kGx29, &kGx39, &kNl};

}  // namespace test_lines
