// The line adapters (line_chip.h) of the RV16, RV8, RV, GX29, GX39 and NL libraries for the tables
// of lines of several simulated chips in this folder: each library's calls (library_calls.h), and
// the chips the tables put on its line, the registers they write and what they make of its
// position read.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "e2e/gx_family/gx_chip_line.h"
#include "sim/control.h"
#include "support/library_calls_gx29.h"
#include "support/library_calls_gx39.h"
#include "support/library_calls_nl.h"
#include "support/library_calls_rv.h"
#include "support/library_calls_rv16.h"
#include "support/library_calls_rv8.h"
#include "support/line_chip.h"
#include "support/sim_adapters.h"

namespace test_lines {

using test_support::LineChip;
using test_support::MarkedRead;
using test_support::SimAdapter;

/// How the chips of a line are set up beside their attach: each differently from its neighbours in
/// every setting the library keeps of a chip (its frame, resolution, direction, offset), so that a
/// value taken from another chip shows; or all alike, as they power up, for a run whose traffic is
/// pinned (the daily sequences).
enum class Chips { kDiffering, kAlike };

// ---- The RV family ------------------------------------------------------------------------------

/// The line adapter of an RV-family library: each chip's magnet at 100·(slave + 1) counts, 0x50 +
/// its slave id in register 40, and on a line of differing chips settings of its own (`differ`); a
/// register written with read-back, and a parameter that is a whole register, set in the image and
/// written to the chip with the configuration block. The chips of a line differ in every setting
/// the library decodes a position by but one: they all send BiSS (a table that reads them sending
/// SSI switches every chip), as the master sets up one protocol for a line's frame and a chip
/// sending SSI cannot sit in a BiSS chain.
class FamilyLine : public LineChip {
public:
    struct Registers {
        unsigned verified;
        std::uint32_t wholeRegisterParam;
        unsigned params;
    };
    FamilyLine(const test_support::LibraryCalls& library, Registers registers, bool presetWritesAroundTheRead,
               bool lostMasterRegisterFailsTheRead, Chips chips)
        : LineChip(library),
          differing_(chips == Chips::kDiffering),
          registers_(registers),
          presetWritesAroundTheRead_(presetWritesAroundTheRead),
          lostMasterRegisterFailsTheRead_(lostMasterRegisterFailsTheRead) {}

    void attachLine(unsigned chips) const override {
        for (unsigned id = 0; id < chips; ++id) {
            ASSERT_EQ(calls.attachChip(id), 0);
            prepareChip(id);
            if (differing_) {
                differ(id, id);
            }
            turn(id, 100 * (id + 1));
            sim_biss_set_register(id, test_support::kIdRegister, static_cast<std::uint8_t>(0x50 + id));
        }
    }
    /// Turns the magnet of the chip at `id` to the middle of count `counts` (of 4096 a revolution).
    void turn(unsigned id, std::uint32_t counts) const { calls.setMagnet(id, 0.0, counts + 0.5); }
    /// The position a read gives for the chip at `slave` with its magnet at `counts`, as the
    /// chip's registers shape it now, with the line detected or not.
    virtual std::uint32_t positionAt(unsigned slave, std::uint32_t counts, bool detected) const = 0;
    /// The same while the chip sends SSI (its Gray-coded 12-bit position), as its registers decode
    /// it.
    virtual std::uint32_t ssiPositionAt(unsigned slave, std::uint32_t counts) const {
        return positionAt(slave, counts, true);
    }
    std::uint32_t positionRead(unsigned slave, bool detected) const override {
        return positionAt(slave, 100 * (slave + 1), detected);
    }

    unsigned verifiedRegister() const override { return registers_.verified; }
    int writeParams(int h, std::uint8_t value) const override {
        if (const int r = calls.setParam(h, registers_.wholeRegisterParam, value, test_support::kImageOnly);
            r != 0) {
            return r;
        }
        return calls.writeParams(h, 0);
    }
    unsigned paramsRegister() const override { return registers_.params; }

    int presetFromPosition(int h) const override { return calls.presetPos(h, 100); }
    bool presetWritesAroundTheRead() const override { return presetWritesAroundTheRead_; }
    bool lostMasterRegisterFailsTheRead() const override { return lostMasterRegisterFailsTheRead_; }
    /// Each chip's data channel of the sensor frame: 14 data bits and the 6-bit CRC 0x43.
    std::optional<test_support::SensorChannel> masterDumpChannel() const override {
        return test_support::SensorChannel{14, 0x43};
    }

    /// The settings of kind `kind` (modulo 3, each different from the others in every setting)
    /// into the registers of the chip at `id`: on a line of differing chips the chip at `id` has
    /// kind `id`; another line's chip there has another kind.
    virtual void differ(unsigned id, unsigned kind) const = 0;

protected:
    /// What the line's chips are set to beside their attach.
    virtual void prepareChip(unsigned) const {}
    /// What the chip at `slave` holds in its register at `address` now.
    static std::uint32_t chipRegister(unsigned slave, unsigned address) {
        std::uint8_t value = 0;
        sim_biss_get_register(slave, address, &value);
        return value;
    }

private:
    const bool differing_;
    Registers registers_;
    bool presetWritesAroundTheRead_;
    bool lostMasterRegisterFailsTheRead_;
};

/// RV16: register 12 written with read-back; parameter 45, the whole register 11. The preset sets
/// the chip's direction and resolution for its read and writes them back. The sensor read gives
/// every chip's position, the last on the line first; in SSI mode (parameter 16 = 1 in the
/// handle's image) the addressed chip's alone. On a line of differing chips each chip has a
/// resolution of its own (registers 6 and 7: 4096, 2048 or 1024 counts, by slave id modulo 3) and
/// every second one counts the other way (register 7 bit 5).
class Rv16Line : public FamilyLine {
public:
    explicit Rv16Line(Chips chips = Chips::kDiffering)
        : FamilyLine(test_support::kRv16Calls, {12, eRV16_PARAM_45, 11}, true, true, chips) {}
    /// Offset, direction and resolution in registers 6 to 9; each slave's read has the resolution
    /// its own registers 6 and 7 hold, detected or not (before a count the read reads them from
    /// the chip).
    std::uint32_t positionAt(unsigned slave, std::uint32_t counts, bool) const override {
        const std::uint32_t offset = (chipRegister(slave, 9) & 0x0Fu) << 8 | chipRegister(slave, 8);
        const std::uint32_t angle = (counts - offset) & 0xFFFu;
        const std::uint32_t setting = (chipRegister(slave, 7) & 0x03u) << 8 | chipRegister(slave, 6);
        const std::uint32_t out = (chipRegister(slave, 7) & 0x20u) != 0 ? 4095 - angle : angle;
        return out * (setting + 1) * 4 / 4096;
    }
    /// A resolution of 4096, 2048 or 1024 counts by kind; every second kind counting the other way.
    void differ(unsigned id, unsigned kind) const override {
        static constexpr std::uint32_t kResolutions[] = {1023, 511, 255};
        const std::uint32_t setting = kResolutions[kind % 3];
        sim_biss_set_register(id, 6, static_cast<std::uint8_t>(setting & 0xFFu));
        sim_biss_set_register(id, 7, static_cast<std::uint8_t>(setting >> 8 | (kind % 2 == 1 ? 0x20u : 0u)));
    }

protected:
    /// Entry i of the positions holds slave n − 1 − i; in SSI mode entry 0 holds the addressed slave.
    void readValues(int h, bool detected, const std::uint32_t* positions, MarkedRead& read) const override {
        const unsigned slaves = config(h, calls.slaveCountConfig);
        const unsigned addressed = config(h, calls.slaveConfig);
        std::uint64_t ssi = 0;
        EXPECT_EQ(calls.getParam(h, calls.ssiParam, &ssi), 0);
        if (ssi == 1) {
            read.position = positions[0];
            read.values.push_back({"position of slave " + std::to_string(addressed), positions[0],
                                   positionRead(addressed, detected)});
            return;
        }
        read.position =
            addressed < slaves && slaves <= RV16_MAX_SLAVES ? positions[slaves - 1 - addressed] : 0;
        for (unsigned i = 0; i < slaves && i < RV16_MAX_SLAVES; ++i) {
            const unsigned slave = slaves - 1 - i;
            read.values.push_back(
                {"position of slave " + std::to_string(slave), positions[i], positionRead(slave, detected)});
        }
    }
};

/// RV8 and RV: the sensor read gives the addressed chip's position and its status.
class AddressedPositionLine : public FamilyLine {
public:
    using FamilyLine::FamilyLine;

protected:
    void readValues(int h, bool detected, const std::uint32_t* outputs, MarkedRead& read) const override {
        const unsigned slave = config(h, calls.slaveConfig);
        read.position = outputs[0];
        read.values.push_back({"position", outputs[0], positionRead(slave, detected)});
    }
};

/// RV8: register 10 written with read-back; parameter 26, the whole register 9. A master register
/// that did not answer leaves the read to the frame. On a line of differing chips each chip has a
/// position offset of its own (register 7, in 1/256 revolution, added to the angle: 0, 3 or 1 by
/// slave id modulo 3) and its own low bits cleared in SSI reads (parameter 17: 0, 5 or 3).
class Rv8Line : public AddressedPositionLine {
public:
    explicit Rv8Line(Chips chips = Chips::kDiffering)
        : AddressedPositionLine(test_support::kRv8Calls, {10, eRV8_PARAM_26, 9}, false, false, chips) {}
    /// The offset in register 7.
    std::uint32_t positionAt(unsigned slave, std::uint32_t counts, bool) const override {
        return (counts + 16 * chipRegister(slave, 7)) & 0xFFFu;
    }
    /// The SSI word with the low bits the chip's own parameter 17 (register 6 bits 3..0) clears: 1
    /// or 3 to 10 clear as many, any other value none.
    std::uint32_t ssiPositionAt(unsigned slave, std::uint32_t counts) const override {
        const std::uint32_t k = chipRegister(slave, 6) & 0x0Fu;
        const std::uint32_t cleared = k == 1 || (k >= 3 && k <= 10) ? k : 0;
        return positionAt(slave, counts, true) & ~((1u << cleared) - 1u);
    }
    void differ(unsigned id, unsigned kind) const override {
        static constexpr std::uint8_t kSsiCleared[] = {0, 5, 3};
        static constexpr std::uint8_t kOffsets[] = {0, 3, 1};
        sim_biss_set_register(id, 6, kSsiCleared[kind % 3]);
        sim_biss_set_register(id, 7, kOffsets[kind % 3]);
    }

protected:
    /// Register 2 holds bit 7 whatever is written.
    void prepareChip(unsigned id) const override { sim_rv8_set_otp(id, 2, 0x80); }
};

/// RV: register 12 written with read-back; parameter 27, the whole register 11. The preset sets the
/// chip's direction and resolution for its read and writes them back; a master register that did
/// not answer leaves the read to the frame. On a line of differing chips each chip has a resolution
/// (register 6: 0, 130 or 64 by slave id modulo 3) and a zero offset (register 7, in 1/256
/// revolution taken from the angle: 0, 2 or 5) of its own, and every second one counts the other
/// way (register 8 bit 5).
class RvLine : public AddressedPositionLine {
public:
    explicit RvLine(Chips chips = Chips::kDiffering)
        : AddressedPositionLine(test_support::kRvCalls, {12, eRV_PARAM_27, 11}, true, false, chips) {}
    /// The zero offset in register 7, the direction in register 8 bit 5.
    std::uint32_t positionAt(unsigned slave, std::uint32_t counts, bool) const override {
        const std::uint32_t angle = (counts - 16 * chipRegister(slave, 7)) & 0xFFFu;
        return (chipRegister(slave, 8) & 0x20u) != 0 ? 4095 - angle : angle;
    }

    /// The SSI word as the chip's own parameter 16 (register 6) reads it: its upper bits, with an
    /// interpolated low part for the settings between 2 and 127, whole from 130 on.
    std::uint32_t ssiPositionAt(unsigned slave, std::uint32_t counts) const override {
        struct Band {
            std::uint32_t last;
            std::uint32_t mask;
            std::uint32_t bias;
        };
        static constexpr Band kBands[] = {
            {0, 0xFC00, 0},   {1, 0xFE00, 0},    {3, 0xFF00, 6},     {7, 0xFF80, 14},  {15, 0xFFC0, 30},
            {31, 0xFFE0, 62}, {63, 0xFFF0, 126}, {127, 0xFFF8, 254}, {128, 0xFFFC, 0}, {129, 0xFFFE, 0},
        };
        const std::uint32_t g = positionAt(slave, counts, true);
        const std::uint32_t setting = chipRegister(slave, 6);
        for (const Band& b : kBands) {
            if (setting <= b.last) {
                return b.bias == 0 ? g & b.mask : (g & b.mask) + 2u * g - b.bias;
            }
        }
        return g;
    }
    void differ(unsigned id, unsigned kind) const override {
        static constexpr std::uint8_t kResolutions[] = {0, 130, 64};
        static constexpr std::uint8_t kOffsets[] = {0, 2, 5};
        sim_biss_set_register(id, 6, kResolutions[kind % 3]);
        sim_biss_set_register(id, 7, kOffsets[kind % 3]);
        sim_biss_set_register(id, 8, kind % 2 == 1 ? 0x20 : 0x00);
    }
};

// ---- GX29 and GX39 ------------------------------------------------------------------------------

/// What the GX29 and GX39 line adapters share: register words through the chip's window (0x0016
/// written with read-back, parameter `wholeWordParam` the whole word 0x4008), each chip of the
/// line (test_gx::attachChip) at a position of its own with its id in word 0x4000; a fresh handle
/// takes its revision and counts the slaves by reading the parameters after selecting; the
/// position read gives the addressed chip's multiturn and singleturn positions; no master dump.
class GxLine : public LineChip {
public:
    void attachLine(unsigned chips) const override {
        sim_gx_reset();
        chips_.clear();
        for (unsigned id = 0; id < chips; ++id) {
            const int n = test_gx::attachChip(calls.attachChip, id, id % frameKinds_);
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
    bool countsAfterAMove() const override { return true; }
    /// A master register that did not answer leaves the read to the frame.
    bool lostMasterRegisterFailsTheRead() const override { return false; }

    unsigned verifiedRegister() const override { return 0x0016; }
    int writeParams(int h, std::uint8_t value) const override {
        return calls.setParam(h, wholeWordParam_, value, test_support::kToTheChip);
    }
    unsigned paramsRegister() const override { return 0x4008; }

    std::uint32_t positionRead(unsigned slave, bool) const override {
        return static_cast<std::uint32_t>(test_gx::lineSingleturn(slave));
    }

    /// The preset value computed from the addressed chip's position, into `*value`, which keeps
    /// what it held where the export writes nothing.
    int presetValue(int h, std::uint32_t* value) const { return calls.calcPresetValue(h, value); }
    /// The parameters of the preset arithmetic: preset offset, direction, steps per revolution.
    std::array<unsigned, 3> presetParams(int h) const {
        return {param(h, presetParams_[0]), param(h, presetParams_[1]), param(h, presetParams_[2])};
    }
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
    /// Slave id k with the frame of kind k % `frameKinds`; `presetParams` the parameters of the
    /// preset offset, the direction and the steps per revolution.
    GxLine(const test_support::LibraryCalls& library, unsigned frameKinds, std::uint32_t wholeWordParam,
           std::array<unsigned, 3> presetParams)
        : LineChip(library),
          frameKinds_(frameKinds),
          wholeWordParam_(wholeWordParam),
          presetParams_(presetParams) {}

    /// The multiturn and singleturn positions of the addressed chip.
    void readValues(int h, bool, const std::uint32_t* outputs, MarkedRead& read) const override {
        const unsigned slave = config(h, calls.slaveConfig);
        read.position = outputs[1];
        read.values.push_back(
            {"multiturn", static_cast<std::int32_t>(outputs[0]), test_gx::lineMultiturn(slave)});
        read.values.push_back(
            {"singleturn", static_cast<std::int32_t>(outputs[1]), test_gx::lineSingleturn(slave)});
    }

    static constexpr unsigned kIdWord = 0x4000;

private:
    unsigned param(int h, unsigned index) const {
        std::uint64_t value = 0;
        EXPECT_EQ(calls.getParam(h, index, &value), 0);
        return static_cast<unsigned>(value);
    }

    static constexpr std::uint32_t kUntouchedPreset = 0xA5A5A5A5u;
    unsigned frameKinds_;
    std::uint32_t wholeWordParam_;
    std::array<unsigned, 3> presetParams_;
    /// The simulator's numbers of the chips of the line attached last, by slave id.
    mutable std::vector<int> chips_;
};

/// GX29: slave id k with the frame of kind k % 3 (test_gx::kLineChips: its own multiturn bits and
/// direction, CRC, resolution and data length; the frame variant, which GX39 does not decode, alike),
/// every chip with the frame of the first kind where the chips are alike; its position frame needs
/// what the parameter read learns of each slave, so a handle learns its line in no other way.
/// Parameter 245 is the whole word 0x4008; parameters 44, 36 and 43 those of the preset.
class Gx29Line : public GxLine {
public:
    explicit Gx29Line(Chips chips = Chips::kDiffering)
        : GxLine(test_support::kGx29Calls, chips == Chips::kDiffering ? 3 : 1, 245, {44, 36, 43}) {}
    /// The link set-up of a first selection runs while the handle has no adapter yet, and so
    /// writes no master parameters.
    bool firstSelectionTimesTheMaster() const override { return false; }
};

/// GX39: slave id k with the frame of kind k % 3 (as GX29's), every chip with the frame of the first
/// kind where the chips are alike; the RU4Z and VO5Z only. Parameter 168 is the whole word 0x4008; parameters
/// 19, 14 and 18 those of the preset.
class Gx39Line : public GxLine {
public:
    explicit Gx39Line(Chips chips = Chips::kDiffering)
        : GxLine(test_support::kGx39Calls, chips == Chips::kDiffering ? 3 : 1, 168, {19, 14, 18}) {}
    /// One chip of each frame kind.
    unsigned severalChips(const SimAdapter&) const override { return 3; }
};

// ---- NL ------------------------------------------------------------------------------------------

/// NL: chips found by the slave detection (a host cannot set the count), each with its own
/// multiturn and single-turn position (slave 2 at 0x5A2 and 0x14567), in the power-on frame of 12
/// multiturn and 19 single-turn bits where the chips are alike, and 0x50 + its slave id in the
/// unbanked register 120; the
/// unbanked register 66 (profile information, plain storage) written with read-back, parameter 8,
/// the whole register 3 of bank 0, written to the chip. No master dump. On a line of differing
/// chips each chip has a BiSS frame of its own (test_support::giveOwnNlFrame), which holds its
/// positions; every chip speaks BiSS (parameter 82), as the slave search finds no chip speaking SSI
/// and one cannot sit in a BiSS chain.
class NlLine : public LineChip {
public:
    explicit NlLine(Chips chips = Chips::kDiffering)
        : LineChip(test_support::kNlCalls), differing_(chips == Chips::kDiffering) {}
    /// Three chips on every adapter.
    unsigned severalChips(const SimAdapter&) const override { return 3; }
    static std::uint32_t multiturn(unsigned slave) { return 0x5A0 + slave; }
    static std::uint32_t singleturn(unsigned slave) { return 0x14565 + slave; }

    void attachLine(unsigned chips) const override {
        for (unsigned id = 0; id < chips; ++id) {
            ASSERT_EQ(calls.attachChip(id), 0);
            ASSERT_EQ(sim_nl_set_sensor(id, multiturn(id), singleturn(id), 0, 0, 0), 0);
            ASSERT_EQ(sim_nl_set_register(id, 0, kIdRegister, static_cast<std::uint8_t>(0x50 + id)), 0);
            if (differing_) {
                ASSERT_TRUE(test_support::giveOwnNlFrame(id, id)) << "slave " << id;
            }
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

    /// The slaves the last detection found, as a line from slave 0 on: a line with a gap counts
    /// none.
    unsigned slaveCount(int) const override {
        return (mask_ & (mask_ + 1u)) == 0 ? static_cast<unsigned>(std::bit_width(mask_)) : 0;
    }
    /// The detection, whose slave mask the line adapter keeps.
    int detect(int h) const override { return calls.countLine(h, &mask_); }
    /// The slaves the last detection found, a bit each, as its slave mask gave them.
    std::uint32_t foundMask() const { return mask_; }
    bool detectsLine() const override { return true; }

    unsigned verifiedRegister() const override { return 66; }
    int writeParams(int h, std::uint8_t value) const override {
        return calls.setParam(h, 8, value, test_support::kToTheChip);
    }
    unsigned paramsRegister() const override { return 3; }

    std::uint32_t positionRead(unsigned slave, bool) const override { return singleturn(slave); }

protected:
    /// The addressed chip's sensor record: its multiturn and single-turn positions, and neither
    /// its error nor its warning bit nor an additional field.
    void readValues(int h, bool, const std::uint32_t* record, MarkedRead& read) const override {
        const std::uint32_t slave = config(h, calls.slaveConfig);
        read.position = record[1];
        read.values.push_back({"multiturn", record[0], multiturn(slave)});
        read.values.push_back({"single-turn", record[1], singleturn(slave)});
        read.values.push_back({"error bit", record[2], 0});
        read.values.push_back({"warning bit", record[3], 0});
        read.values.push_back({"additional field", record[4], 0});
    }

private:
    static constexpr unsigned kIdRegister = 120;
    const bool differing_;
    /// The slaves the last detection found.
    mutable std::uint32_t mask_ = 0;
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
