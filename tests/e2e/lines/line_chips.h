// The line adapters (support/line_chip.h) of the RV16, RV8, RV and GX29 libraries, loaded as hosts
// load them, for the tables of lines of several simulated chips in this folder. Each library is
// loaded once per test program and kept, as a host keeps its chip library.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "e2e/gx29_1sl/gx29_api.h"
#include "e2e/gx_family/gx_chip_line.h"
#include "rv16_api.h"
#include "rv8_api.h"
#include "rv_api.h"
#include "sim/control.h"
#include "sim/control_gx29.h"
#include "support/line_chip.h"
#include "support/rv_family_session.h"
#include "support/sim_adapters.h"
#include "support/tree_path.h"

namespace test_lines {

using test_support::LineChip;
using test_support::SimAdapter;

/// What the RV-family line adapters share: the stand calls of the library's `Library`
/// description, the library loaded once per program and kept, as a host keeps its chip library.
template <class Library>
class FamilyLine : public LineChip {
public:
    using Api = typename Library::Api;
    explicit FamilyLine(const char* path) : path_(path) {}

    void prepareAdapter(const SimAdapter& adapter) const override {
        if constexpr (requires { Library::prepareAdapter(adapter); }) {
            Library::prepareAdapter(adapter);
        }
    }
    int open(int* h) const override { return Calls::open(api(), h); }
    int close(int h) const override { return Calls::close(api(), h); }
    int select(int h, const SimAdapter& adapter) const override { return Library::select(api(), h, adapter); }
    std::string lastError(int h) const override {
        std::string text;
        const int code = Calls::lastError(api(), h, text);
        return std::to_string(code) + " " + text;
    }
    /// Each chip's data channel of the sensor frame: 14 data bits and the 6-bit CRC 0x43.
    std::optional<test_support::SensorChannel> masterDumpChannel() const override {
        return test_support::SensorChannel{14, 0x43};
    }

protected:
    using Calls = test_support::StandCalls<Library>;
    const Api& api() const {
        if (api_ == nullptr) {
            api_ = new Api(test_support::treePath(path_));
        }
        return *api_;
    }

private:
    const char* path_;
    mutable const Api* api_ = nullptr;
};

class Rv16Line : public FamilyLine<test_support::Rv16Library> {
public:
    Rv16Line() : FamilyLine(RV16_LIBRARY) {}
    const char* name() const override { return "RV16"; }
    void attachLine(unsigned chips) const override {
        for (unsigned id = 0; id < chips; ++id) {
            ASSERT_EQ(sim_rv16_attach(id), 0);
            sim_rv16_set_magnet(id, 0.0, 100.0 * (id + 1) + 0.5);
            sim_biss_set_register(id, test_support::kIdRegister, static_cast<std::uint8_t>(0x50 + id));
        }
    }
    unsigned selected(int h) const override {
        RV16_InterfaceEnum current = eRV16_INTERFACE_NONE;
        EXPECT_EQ(api().RV16_GetInterface(h, &current), 0);
        return current == eRV16_INTERFACE_NONE ? 0 : current + 3;
    }
    int deselect(int h) const override { return api().RV16_SetInterface(h, eRV16_INTERFACE_NONE, ""); }
    int setSlave(int h, unsigned id) const override {
        return api().RV16_SetConfig(h, eRV16_CFG_SLAVE_ID, id);
    }
    int setSlaveCount(int h, unsigned count) const override {
        return api().RV16_SetConfig(h, eRV16_CFG_SLAVE_COUNT, count);
    }
    unsigned slaveCount(int h) const override { return config(h, eRV16_CFG_SLAVE_COUNT); }
    int detect(int h) const override { return api().RV16_ReadParams(h); }
    int initialize(int h) const override { return api().RV16_Initialize(h); }
    int writeVerified(int h, std::uint8_t value) const override {
        return api().RV16_SetRegister(h, verifiedRegister(), value, eRV16_WRITE_VERIFY);
    }
    unsigned verifiedRegister() const override { return 12; }
    int read(int h, unsigned address, std::uint32_t* value) const override {
        std::uint32_t count = 1;
        return api().RV16_ReadRegister(h, address, &count, value);
    }
    int writeParams(int h, std::uint8_t value) const override {
        if (const int r = api().RV16_SetParam(h, eRV16_PARAM_45, value, eRV16_WRITE_IMAGE); r != 0) {
            return r;
        }
        std::array<std::uint32_t, RV16_WRITE_PARAMS_FLAGS> flags{};
        return api().RV16_WriteParams(h, 0, flags.data());
    }
    unsigned paramsRegister() const override { return 11; }
    /// A read that fails leaves every output as it was.
    int readPosition(int h, std::uint32_t* position) const override {
        std::array<std::uint32_t, RV16_MAX_SLAVES> positions, errors, warnings;
        positions.fill(kUntouched);
        errors.fill(kUntouched);
        warnings.fill(kUntouched);
        std::uint32_t status = kUntouched, ports = kUntouched, gain = kUntouched;
        const int r =
            api().RV16_ReadSens(h, positions.data(), errors.data(), warnings.data(), &status, &ports, &gain);
        if (r != 0) {
            for (const auto* outputs : {&positions, &errors, &warnings}) {
                for (const std::uint32_t output : *outputs) {
                    EXPECT_EQ(output, kUntouched) << "result " << r;
                }
            }
            for (const std::uint32_t output : {status, ports, gain}) {
                EXPECT_EQ(output, kUntouched) << "result " << r;
            }
            return r;
        }
        // One entry per slave on the line, the last on the line first.
        const unsigned slaves = config(h, eRV16_CFG_SLAVE_COUNT);
        const unsigned slave = config(h, eRV16_CFG_SLAVE_ID);
        *position = slave < slaves && slaves <= RV16_MAX_SLAVES ? positions[slaves - 1 - slave] : 0;
        return r;
    }
    /// Each slave's position has the resolution the parameter read found in its registers 6 and 7;
    /// before one, none is known, which gives the two top bits of the twelve.
    std::uint32_t positionRead(unsigned slave, bool detected) const override {
        const std::uint32_t counts = LineChip::positionRead(slave, detected);
        return detected ? counts : counts >> 10;
    }
    int presetFromPosition(int h) const override { return api().RV16_PresetPos(h, 100); }
    /// The preset sets the chip's direction and resolution for its read and writes them back.
    bool presetWritesAroundTheRead() const override { return true; }
    int saveMasterConfig(int h, const char* fileName) const override {
        return api().RV16_SaveMasterConfig(h, fileName);
    }

private:
    unsigned config(int h, RV16_ConfigDataEnum id) const {
        std::uint32_t value = 0;
        EXPECT_EQ(api().RV16_GetConfig(h, id, &value), 0);
        return value;
    }
    /// Outputs a read must not write when it fails.
    static constexpr std::uint32_t kUntouched = 0xA5A5A5A5;
};

class Rv8Line : public FamilyLine<test_support::Rv8Library> {
public:
    Rv8Line() : FamilyLine(RV8_LIBRARY) {}
    const char* name() const override { return "RV8"; }
    void attachLine(unsigned chips) const override {
        for (unsigned id = 0; id < chips; ++id) {
            ASSERT_EQ(sim_rv8_attach(id), 0);
            sim_rv8_set_otp(id, 2, 0x80);  // register 2 holds bit 7 whatever is written
            sim_rv8_set_magnet(id, 0.0, 100.0 * (id + 1) + 0.5);
            sim_biss_set_register(id, test_support::kIdRegister, static_cast<std::uint8_t>(0x50 + id));
        }
    }
    unsigned selected(int h) const override {
        RV8_InterfaceEnum current = eRV8_INTERFACE_NONE;
        EXPECT_EQ(api().RV8_GetInterface(h, &current), 0);
        return current;
    }
    int deselect(int h) const override { return api().RV8_SetInterface(h, eRV8_INTERFACE_NONE, ""); }
    int setSlave(int h, unsigned id) const override { return api().RV8_SetConfig(h, eRV8_SENSID, id); }
    int setSlaveCount(int h, unsigned count) const override {
        return api().RV8_SetConfig(h, eRV8_SLAVECOUNT, count);
    }
    unsigned slaveCount(int h) const override {
        std::uint32_t value = 0;
        EXPECT_EQ(api().RV8_GetConfig(h, eRV8_SLAVECOUNT, &value), 0);
        return value;
    }
    int detect(int h) const override { return api().RV8_ReadParams(h); }
    int initialize(int h) const override { return api().RV8_Initialize(h); }
    int writeVerified(int h, std::uint8_t value) const override {
        return api().RV8_SetRegister(h, verifiedRegister(), value, eRV8_WRITE_VERIFY);
    }
    unsigned verifiedRegister() const override { return 10; }
    int read(int h, unsigned address, std::uint32_t* value) const override {
        std::uint32_t count = 1;
        return api().RV8_ReadRegister(h, address, &count, value);
    }
    int writeParams(int h, std::uint8_t value) const override {
        if (const int r = api().RV8_SetParam(h, eRV8_PARAM_26, value, eRV8_WRITE_IMAGE); r != 0) {
            return r;
        }
        std::array<std::uint32_t, RV8_WRITE_PARAMS_FLAGS> flags{};
        return api().RV8_WriteParams(h, 0, flags.data());
    }
    unsigned paramsRegister() const override { return 9; }
    /// A read that fails leaves its status as it was.
    int readPosition(int h, std::uint32_t* position) const override {
        std::uint32_t status = kUntouched;
        const int r = api().RV8_ReadSens(h, position, &status);
        if (r != 0) {
            EXPECT_EQ(status, kUntouched) << "result " << r;
        }
        return r;
    }
    int presetFromPosition(int h) const override { return api().RV8_PresetPos(h, 100); }
    bool presetWritesAroundTheRead() const override { return false; }
    int saveMasterConfig(int h, const char* fileName) const override {
        return api().RV8_SaveMasterConfig(h, fileName);
    }

private:
    static constexpr std::uint32_t kUntouched = 0xA5A5A5A5;
};

class RvLine : public FamilyLine<test_support::RvLibrary> {
public:
    RvLine() : FamilyLine(RV_LIBRARY) {}
    const char* name() const override { return "RV"; }
    void attachLine(unsigned chips) const override {
        for (unsigned id = 0; id < chips; ++id) {
            ASSERT_EQ(sim_rv_attach(id), 0);
            sim_rv_set_magnet(id, 0.0, 100.0 * (id + 1) + 0.5);
            sim_biss_set_register(id, test_support::kIdRegister, static_cast<std::uint8_t>(0x50 + id));
        }
    }
    unsigned selected(int h) const override {
        RV_InterfaceEnum current = eRV_INTERFACE_NONE;
        EXPECT_EQ(api().RV_GetInterface(h, &current), 0);
        return current;
    }
    int deselect(int h) const override { return api().RV_SetInterface(h, eRV_INTERFACE_NONE, ""); }
    int setSlave(int h, unsigned id) const override { return api().RV_SetConfig(h, eRV_SENSID, id); }
    int setSlaveCount(int h, unsigned count) const override {
        return api().RV_SetConfig(h, eRV_SLAVECOUNT, count);
    }
    unsigned slaveCount(int h) const override {
        std::uint32_t value = 0;
        EXPECT_EQ(api().RV_GetConfig(h, eRV_SLAVECOUNT, &value), 0);
        return value;
    }
    /// The RV library counts the slaves when it re-initialises the link.
    int detect(int h) const override { return api().RV_Initialize(h); }
    int initialize(int h) const override { return api().RV_Initialize(h); }
    int writeVerified(int h, std::uint8_t value) const override {
        return api().RV_SetRegister(h, verifiedRegister(), value, eRV_WRITE_VERIFY);
    }
    unsigned verifiedRegister() const override { return 12; }
    int read(int h, unsigned address, std::uint32_t* value) const override {
        std::uint32_t count = 1;
        return api().RV_ReadRegister(h, address, &count, value);
    }
    int writeParams(int h, std::uint8_t value) const override {
        if (const int r = api().RV_SetParam(h, eRV_PARAM_27, value, eRV_WRITE_IMAGE); r != 0) {
            return r;
        }
        std::array<std::uint32_t, RV_WRITE_PARAMS_FLAGS> flags{};
        return api().RV_WriteParams(h, 0, flags.data());
    }
    unsigned paramsRegister() const override { return 11; }
    /// A read that fails leaves its status as it was.
    int readPosition(int h, std::uint32_t* position) const override {
        std::uint32_t status = kUntouched;
        const int r = api().RV_ReadSens(h, position, &status);
        if (r != 0) {
            EXPECT_EQ(status, kUntouched) << "result " << r;
        }
        return r;
    }
    int presetFromPosition(int h) const override { return api().RV_PresetPos(h, 100); }
    /// The preset sets the chip's direction and resolution for its read and writes them back.
    bool presetWritesAroundTheRead() const override { return true; }
    int saveMasterConfig(int h, const char* fileName) const override {
        return api().RV_SaveMasterConfig(h, fileName);
    }

private:
    static constexpr std::uint32_t kUntouched = 0xA5A5A5A5;
};

/// GX29: register words through the chip's window, each chip of the line (test_gx::attachChip) at
/// a position of its own with its id in word 0x4000; a fresh handle takes its revision and counts
/// the slaves by reading the parameters after selecting (its position frame needs what that read
/// learns of each slave, so it learns its line in no other way); the library has no master dump.
class Gx29Line : public LineChip {
public:
    const char* name() const override { return "GX29"; }
    void attachLine(unsigned chips) const override {
        sim_gx_reset();
        chips_.clear();
        for (unsigned id = 0; id < chips; ++id) {
            const int n = test_gx::attachChip(sim_gx29_attach_biss, id, 0);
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

    int open(int* h) const override { return api().gx.GX29_Open(h); }
    int close(int h) const override { return api().gx.GX29_Close(h); }
    /// The library's interfaces 3, 4, 5 are the BiSS layer's 4, 5, 6.
    int select(int h, const SimAdapter& adapter) const override {
        return api().gx.GX29_SetInterface(h, static_cast<int>(adapter.interfaceNumber) - 1, "");
    }
    unsigned selected(int h) const override {
        int current = eGX29_INTERFACE_NONE;
        EXPECT_EQ(api().gx.GX29_GetInterface(h, &current), 0);
        return current == eGX29_INTERFACE_NONE ? 0 : static_cast<unsigned>(current) + 1;
    }
    int deselect(int h) const override { return api().gx.GX29_SetInterface(h, eGX29_INTERFACE_NONE, ""); }
    std::string lastError(int h) const override {
        int code = 0, type = 0;
        char text[GX29_ERROR_TEXT_SIZE] = {};
        api().gx.GX29_GetLastError(h, &code, &type, text);
        return std::to_string(code) + " " + text;
    }

    int setSlave(int h, unsigned id) const override {
        return api().gx.GX29_SetConfig(h, eGX29_CONFIG_SLAVE_INDEX, static_cast<int>(id));
    }
    int setSlaveCount(int h, unsigned count) const override {
        return api().gx.GX29_SetConfig(h, eGX29_CONFIG_SLAVE_COUNT, static_cast<int>(count));
    }
    unsigned slaveCount(int h) const override { return config(h, eGX29_CONFIG_SLAVE_COUNT); }
    /// The parameter read of a handle with its revision in use counts the slaves on the line.
    int detect(int h) const override {
        if (const int r = api().gx.GX29_UseRevision(h, kRevision); r != 0) {
            return r;
        }
        return api().GX29_ReadParams(h);
    }
    bool detectsLine() const override { return true; }
    /// The link set-up of a first selection runs while the handle has no adapter yet, and so
    /// writes no master parameters.
    bool firstSelectionTimesTheMaster() const override { return false; }
    int initialize(int h) const override { return api().gx.GX29_Initialize(h); }

    int writeVerified(int h, std::uint8_t value) const override {
        return api().gx.GX29_SetRegister(h, verifiedRegister(), value, eGX29_WRITE_VERIFY);
    }
    unsigned verifiedRegister() const override { return 0x0016; }
    int read(int h, unsigned address, std::uint32_t* value) const override {
        const int count = 1;
        int word = 0;
        const int r = api().gx.GX29_ReadRegister(h, address, &count, &word);
        *value = static_cast<std::uint32_t>(word);
        return r;
    }
    /// Parameter 245, the whole word 0x4008, set and written to the chip.
    int writeParams(int h, std::uint8_t value) const override {
        return api().GX29_SetParam(h, 245, 0, value, eGX29_WRITE);
    }
    unsigned paramsRegister() const override { return 0x4008; }

    /// The addressed slave's singleturn position; its multiturn position is checked here, and a
    /// read that fails leaves every output as it was.
    int readPosition(int h, std::uint32_t* position) const override {
        const unsigned slave = config(h, eGX29_CONFIG_SLAVE_INDEX);
        int p[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
        const int r = api().GX29_ReadBissPosition(h, &p[0], &p[1], &p[2], &p[3], &p[4]);
        if (r == 0) {
            EXPECT_EQ(p[0], test_gx::lineMultiturn(slave)) << "slave " << slave;
            *position = static_cast<std::uint32_t>(p[1]);
        } else {
            for (const int output : p) {
                EXPECT_EQ(output, kUntouched) << "slave " << slave << ", result " << r;
            }
        }
        return r;
    }
    std::uint32_t positionRead(unsigned slave, bool) const override {
        return static_cast<std::uint32_t>(test_gx::lineSingleturn(slave));
    }
    /// The preset value computed from the addressed chip's position; a computation that fails
    /// leaves it as it was.
    int presetFromPosition(int h) const override {
        int preset = kUntouched;
        const int r = api().GX29_CalcPresetValue(h, &preset);
        if (r != 0) {
            EXPECT_EQ(preset, kUntouched) << "result " << r;
        }
        return r;
    }
    bool presetWritesAroundTheRead() const override { return false; }

private:
    /// The exports beside the shared binding, bound by name.
    struct Api {
        explicit Api(const char* path) : gx(test_support::treePath(path)) {
            GX29_ReadParams = gx.library.bind<decltype(&::GX29_ReadParams)>("GX29_ReadParams");
            GX29_SetParam = gx.library.bind<decltype(&::GX29_SetParam)>("GX29_SetParam");
            GX29_ReadBissPosition =
                gx.library.bind<decltype(&::GX29_ReadBissPosition)>("GX29_ReadBissPosition");
            GX29_CalcPresetValue = gx.library.bind<decltype(&::GX29_CalcPresetValue)>("GX29_CalcPresetValue");
        }
        test_support::Gx29Api gx;
        decltype(&::GX29_ReadParams) GX29_ReadParams;
        decltype(&::GX29_SetParam) GX29_SetParam;
        decltype(&::GX29_ReadBissPosition) GX29_ReadBissPosition;
        decltype(&::GX29_CalcPresetValue) GX29_CalcPresetValue;
    };
    /// Loaded once per program and kept, as a host keeps its chip library.
    static const Api& api() {
        static const Api* loaded = new Api(GX29_LIBRARY);
        return *loaded;
    }
    unsigned config(int h, GX29_ConfigDataEnum id) const {
        unsigned value = 0;
        EXPECT_EQ(api().gx.GX29_GetConfig(h, id, &value), 0);
        return value;
    }

    static constexpr unsigned kIdWord = 0x4000;
    static constexpr unsigned kRevision = 0x9041;
    /// Outputs a position read or a preset must not write when it fails.
    static constexpr int kUntouched = -7;
    /// The simulator's numbers of the chips of the line attached last, by slave id.
    mutable std::vector<int> chips_;
};

inline const Rv16Line kRv16;
inline const Rv8Line kRv8;
inline const RvLine kRv;
inline const Gx29Line kGx29;
inline const LineChip* const kChips[] = {&kRv16, &kRv8, &kRv, &kGx29};

}  // namespace test_lines
