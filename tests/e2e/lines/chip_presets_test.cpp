// Operations that take the position of one chip of a line, through the exports of the libraries
// loaded as hosts load them, over the simulated adapters: the position preset (RV16, RV8, RV), the
// calibration acquisition (RV16, RV8, RV), the preset value (GX29, GX39) and the sensor record (NL).
// Every chip of a line sits at a position of its own, so that an operation that takes another
// chip's position shows; each runs on the first, a middle and the last chip of lines of one, three
// and eight chips (one and three on the ZI3V, whose master decodes three data channels).
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "GX39_1SL_interface.h"
#include "NL_1SL_interface.h"
#include "e2e/gx39_1sl/gx39_api.h"
#include "e2e/gx_family/gx_chip_line.h"
#include "e2e/nl_1sl/nl_api.h"
#include "e2e/nl_1sl/nl_operations_api.h"
#include "line_chips.h"
#include "sim/control.h"
#include "sim/control_gx39.h"
#include "sim/control_nl.h"
#include "support/line_chip.h"
#include "support/sim_adapters.h"
#include "support/tree_path.h"

namespace {

using test_support::LineChip;
using test_support::LineHandle;
using test_support::SimAdapter;

/// The position of the RV-family chip at `slave`, in 1/4096 revolution: 57, 368, 679, ...
std::uint32_t counts(unsigned slave) {
    return 57 + 311 * slave;
}

/// The chips an operation runs on: the first, a middle one and the last of the line.
std::vector<unsigned> addressedSlaves(unsigned chips) {
    std::vector<unsigned> slaves{0};
    if (chips > 2) {
        slaves.push_back(chips / 2);
    }
    if (chips > 1) {
        slaves.push_back(chips - 1);
    }
    return slaves;
}

bool isZi3v(const SimAdapter& adapter) {
    return adapter.interfaceNumber == test_support::kZi3v.interfaceNumber;
}

// ---- The RV family: what the preset and the acquisition need beside the line adapter --------------

/// An RV-family library's preset and calibration acquisition of the addressed chip, and where its
/// chips keep their position offset.
class OffsetChip {
public:
    virtual ~OffsetChip() = default;
    virtual const LineChip& line() const = 0;
    /// Turns the magnet of the chip at `slave` to `position` counts.
    virtual void turn(unsigned slave, std::uint32_t position) const = 0;
    /// Reads the addressed chip's parameters into the handle's image, as a host does after
    /// addressing a chip.
    virtual int readParams(int h) const = 0;
    virtual int preset(int h, std::uint32_t position) const = 0;
    /// The presets asked for: the lowest, one between, the highest the library takes.
    virtual std::array<std::uint32_t, 3> presets() const = 0;
    /// The position offset the chip at `slave` holds in its registers.
    virtual std::uint32_t offsetHeld(unsigned slave) const = 0;
    /// The registers that hold it.
    virtual std::vector<unsigned> offsetRegisters() const = 0;
    /// The offset a preset to `position` gives a chip that read `read` with the offset `offset`.
    virtual std::uint32_t presetOffset(std::uint32_t position, std::uint32_t read,
                                       std::uint32_t offset) const = 0;
    /// What the chip reads after that preset, where the preset position is a reading of the chip.
    virtual std::optional<std::uint32_t> presetReading(std::uint32_t position, std::uint32_t read) const = 0;
    virtual int acquire(int h, std::uint32_t samples) const = 0;
    /// The raw positions of the last acquisition: `count` of them into `data`.
    virtual int rawPositions(int h, std::uint32_t count, std::int32_t* data) const = 0;
};

std::uint32_t chipRegister(unsigned slave, unsigned address) {
    std::uint8_t value = 0;
    sim_biss_get_register(slave, address, &value);
    return value;
}

class Rv16Offsets : public test_lines::Rv16Line, public OffsetChip {
public:
    const LineChip& line() const override { return *this; }
    void turn(unsigned slave, std::uint32_t position) const override {
        sim_rv16_set_magnet(slave, 0.0, position + 0.5);
    }
    int readParams(int h) const override { return api().RV16_ReadParams(h); }
    int preset(int h, std::uint32_t position) const override { return api().RV16_PresetPos(h, position); }
    std::array<std::uint32_t, 3> presets() const override { return {0, 1000, 4095}; }
    /// Registers 9 (bits 3..0) and 8.
    std::uint32_t offsetHeld(unsigned slave) const override {
        return (chipRegister(slave, 9) & 0x0Fu) << 8 | chipRegister(slave, 8);
    }
    std::vector<unsigned> offsetRegisters() const override { return {8, 9}; }
    std::uint32_t presetOffset(std::uint32_t position, std::uint32_t read,
                               std::uint32_t offset) const override {
        return (read + offset - position) & 0xFFFu;
    }
    std::optional<std::uint32_t> presetReading(std::uint32_t position, std::uint32_t) const override {
        return position;
    }
    int acquire(int h, std::uint32_t samples) const override { return api().RV16_Acquire(h, samples); }
    int rawPositions(int h, std::uint32_t count, std::int32_t* data) const override {
        return api().RV16_GetCalData(h, eRV16_CALDATA_RAW, &count, data);
    }
};

class Rv8Offsets : public test_lines::Rv8Line, public OffsetChip {
public:
    const LineChip& line() const override { return *this; }
    void turn(unsigned slave, std::uint32_t position) const override {
        sim_rv8_set_magnet(slave, 0.0, position + 0.5);
    }
    int readParams(int h) const override { return api().RV8_ReadParams(h); }
    int preset(int h, std::uint32_t position) const override { return api().RV8_PresetPos(h, position); }
    std::array<std::uint32_t, 3> presets() const override { return {0, 100, 255}; }
    /// Register 7.
    std::uint32_t offsetHeld(unsigned slave) const override { return chipRegister(slave, 7); }
    std::vector<unsigned> offsetRegisters() const override { return {7}; }
    std::uint32_t presetOffset(std::uint32_t position, std::uint32_t read,
                               std::uint32_t offset) const override {
        return (position + offset - (read >> 4) - 1) & 0xFFu;
    }
    /// RV8's preset position is not a reading of the chip: the offset it writes is checked alone.
    std::optional<std::uint32_t> presetReading(std::uint32_t, std::uint32_t) const override {
        return std::nullopt;
    }
    int acquire(int h, std::uint32_t samples) const override { return api().RV8_Acquire(h, samples); }
    int rawPositions(int h, std::uint32_t count, std::int32_t* data) const override {
        return api().RV8_GetCalData(h, eRV8_CALDATA_RAW, &count, data);
    }
};

class RvOffsets : public test_lines::RvLine, public OffsetChip {
public:
    const LineChip& line() const override { return *this; }
    void turn(unsigned slave, std::uint32_t position) const override {
        sim_rv_set_magnet(slave, 0.0, position + 0.5);
    }
    int readParams(int h) const override { return api().RV_ReadParams(h); }
    int preset(int h, std::uint32_t position) const override { return api().RV_PresetPos(h, position); }
    std::array<std::uint32_t, 3> presets() const override { return {0, 100, 255}; }
    /// Register 7, in 1/256 revolution.
    std::uint32_t offsetHeld(unsigned slave) const override { return chipRegister(slave, 7); }
    std::vector<unsigned> offsetRegisters() const override { return {7}; }
    std::uint32_t presetOffset(std::uint32_t position, std::uint32_t read,
                               std::uint32_t offset) const override {
        return ((read >> 4) + offset - position) & 0xFFu;
    }
    /// The preset position is in 1/256 revolution: the reading's upper eight bits.
    std::optional<std::uint32_t> presetReading(std::uint32_t position, std::uint32_t read) const override {
        return position << 4 | (read & 0x0Fu);
    }
    int acquire(int h, std::uint32_t samples) const override { return api().RV_Acquire(h, samples); }
    int rawPositions(int h, std::uint32_t count, std::int32_t* data) const override {
        return api().RV_GetCalData(h, eRV_CALDATA_RAW, &count, data);
    }
};

const Rv16Offsets kRv16Offsets;
const Rv8Offsets kRv8Offsets;
const RvOffsets kRvOffsets;

/// Configuration registers 0 to 15 of every chip of a line.
using LineRegisters = std::vector<std::array<std::uint32_t, 16>>;

LineRegisters lineRegisters(unsigned chips) {
    LineRegisters registers(chips);
    for (unsigned slave = 0; slave < chips; ++slave) {
        for (unsigned address = 0; address < 16; ++address) {
            registers[slave][address] = chipRegister(slave, address);
        }
    }
    return registers;
}

/// Every chip's reading, each read with the chip addressed.
std::vector<std::uint32_t> lineReadings(const LineChip& chip, int h, unsigned chips) {
    std::vector<std::uint32_t> readings(chips);
    for (unsigned slave = 0; slave < chips; ++slave) {
        EXPECT_EQ(chip.setSlave(h, slave), 0);
        EXPECT_EQ(chip.readPosition(h, &readings[slave]), 0)
            << "slave " << slave << ": " << chip.lastError(h);
    }
    return readings;
}

/// A line of `chips` chips of the library at 57, 368, 679, ... counts on `adapter`, on a handle
/// that counted them after selecting the adapter.
class OffsetLine {
public:
    OffsetLine(const OffsetChip& chip, const SimAdapter& adapter, unsigned chips)
        : chip_(chip), line_(chip.line()), chips_(chips) {
        test_support::prepareForLoadedLibrary(adapter);
        line_.prepareAdapter(adapter);
        sim_biss_reset();
        line_.attachLine(chips);
        for (unsigned slave = 0; slave < chips; ++slave) {
            chip.turn(slave, counts(slave));
        }
        handle_.emplace(line_);
        ready = handle_->opened && line_.setSlave(h(), 0) == 0 && line_.setSlaveCount(h(), chips) == 0 &&
                line_.select(h(), adapter) == 0 && line_.detect(h()) == 0 && line_.slaveCount(h()) == chips;
    }
    int h() const { return handle_->h; }
    const LineChip& line() const { return line_; }
    /// Addresses the chip at `slave` and reads its parameters.
    void address(unsigned slave) const {
        ASSERT_EQ(line_.setSlave(h(), slave), 0);
        ASSERT_EQ(chip_.readParams(h()), 0) << line_.lastError(h());
    }
    /// Addresses the last chip of the line and reads its parameters, then tells the handle that
    /// the line ends before it: `operation` gives 7 and leaves every chip's registers as they
    /// were. The handle is told the whole line again after it.
    template <class Operation>
    void expectRefusedBeyondTheLine(Operation operation) const {
        const unsigned last = chips_ - 1;
        SCOPED_TRACE("slave " + std::to_string(last) + " on a line said to end before it");
        ASSERT_NO_FATAL_FAILURE(address(last));
        ASSERT_EQ(line_.setSlaveCount(h(), last), 0);
        const LineRegisters registers = lineRegisters(chips_);
        EXPECT_EQ(operation(), 7) << line_.lastError(h());
        EXPECT_EQ(lineRegisters(chips_), registers) << "registers 0 to 15 of every chip";
        ASSERT_EQ(line_.setSlaveCount(h(), chips_), 0);
    }

    bool ready = false;

private:
    const OffsetChip& chip_;
    const LineChip& line_;
    unsigned chips_;
    std::optional<LineHandle> handle_;
};

// ---- GX29 and GX39: the preset value ------------------------------------------------------------

/// A GX library's preset value of the addressed chip of a line, each chip at a singleturn
/// position of its own (test_gx::lineSingleturn).
class PresetValueChip {
public:
    virtual ~PresetValueChip() = default;
    virtual const char* name() const = 0;
    virtual bool runsOn(const SimAdapter&) const { return true; }
    virtual void attachLine(unsigned chips) const = 0;
    virtual int open(int* h) const = 0;
    virtual int close(int h) const = 0;
    virtual int select(int h, const SimAdapter& adapter) const = 0;
    /// Reads the parameters of the chip at slave 0, which counts the slaves (the chips of a line
    /// are alike).
    virtual int detect(int h) const = 0;
    virtual int address(int h, unsigned slave) const = 0;
    virtual unsigned slaveCount(int h) const = 0;
    /// The parameters of the preset arithmetic: preset offset, direction, steps per revolution.
    virtual std::array<unsigned, 3> presetParams(int h) const = 0;
    virtual int singleturn(int h, std::uint32_t* value) const = 0;
    virtual int presetValue(int h, std::uint32_t* value) const = 0;
    virtual std::string lastError(int h) const = 0;
};

/// GX29 through its line adapter (line_chips.h), with its preset value and parameters.
class Gx29PresetValue : public PresetValueChip {
public:
    const char* name() const override { return "GX29"; }
    void attachLine(unsigned chips) const override { line().attachLine(chips); }
    int open(int* h) const override { return line().open(h); }
    int close(int h) const override { return line().close(h); }
    int select(int h, const SimAdapter& adapter) const override {
        if (const int r = line().setSlaveCount(h, 1); r != 0) {
            return r;
        }
        return line().select(h, adapter);
    }
    int detect(int h) const override { return line().detect(h); }
    int address(int h, unsigned slave) const override { return line().setSlave(h, slave); }
    unsigned slaveCount(int h) const override { return line().slaveCount(h); }
    std::array<unsigned, 3> presetParams(int h) const override {
        return {param(h, 44), param(h, 36), param(h, 43)};
    }
    int singleturn(int h, std::uint32_t* value) const override { return line().readPosition(h, value); }
    int presetValue(int h, std::uint32_t* value) const override {
        int preset = -1;
        const int r = api().GX29_CalcPresetValue(h, &preset);
        *value = static_cast<std::uint32_t>(preset);
        return r;
    }
    std::string lastError(int h) const override { return line().lastError(h); }

private:
    struct Api {
        explicit Api(const char* path) : library(test_support::treePath(path)) {
            GX29_CalcPresetValue = library.bind<decltype(&::GX29_CalcPresetValue)>("GX29_CalcPresetValue");
            GX29_GetParam = library.bind<decltype(&::GX29_GetParam)>("GX29_GetParam");
        }
        test_support::LoadedLibrary library;
        decltype(&::GX29_CalcPresetValue) GX29_CalcPresetValue;
        decltype(&::GX29_GetParam) GX29_GetParam;
    };
    static const Api& api() {
        static const Api* loaded = new Api(GX29_LIBRARY);
        return *loaded;
    }
    static const LineChip& line() { return test_lines::kGx29; }
    static unsigned param(int h, unsigned index) {
        unsigned high = 0, low = 0;
        EXPECT_EQ(api().GX29_GetParam(h, index, &high, &low), 0);
        return low;
    }
};

/// GX39 on the RU4Z and VO5Z, its BiSS adapters; every chip of the line with the frame of slave 0
/// of test_gx::kLineChips.
class Gx39PresetValue : public PresetValueChip {
public:
    const char* name() const override { return "GX39"; }
    bool runsOn(const SimAdapter& adapter) const override { return !isZi3v(adapter); }
    void attachLine(unsigned chips) const override {
        sim_gx_reset();
        for (unsigned id = 0; id < chips; ++id) {
            ASSERT_GE(test_gx::attachChip(sim_gx39_attach_biss, id, 0), 0) << "slave " << id;
        }
    }
    int open(int* h) const override { return api().GX39_Open(h); }
    int close(int h) const override { return api().GX39_Close(h); }
    /// The library's interfaces 2 and 3 are the BiSS layer's 5 and 6.
    int select(int h, const SimAdapter& adapter) const override {
        if (const int r = api().GX39_SetInterface(h, adapter.interfaceNumber - 3, ""); r != 0) {
            return r;
        }
        return api().GX39_UseRevision(h, SIM_GX39_REVISION);
    }
    int detect(int h) const override { return api().GX39_ReadParams(h); }
    int address(int h, unsigned slave) const override {
        return api().GX39_SetConfig(h, eGX39_CONFIG_SLAVE_INDEX, static_cast<int>(slave));
    }
    unsigned slaveCount(int h) const override {
        unsigned count = 0;
        EXPECT_EQ(api().GX39_GetConfig(h, eGX39_CONFIG_SLAVE_COUNT, &count), 0);
        return count;
    }
    std::array<unsigned, 3> presetParams(int h) const override {
        return {param(h, 19), param(h, 14), param(h, 18)};
    }
    int singleturn(int h, std::uint32_t* value) const override {
        int mt = 0, st = 0, upper = 0, lower = 0, extra = 0;
        const int r = api().GX39_ReadBissPosition(h, &mt, &st, &upper, &lower, &extra);
        *value = static_cast<std::uint32_t>(st);
        return r;
    }
    int presetValue(int h, std::uint32_t* value) const override {
        unsigned preset = 0xFFFFFFFFu;
        const int r = api().GX39_CalcPresetValue(h, &preset);
        *value = preset;
        return r;
    }
    std::string lastError(int h) const override {
        int code = 0, type = 0;
        char text[GX39_ERROR_TEXT_SIZE] = {};
        api().GX39_GetLastError(h, &code, &type, text);
        return std::to_string(code) + " " + text;
    }

private:
    static const test_support::Gx39Api& api() {
        static const test_support::Gx39Api* loaded =
            new test_support::Gx39Api(test_support::treePath(GX39_LIBRARY));
        return *loaded;
    }
    static unsigned param(int h, unsigned index) {
        unsigned high = 0, low = 0;
        EXPECT_EQ(api().GX39_GetParam(h, index, &high, &low), 0);
        return low;
    }
};

const Gx29PresetValue kGx29PresetValue;
const Gx39PresetValue kGx39PresetValue;

// ---- NL: the sensor record ----------------------------------------------------------------------

/// The NL library's exports for the sensor record of the current slave.
struct NlLibrary {
    NlLibrary() : api(test_support::treePath(NL_LIBRARY)), operations(api.library) {}
    test_support::NlApi api;
    test_support::NlOperationsApi operations;
};

const NlLibrary& nl() {
    static const NlLibrary* loaded = new NlLibrary;
    return *loaded;
}

/// The multiturn and single-turn values the NL chip at `slave` sends.
std::uint32_t nlMultiturn(unsigned slave) {
    return 0x100 + slave;
}
std::uint32_t nlSingleturn(unsigned slave) {
    return 0x12345 + 0x1111 * slave;
}

// ---- The table ----------------------------------------------------------------------------------

/// One operation of one library on the addressed chip of a line.
class LineOperation {
public:
    virtual ~LineOperation() = default;
    /// The operation and the library, as the row's name shows them.
    virtual std::string name() const = 0;
    virtual bool runsOn(const SimAdapter&) const { return true; }
    virtual void run(const SimAdapter& adapter, unsigned chips) const = 0;
};

/// Presetting the addressed chip to P: that chip gets the offset computed from its own reading
/// (and reads P where P is a reading of the chip); every chip keeps the other registers it had,
/// and every other chip its offset and its reading. A slave beyond the line is refused.
class PresetOfTheAddressedChip : public LineOperation {
public:
    explicit PresetOfTheAddressedChip(const OffsetChip& chip) : chip_(chip) {}
    std::string name() const override { return std::string("Preset_") + chip_.line().name(); }
    void run(const SimAdapter& adapter, unsigned chips) const override {
        const OffsetLine line(chip_, adapter, chips);
        ASSERT_TRUE(line.ready) << line.line().lastError(line.h());
        const int h = line.h();
        const std::vector<unsigned> slaves = addressedSlaves(chips);
        for (std::size_t k = 0; k < slaves.size(); ++k) {
            const unsigned s = slaves[k];
            const std::uint32_t position = chip_.presets()[(k + 1) % 3];
            SCOPED_TRACE("slave " + std::to_string(s) + " preset to " + std::to_string(position));
            const std::vector<std::uint32_t> readings = lineReadings(line.line(), h, chips);
            ASSERT_NO_FATAL_FAILURE(line.address(s));
            const LineRegisters registers = lineRegisters(chips);
            const std::uint32_t offset = chip_.offsetHeld(s);

            ASSERT_EQ(chip_.preset(h, position), 0) << line.line().lastError(h);

            EXPECT_EQ(chip_.offsetHeld(s), chip_.presetOffset(position, readings[s], offset));
            LineRegisters expected = registers;
            for (const unsigned address : chip_.offsetRegisters()) {
                expected[s][address] = chipRegister(s, address);
            }
            EXPECT_EQ(lineRegisters(chips), expected) << "registers 0 to 15 of every chip";
            std::vector<std::uint32_t> after = lineReadings(line.line(), h, chips);
            if (const std::optional<std::uint32_t> reading = chip_.presetReading(position, readings[s])) {
                EXPECT_EQ(after[s], *reading) << "the preset chip";
            }
            after[s] = readings[s];
            EXPECT_EQ(after, readings) << "the other chips";
        }
        if (chips > 1) {
            line.expectRefusedBeyondTheLine([&] { return chip_.preset(h, chip_.presets()[1]); });
        }
    }

private:
    const OffsetChip& chip_;
};

/// The calibration acquisition stores the addressed chip's positions (RU4Z and VO5Z only); a slave
/// beyond the line is refused.
class AcquisitionOfTheAddressedChip : public LineOperation {
public:
    explicit AcquisitionOfTheAddressedChip(const OffsetChip& chip) : chip_(chip) {}
    std::string name() const override { return std::string("Acquisition_") + chip_.line().name(); }
    bool runsOn(const SimAdapter& adapter) const override { return !isZi3v(adapter); }
    void run(const SimAdapter& adapter, unsigned chips) const override {
        constexpr std::uint32_t kSamples = 64;
        const OffsetLine line(chip_, adapter, chips);
        ASSERT_TRUE(line.ready) << line.line().lastError(line.h());
        const int h = line.h();
        for (const unsigned s : addressedSlaves(chips)) {
            SCOPED_TRACE("slave " + std::to_string(s));
            ASSERT_NO_FATAL_FAILURE(line.address(s));
            std::uint32_t reading = 0;
            ASSERT_EQ(line.line().readPosition(h, &reading), 0) << line.line().lastError(h);
            EXPECT_EQ(reading, counts(s));
            ASSERT_EQ(chip_.acquire(h, kSamples), 0) << line.line().lastError(h);
            std::vector<std::int32_t> raw(kSamples, -1);
            ASSERT_EQ(chip_.rawPositions(h, kSamples, raw.data()), 0) << line.line().lastError(h);
            EXPECT_EQ(raw, std::vector<std::int32_t>(kSamples, static_cast<std::int32_t>(reading)));
        }
        if (chips > 1) {
            line.expectRefusedBeyondTheLine([&] { return chip_.acquire(h, kSamples); });
        }
    }

private:
    const OffsetChip& chip_;
};

/// The preset value of the addressed chip comes from its own singleturn position: with preset
/// offset 0, counting up and 2^26 steps per revolution, ((2^26 − singleturn) >> 10) AND 0xFFFF.
class PresetValueOfTheAddressedChip : public LineOperation {
public:
    explicit PresetValueOfTheAddressedChip(const PresetValueChip& chip) : chip_(chip) {}
    std::string name() const override { return std::string("PresetValue_") + chip_.name(); }
    bool runsOn(const SimAdapter& adapter) const override { return chip_.runsOn(adapter); }
    void run(const SimAdapter& adapter, unsigned chips) const override {
        test_support::prepareForLoadedLibrary(adapter);
        sim_biss_reset();
        ASSERT_NO_FATAL_FAILURE(chip_.attachLine(chips));
        int h = 0;
        ASSERT_EQ(chip_.open(&h), 0);
        const struct Closer {
            const PresetValueChip& chip;
            int h;
            ~Closer() { EXPECT_EQ(chip.close(h), 0); }
        } closer{chip_, h};
        ASSERT_EQ(chip_.select(h, adapter), 0) << chip_.lastError(h);
        ASSERT_EQ(chip_.detect(h), 0) << chip_.lastError(h);
        ASSERT_EQ(chip_.slaveCount(h), chips);
        ASSERT_EQ(chip_.presetParams(h), (std::array<unsigned, 3>{0, 0, 0}));
        for (const unsigned s : addressedSlaves(chips)) {
            SCOPED_TRACE("slave " + std::to_string(s));
            ASSERT_EQ(chip_.address(h, s), 0) << chip_.lastError(h);
            std::uint32_t singleturn = 0;
            ASSERT_EQ(chip_.singleturn(h, &singleturn), 0) << chip_.lastError(h);
            EXPECT_EQ(singleturn, static_cast<std::uint32_t>(test_gx::lineSingleturn(s)));
            std::uint32_t preset = 0;
            ASSERT_EQ(chip_.presetValue(h, &preset), 0) << chip_.lastError(h);
            EXPECT_EQ(preset, (((1u << 26) - static_cast<std::uint32_t>(test_gx::lineSingleturn(s))) >> 10) &
                                  0xFFFFu);
        }
    }

private:
    const PresetValueChip& chip_;
};

/// NL has no preset: its one place that takes one chip's position out of the line's frame is the
/// sensor record of the current slave.
class NlSensorRecordOfTheCurrentSlave : public LineOperation {
public:
    std::string name() const override { return "SensorRecord_NL"; }
    void run(const SimAdapter& adapter, unsigned chips) const override {
        const NlLibrary& library = nl();
        sim_biss_reset();
        test_support::prepareForLoadedLibrary(adapter);
        for (unsigned id = 0; id < chips; ++id) {
            ASSERT_EQ(sim_nl_attach(id), 0);
            ASSERT_EQ(sim_nl_set_sensor(id, nlMultiturn(id), nlSingleturn(id), 0, 0, 0), 0);
        }
        std::int32_t h = 0;
        ASSERT_EQ(library.api.NL_Open(&h), 0);
        const struct Closer {
            const NlLibrary& library;
            std::int32_t h;
            ~Closer() { EXPECT_EQ(library.api.NL_Close(h), 0); }
        } closer{library, h};
        ASSERT_EQ(library.api.NL_SetInterface(h, static_cast<NL_InterfaceEnum>(adapter.interfaceNumber - 2)),
                  0);
        std::uint8_t mask = 0;
        ASSERT_EQ(library.operations.NL_DetectBissConfiguration(h, &mask), 0);
        ASSERT_EQ(mask, (1u << chips) - 1);
        for (const unsigned s : addressedSlaves(chips)) {
            SCOPED_TRACE("slave " + std::to_string(s));
            ASSERT_EQ(library.api.NL_SetConfig(h, eNL_CURRENT_SLAVE, s), 0);
            std::array<std::uint32_t, NL_SENSOR_WORDS> record{};
            ASSERT_EQ(library.operations.NL_ReadSens(h, record.data()), 0);
            EXPECT_EQ(record,
                      (std::array<std::uint32_t, NL_SENSOR_WORDS>{nlMultiturn(s), nlSingleturn(s), 0, 0, 0}));
        }
    }
};

const PresetOfTheAddressedChip kPresets[] = {PresetOfTheAddressedChip(kRv16Offsets),
                                             PresetOfTheAddressedChip(kRv8Offsets),
                                             PresetOfTheAddressedChip(kRvOffsets)};
const AcquisitionOfTheAddressedChip kAcquisitions[] = {AcquisitionOfTheAddressedChip(kRv16Offsets),
                                                       AcquisitionOfTheAddressedChip(kRv8Offsets),
                                                       AcquisitionOfTheAddressedChip(kRvOffsets)};
const PresetValueOfTheAddressedChip kPresetValues[] = {PresetValueOfTheAddressedChip(kGx29PresetValue),
                                                       PresetValueOfTheAddressedChip(kGx39PresetValue)};
const NlSensorRecordOfTheCurrentSlave kSensorRecord;

struct Row {
    const LineOperation* operation;
    const SimAdapter* adapter;
    unsigned chips;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.operation->name() << " on the " << row.adapter->name << ", " << row.chips << " chips";
}

class OneChipOfALine : public ::testing::TestWithParam<Row> {};

TEST_P(OneChipOfALine, TakesThatChipsPosition) {
    GetParam().operation->run(*GetParam().adapter, GetParam().chips);
}

std::vector<Row> rows() {
    std::vector<const LineOperation*> operations;
    for (const auto& o : kPresets) {
        operations.push_back(&o);
    }
    for (const auto& o : kAcquisitions) {
        operations.push_back(&o);
    }
    for (const auto& o : kPresetValues) {
        operations.push_back(&o);
    }
    operations.push_back(&kSensorRecord);
    std::vector<Row> table;
    for (const LineOperation* operation : operations) {
        for (const SimAdapter& adapter : test_support::kSimAdapters) {
            if (!operation->runsOn(adapter)) {
                continue;
            }
            const std::vector<unsigned> lines =
                isZi3v(adapter) ? std::vector<unsigned>{1, 3} : std::vector<unsigned>{1, 3, 8};
            for (const unsigned chips : lines) {
                table.push_back({operation, &adapter, chips});
            }
        }
    }
    return table;
}

INSTANTIATE_TEST_SUITE_P(Lines, OneChipOfALine, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return info.param.operation->name() + "_" + info.param.adapter->name + "_" +
                                    std::to_string(info.param.chips) + "_chips";
                         });

}  // namespace
