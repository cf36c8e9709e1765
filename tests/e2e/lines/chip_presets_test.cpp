// Operations that take the position of one chip of a line, through the exports of the libraries
// loaded as hosts load them, over the simulated adapters: the position preset (RV16, RV8, RV; with
// the chips sending BiSS and sending SSI, RV16 and RV8 also after a host write to a chip sending SSI
// that lost its USB transfer), the calibration acquisition (RV16, RV8, RV), the preset value (GX29,
// GX39) and the sensor record (NL). Every chip of a line sits at a position of its own, so that an
// operation that takes another chip's position shows; each runs on the first, a middle and the last
// chip of lines of one, three and eight chips (one and three on the ZI3V, whose master decodes
// three data channels).
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/gx_family/gx_chip_line.h"
#include "library_line_chips.h"
#include "sim/control.h"
#include "support/line_chip.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"

namespace {

using test_support::LineChip;
using test_support::LineHandle;
using test_support::MarkedRead;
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
    /// What the chip at `slave` reads at its magnet's position (counts(slave)), as its own settings
    /// shape it now.
    virtual std::uint32_t reading(unsigned slave) const = 0;
    /// The offset a preset to `position` gives the chip at `slave` that held the offset `offset`,
    /// in its own direction.
    virtual std::uint32_t presetOffset(unsigned slave, std::uint32_t position,
                                       std::uint32_t offset) const = 0;
    /// What the chip reads after that preset, at its own resolution.
    virtual std::uint32_t presetReading(unsigned slave, std::uint32_t position,
                                        std::uint32_t offset) const = 0;
    /// Switches the output of every chip of a line of `chips` to SSI (or back to BiSS), as a host
    /// does: the handle writes the output into each chip, which is what tells it how the chip
    /// sends (a value set in the image alone does not).
    virtual int sendSsi(int h, unsigned chips, bool ssi) const = 0;
    /// What the chip at `slave` reads at its magnet's position while it sends SSI.
    virtual std::uint32_t ssiReading(unsigned slave) const { return reading(slave); }
    /// Whether the preset writes to chips that send SSI: a library that writes its registers in
    /// BiSS frames only, which such a chip does not acknowledge, refuses it.
    virtual bool writesToSsiChips() const { return true; }
    virtual int acquire(int h, std::uint32_t samples) const = 0;
    /// The raw positions of the last acquisition: `count` of them into `data`.
    virtual int rawPositions(int h, std::uint32_t count, std::int32_t* data) const = 0;
};

std::uint32_t chipRegister(unsigned slave, unsigned address) {
    std::uint8_t value = 0;
    sim_biss_get_register(slave, address, &value);
    return value;
}

/// What the offset chips of the RV family share through their line adapter `Line`
/// (library_line_chips.h) and its library's calls.
template <class Line>
class FamilyOffsets : public Line, public OffsetChip {
public:
    const LineChip& line() const override { return *this; }
    void turn(unsigned slave, std::uint32_t position) const override { Line::turn(slave, position); }
    std::uint32_t reading(unsigned slave) const override {
        return this->positionAt(slave, counts(slave), true);
    }
    std::uint32_t ssiReading(unsigned slave) const override {
        return this->ssiPositionAt(slave, counts(slave));
    }
    int readParams(int h) const override { return this->calls.readParams(h); }
    int preset(int h, std::uint32_t position) const override { return this->calls.presetPos(h, position); }
    int acquire(int h, std::uint32_t samples) const override { return this->calls.acquire(h, samples); }
    int rawPositions(int h, std::uint32_t count, std::int32_t* data) const override {
        return this->calls.getCalData(h, this->calls.rawCalData, &count, data);
    }
    /// To SSI: the output parameter written into each chip while it sends BiSS, and its output
    /// stage switched at once (the simulated one would follow once the line is quiet). Back to
    /// BiSS: the output stages switched back first (a chip sending SSI takes no register write of
    /// this library in BiSS frames; a host powers it up again), then the parameter written into
    /// each chip. The addressed chip stays addressed.
    int sendSsi(int h, unsigned chips, bool ssi) const override {
        const unsigned addressed = this->config(h, this->calls.slaveConfig);
        for (unsigned slave = 0; slave < chips; ++slave) {
            if (!ssi) {
                this->calls.setSsiOutput(slave, 0);
            }
            if (const int r = this->calls.address(h, slave); r != 0) {
                return r;
            }
            if (const int r = beforeOutput(h, ssi); r != 0) {
                return r;
            }
            if (const int r =
                    this->calls.setParam(h, this->calls.ssiParam, ssi ? 1u : 0u, test_support::kToTheChip);
                r != 0) {
                return r;
            }
            if (ssi) {
                this->calls.setSsiOutput(slave, 1);
            }
        }
        return this->calls.address(h, addressed);
    }

protected:
    /// What the host writes into the addressed chip before its output (nothing, or 0).
    virtual int beforeOutput(int, bool) const { return 0; }
};

class Rv16Offsets : public FamilyOffsets<test_lines::Rv16Line> {
public:
    std::array<std::uint32_t, 3> presets() const override { return {0, 1000, 4095}; }
    /// Its preset with chips sending SSI runs on the stand-in of its unit tests
    /// (tests/library/rv16_1sl), whose chips take register writes in BiSS frames.
    bool writesToSsiChips() const override { return false; }
    /// Registers 9 (bits 3..0) and 8.
    std::uint32_t offsetHeld(unsigned slave) const override {
        return (chipRegister(slave, 9) & 0x0Fu) << 8 | chipRegister(slave, 8);
    }
    std::vector<unsigned> offsetRegisters() const override { return {8, 9}; }
    /// The preset measures at the full resolution counting up: the offset puts the magnet at the
    /// position, mirrored for a chip that counts the other way (register 7 bit 5).
    std::uint32_t presetOffset(unsigned slave, std::uint32_t position, std::uint32_t) const override {
        const std::uint32_t up = (chipRegister(slave, 7) & 0x20u) != 0 ? 4095 - position : position;
        return (counts(slave) - up) & 0xFFFu;
    }
    /// The position at the chip's resolution (registers 7 bits 1..0 and 6).
    std::uint32_t presetReading(unsigned slave, std::uint32_t position, std::uint32_t) const override {
        const std::uint32_t setting = (chipRegister(slave, 7) & 0x03u) << 8 | chipRegister(slave, 6);
        return position * (setting + 1) * 4 / 4096;
    }
};

/// RV8 and RV: the offset in register 7; presets of 0 to 255.
template <class Line>
class Register7Offsets : public FamilyOffsets<Line> {
public:
    std::array<std::uint32_t, 3> presets() const override { return {0, 100, 255}; }
    std::uint32_t offsetHeld(unsigned slave) const override { return chipRegister(slave, 7); }
    std::vector<unsigned> offsetRegisters() const override { return {7}; }
};

/// The offset in 1/256 revolution, added to the angle.
class Rv8Offsets : public Register7Offsets<test_lines::Rv8Line> {
public:
    bool writesToSsiChips() const override { return false; }

    std::uint32_t presetOffset(unsigned slave, std::uint32_t position, std::uint32_t offset) const override {
        return (position + offset - (read(slave, offset) >> 4) - 1) & 0xFFu;
    }
    /// The preset position is in 1/256 revolution, and the chip reads one step below it: the
    /// reading's upper eight bits are position − 1.
    std::uint32_t presetReading(unsigned slave, std::uint32_t position, std::uint32_t offset) const override {
        return ((position - 1) & 0xFFu) << 4 | (read(slave, offset) & 0x0Fu);
    }

private:
    /// What the chip read with the offset `offset`.
    static std::uint32_t read(unsigned slave, std::uint32_t offset) {
        return (counts(slave) + 16 * offset) & 0xFFFu;
    }
};

/// The offset in 1/256 revolution.
class RvOffsets : public Register7Offsets<test_lines::RvLine> {
public:
    /// The preset measures counting up, and counts the position in the chip's direction (register
    /// 8 bit 5).
    std::uint32_t presetOffset(unsigned slave, std::uint32_t position, std::uint32_t offset) const override {
        return ((upRead(slave, offset) >> 4) + offset - up(slave, position)) & 0xFFu;
    }
    /// The preset position is in 1/256 revolution: the upper eight bits of the reading counting up.
    std::uint32_t presetReading(unsigned slave, std::uint32_t position, std::uint32_t offset) const override {
        const std::uint32_t upReading = up(slave, position) << 4 | (upRead(slave, offset) & 0x0Fu);
        return mirrored(slave) ? 4095 - upReading : upReading;
    }
    /// SSI words are read whole: parameter 16 (register 6) of 130 written into every chip before
    /// it sends SSI.
    int beforeOutput(int h, bool ssi) const override {
        return ssi ? calls.setParam(h, eRV_PARAM_16, kWholeSsiWord, test_support::kToTheChip) : 0;
    }

private:
    static bool mirrored(unsigned slave) { return (chipRegister(slave, 8) & 0x20u) != 0; }
    static std::uint32_t up(unsigned slave, std::uint32_t position) {
        return mirrored(slave) ? 255 - position : position;
    }
    /// What the chip read counting up with the offset `offset`.
    static std::uint32_t upRead(unsigned slave, std::uint32_t offset) {
        return (counts(slave) - 16 * offset) & 0xFFFu;
    }

    static constexpr std::uint32_t kWholeSsiWord = 130;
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
        EXPECT_EQ(chip.calls.address(h, slave), 0);
        EXPECT_EQ(chip.readPosition(h, &readings[slave]), 0)
            << "slave " << slave << ": " << chip.calls.lastError(h);
    }
    return readings;
}

/// A line of `chips` chips of a library on `adapter`, on a handle that learnt it after selecting
/// the adapter (told its slave count first, where the library takes one from the host); `arrange`
/// runs on the chips once they are attached.
class LineOnAHandle {
public:
    template <class Arrange>
    LineOnAHandle(const LineChip& line, const SimAdapter& adapter, unsigned chips, Arrange arrange)
        : line_(line) {
        powerUpLine(line_, adapter, chips);
        const bool attached = !testing::Test::HasFatalFailure();
        arrange();
        handle_.emplace(line_);
        ready = attached && handle_->opened && line_.calls.address(h(), 0) == 0 &&
                (line_.detectsLine() || line_.calls.tellSlaveCount(h(), chips) == 0) &&
                line_.calls.select(h(), adapter) == 0 && line_.detect(h()) == 0 &&
                line_.slaveCount(h()) == chips;
    }
    LineOnAHandle(const LineChip& line, const SimAdapter& adapter, unsigned chips)
        : LineOnAHandle(line, adapter, chips, [] {}) {}
    int h() const { return handle_->h; }
    const LineChip& line() const { return line_; }
    /// Closes the handle now; the close's code.
    int close() { return handle_->close(); }

    bool ready = false;

private:
    const LineChip& line_;
    std::optional<LineHandle> handle_;
};

/// A line of `chips` chips of an RV-family library at 57, 368, 679, ... counts on `adapter`.
class OffsetLine : public LineOnAHandle {
public:
    OffsetLine(const OffsetChip& chip, const SimAdapter& adapter, unsigned chips)
        : LineOnAHandle(chip.line(), adapter, chips,
                        [&] {
                            for (unsigned slave = 0; slave < chips; ++slave) {
                                chip.turn(slave, counts(slave));
                            }
                        }),
          chip_(chip),
          chips_(chips) {}
    /// Addresses the chip at `slave` and reads its parameters.
    void address(unsigned slave) const {
        ASSERT_EQ(line().calls.address(h(), slave), 0);
        ASSERT_EQ(chip_.readParams(h()), 0) << line().calls.lastError(h());
    }
    /// Addresses the last chip of the line and reads its parameters, then tells the handle that
    /// the line ends before it: `operation` gives 7 and leaves every chip's registers as they
    /// were. The handle is told the whole line again after it.
    template <class Operation>
    void expectRefusedBeyondTheLine(Operation operation) const {
        const unsigned last = chips_ - 1;
        SCOPED_TRACE("slave " + std::to_string(last) + " on a line said to end before it");
        ASSERT_NO_FATAL_FAILURE(address(last));
        ASSERT_EQ(line().calls.tellSlaveCount(h(), last), 0);
        const LineRegisters registers = lineRegisters(chips_);
        EXPECT_EQ(operation(), 7) << line().calls.lastError(h());
        EXPECT_EQ(lineRegisters(chips_), registers) << "registers 0 to 15 of every chip";
        ASSERT_EQ(line().calls.tellSlaveCount(h(), chips_), 0);
    }

private:
    const OffsetChip& chip_;
    unsigned chips_;
};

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

/// The chips' output: BiSS, or SSI, where the sensor read gives the addressed chip's position alone;
/// or SSI with a host write to the addressed chip before the preset that lost its USB transfer.
enum class Output { kBiss, kSsi, kSsiAfterALostWrite };

/// A host write to the addressed chip at `slave`, which sends SSI, whose last USB write is lost:
/// the value the chip holds, into its id register, which no preset reads or writes, so that it
/// changes nothing where it landed. A chip sending SSI answers no register write in BiSS frames, so
/// the write gives a code anyway; with its transfer lost the write may have landed, as far as the
/// library can tell.
void loseAHostWrite(const OffsetChip& chip, int h, const SimAdapter& adapter, unsigned slave) {
    const test_support::LibraryCalls& calls = chip.line().calls;
    const unsigned address = chip.line().idRegister();
    std::uint32_t value = chipRegister(slave, address);
    const auto write = [&] {
        std::uint32_t count = 1;
        return calls.writeRegisters(h, address, &count, &value);
    };
    write();  // the link set up for register access
    adapter.clearCounters();
    const int unanswered = write();
    ASSERT_NE(unanswered, 0) << "a chip sending SSI answered a register write";
    const std::uint64_t writes = adapter.traffic().writes;
    ASSERT_GT(writes, 0u);
    test_support::loseTransfer(adapter, test_support::UsbDirection::kWrite, static_cast<int>(writes - 1));
    const int lost = write();
    test_support::loseTransfer(adapter, test_support::UsbDirection::kWrite, -1);
    ASSERT_NE(lost, 0);
    ASSERT_NE(lost, unanswered) << "the write met no lost transfer";
}

/// Presetting the addressed chip to P: that chip gets the offset computed from its own reading and
/// reads what P asks; every chip keeps the other registers it had, and every other chip its offset
/// and its reading. The chips' parameters are read over BiSS (chips sending SSI answer no register
/// read) before they send SSI; a library that cannot write to chips sending SSI refuses the preset
/// and changes no chip. A slave beyond the line is refused.
class PresetOfTheAddressedChip : public LineOperation {
public:
    PresetOfTheAddressedChip(const OffsetChip& chip, Output output) : chip_(chip), output_(output) {}
    std::string name() const override {
        const char* kind = output_ == Output::kBiss  ? "Preset_"
                           : output_ == Output::kSsi ? "SsiPreset_"
                                                     : "SsiPresetAfterALostWrite_";
        return kind + std::string(chip_.line().name());
    }
    void run(const SimAdapter& adapter, unsigned chips) const override {
        OffsetLine line(chip_, adapter, chips);
        ASSERT_TRUE(line.ready) << line.line().calls.lastError(line.h());
        const int h = line.h();
        const bool ssi = output_ != Output::kBiss;
        const std::vector<unsigned> slaves = addressedSlaves(chips);
        for (std::size_t k = 0; k < slaves.size(); ++k) {
            const unsigned s = slaves[k];
            const std::uint32_t position = chip_.presets()[(k + 1) % 3];
            SCOPED_TRACE("slave " + std::to_string(s) + " preset to " + std::to_string(position));
            ASSERT_NO_FATAL_FAILURE(line.address(s));
            if (ssi) {
                ASSERT_EQ(chip_.sendSsi(h, chips, true), 0) << line.line().calls.lastError(h);
            }
            const std::vector<std::uint32_t> readings = lineReadings(line.line(), h, chips);
            if (k == 0) {
                std::vector<std::uint32_t> magnets(chips);
                for (unsigned slave = 0; slave < chips; ++slave) {
                    magnets[slave] = ssi ? chip_.ssiReading(slave) : chip_.reading(slave);
                }
                EXPECT_EQ(readings, magnets) << "every chip's reading before the first preset";
            }
            ASSERT_EQ(line.line().calls.address(h, s), 0);
            const LineRegisters registers = lineRegisters(chips);
            const std::uint32_t offset = chip_.offsetHeld(s);
            if (output_ == Output::kSsiAfterALostWrite) {
                ASSERT_NO_FATAL_FAILURE(loseAHostWrite(chip_, h, adapter, s));
            }

            const bool presets = !ssi || chip_.writesToSsiChips();
            const int result = chip_.preset(h, position);
            if (presets) {
                ASSERT_EQ(result, 0) << line.line().calls.lastError(h);
            } else {
                EXPECT_NE(result, 0) << "a preset written to chips that send SSI";
                if (output_ == Output::kSsiAfterALostWrite) {
                    // The chip took none of the preset's writes, whatever a write of an earlier
                    // call met: nothing of the preset is owed to it, and every chip's position
                    // reads.
                    ASSERT_EQ(lineReadings(line.line(), h, chips), readings) << "after the refused preset";
                    ASSERT_EQ(line.line().calls.address(h, s), 0);
                }
                // It forced nothing, so it leaves nothing to give back: the handle selects its
                // adapter anew, and after the last chip's preset closes.
                EXPECT_EQ(line.line().calls.select(h, adapter), 0) << line.line().calls.lastError(h);
                if (k + 1 == slaves.size()) {
                    EXPECT_EQ(line.close(), 0);
                    return;
                }
            }

            LineRegisters expected = registers;
            if (presets) {
                EXPECT_EQ(chip_.offsetHeld(s), chip_.presetOffset(s, position, offset));
                for (const unsigned address : chip_.offsetRegisters()) {
                    expected[s][address] = chipRegister(s, address);
                }
            }
            EXPECT_EQ(lineRegisters(chips), expected) << "registers 0 to 15 of every chip";
            std::vector<std::uint32_t> after = lineReadings(line.line(), h, chips);
            if (presets) {
                EXPECT_EQ(after[s], chip_.presetReading(s, position, offset)) << "the preset chip";
                after[s] = readings[s];
            }
            EXPECT_EQ(after, readings) << "every chip but the preset one";
            if (ssi) {
                ASSERT_EQ(chip_.sendSsi(h, chips, false), 0) << line.line().calls.lastError(h);
            }
        }
        if (chips > 1 && !ssi) {
            line.expectRefusedBeyondTheLine([&] { return chip_.preset(h, chip_.presets()[1]); });
        }
    }

private:
    const OffsetChip& chip_;
    Output output_;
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
        ASSERT_TRUE(line.ready) << line.line().calls.lastError(line.h());
        const int h = line.h();
        for (const unsigned s : addressedSlaves(chips)) {
            SCOPED_TRACE("slave " + std::to_string(s));
            ASSERT_NO_FATAL_FAILURE(line.address(s));
            std::uint32_t reading = 0;
            ASSERT_EQ(line.line().readPosition(h, &reading), 0) << line.line().calls.lastError(h);
            EXPECT_EQ(reading, chip_.reading(s));
            ASSERT_EQ(chip_.acquire(h, kSamples), 0) << line.line().calls.lastError(h);
            std::vector<std::int32_t> raw(kSamples, -1);
            ASSERT_EQ(chip_.rawPositions(h, kSamples, raw.data()), 0) << line.line().calls.lastError(h);
            EXPECT_EQ(raw, std::vector<std::int32_t>(kSamples, static_cast<std::int32_t>(reading)));
        }
        if (chips > 1) {
            line.expectRefusedBeyondTheLine([&] { return chip_.acquire(h, kSamples); });
        }
    }

private:
    const OffsetChip& chip_;
};

/// Addresses the chip at `slave` of a line whose chips hold the values their line adapter attached
/// them with: its position read gives them.
void expectAddressedChipRead(const LineChip& chip, int h, unsigned slave) {
    ASSERT_EQ(chip.calls.address(h, slave), 0) << chip.calls.lastError(h);
    const MarkedRead read = chip.markedRead(h, true);
    ASSERT_EQ(read.result, 0) << chip.calls.lastError(h);
    EXPECT_TRUE(test_support::rightPositions(read));
}

/// The preset value of a GX library's addressed chip comes from its own singleturn position
/// (test_gx::lineSingleturn): with preset offset 0, counting up and 2^26 steps per revolution,
/// ((2^26 − singleturn) >> 10) AND 0xFFFF.
class PresetValueOfTheAddressedChip : public LineOperation {
public:
    explicit PresetValueOfTheAddressedChip(const test_lines::GxLine& chip) : chip_(chip) {}
    std::string name() const override { return std::string("PresetValue_") + chip_.name(); }
    bool runsOn(const SimAdapter& adapter) const override { return chip_.drives(adapter); }
    void run(const SimAdapter& adapter, unsigned chips) const override {
        const LineOnAHandle line(chip_, adapter, chips);
        ASSERT_TRUE(line.ready) << chip_.calls.lastError(line.h());
        const int h = line.h();
        ASSERT_EQ(chip_.presetParams(h), (std::array<unsigned, 3>{0, 0, 0}));
        for (const unsigned s : addressedSlaves(chips)) {
            SCOPED_TRACE("slave " + std::to_string(s));
            ASSERT_NO_FATAL_FAILURE(expectAddressedChipRead(chip_, h, s));
            std::uint32_t preset = 0;
            ASSERT_EQ(chip_.presetValue(h, &preset), 0) << chip_.calls.lastError(h);
            EXPECT_EQ(preset, (((1u << 26) - static_cast<std::uint32_t>(test_gx::lineSingleturn(s))) >> 10) &
                                  0xFFFFu);
        }
    }

private:
    const test_lines::GxLine& chip_;
};

/// NL has no preset: its one place that takes one chip's position out of the line's frame is the
/// sensor record of the current slave.
class NlSensorRecordOfTheCurrentSlave : public LineOperation {
public:
    std::string name() const override { return "SensorRecord_NL"; }
    void run(const SimAdapter& adapter, unsigned chips) const override {
        const LineChip& nl = test_lines::kNl;
        const LineOnAHandle line(nl, adapter, chips);
        ASSERT_TRUE(line.ready) << nl.calls.lastError(line.h());
        const int h = line.h();
        for (const unsigned s : addressedSlaves(chips)) {
            SCOPED_TRACE("slave " + std::to_string(s));
            ASSERT_NO_FATAL_FAILURE(expectAddressedChipRead(nl, h, s));
        }
    }
};

/// The presets after a lost write are those of the libraries that refuse a preset of chips sending
/// SSI: RV writes to such chips, and they take its preset's writes.
const PresetOfTheAddressedChip kPresets[] = {
    PresetOfTheAddressedChip(kRv16Offsets, Output::kBiss),
    PresetOfTheAddressedChip(kRv8Offsets, Output::kBiss),
    PresetOfTheAddressedChip(kRvOffsets, Output::kBiss),
    PresetOfTheAddressedChip(kRv16Offsets, Output::kSsi),
    PresetOfTheAddressedChip(kRv8Offsets, Output::kSsi),
    PresetOfTheAddressedChip(kRvOffsets, Output::kSsi),
    PresetOfTheAddressedChip(kRv16Offsets, Output::kSsiAfterALostWrite),
    PresetOfTheAddressedChip(kRv8Offsets, Output::kSsiAfterALostWrite),
};
const AcquisitionOfTheAddressedChip kAcquisitions[] = {AcquisitionOfTheAddressedChip(kRv16Offsets),
                                                       AcquisitionOfTheAddressedChip(kRv8Offsets),
                                                       AcquisitionOfTheAddressedChip(kRvOffsets)};
const PresetValueOfTheAddressedChip kPresetValues[] = {PresetValueOfTheAddressedChip(test_lines::kGx29),
                                                       PresetValueOfTheAddressedChip(test_lines::kGx39)};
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
