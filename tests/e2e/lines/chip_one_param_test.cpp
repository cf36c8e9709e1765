// One parameter set into the addressed chip of a line while the handle's image holds another chip's
// settings, through the exports of the six libraries loaded as hosts load them, over the simulated
// adapters each library drives a line on.
//
// A line of three chips whose registers (GX: words) that the parameter lies in differ in every
// field and in the bits beside them, from chip to chip; the host reads the parameters of the chip
// at slave 2 and addresses slave 1, as a host that reads the line once and then works chip by chip
// does. The parameter lies in a register with other fields (the RV family's beside those the
// calibration forces), or is one of the GX preset words, which go to the chip as a group. Set into
// the image alone, it sends nothing. Written into the chip, with and without read-back, it changes
// that chip in its own bits alone: the chip ends as on a line whose image holds the addressed chip
// (the host read slave 1), and the other chips as they were; the image takes the parameter and
// keeps the rest as the host had it. Where the image holds the addressed chip the write reads
// nothing of the chip before it writes (and, without read-back, nothing at all). Where the read of
// the chip gets no good answer, the write gives a code having written nothing, the image as a
// failed write leaves it. The RV family's write into a chip whose calibration is active is kept for
// the deactivation, which leaves that chip as the write alone would.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "chip_flows.h"
#include "library_line_chips.h"
#include "sim/control.h"
#include "support/compared_state.h"
#include "support/line_chip.h"
#include "support/line_faults.h"
#include "support/sim_adapters.h"

namespace {

using test_flows::FlowLibrary;
using test_support::LibraryCalls;
using test_support::LineHandle;
using test_support::sameState;
using test_support::SimAdapter;
using test_support::State;
using test_support::WriteMode;

constexpr unsigned kChips = test_flows::kChips;
/// The chip the parameter is set into, and the one whose parameters the host read.
constexpr unsigned kAddressed = test_flows::kAddressed;
constexpr unsigned kRead = 2;

// ---- The parameters -------------------------------------------------------------------------------

/// What each chip holds where the parameter lies: chip 1 and chip 2 differ in every bit, chip 0 from
/// both in every field it can.
constexpr std::array<std::uint8_t, kChips> kBytes = {0x3C, 0x5A, 0xA5};
constexpr std::array<std::uint16_t, kChips> kWords = {0x3C3C, 0x5AA5, 0xA55A};

/// The register `address` of every RV-family chip of the line (kBytes).
template <unsigned Address>
void rvRegister() {
    for (unsigned slave = 0; slave < kChips; ++slave) {
        sim_biss_set_register(slave, Address, kBytes[slave]);
    }
}

/// Word 0x0202 of every GX chip of the line (kWords).
void gxWord0202() {
    for (unsigned slave = 0; slave < kChips; ++slave) {
        sim_gx_set_word(static_cast<int>(slave), 0x0202, kWords[slave]);
    }
}

/// The four preset words of every GX chip of the line: 0x0020 and 0x0024 to 0x0026 of its own, bits
/// 9..0 of 0x0022 (its ten bits beyond them 0, as the chip's rules want them).
void gxPresetWords() {
    for (unsigned slave = 0; slave < kChips; ++slave) {
        const auto n = static_cast<int>(slave);
        sim_gx_set_word(n, 0x0020, kWords[slave]);
        sim_gx_set_word(n, 0x0022, static_cast<std::uint16_t>(kWords[(slave + 1) % kChips] & 0x03FF));
        sim_gx_set_word(n, 0x0024, static_cast<std::uint16_t>(~kWords[slave]));
        sim_gx_set_word(n, 0x0026, kWords[(slave + 2) % kChips]);
    }
}

/// Register 10 of bank 0 of every NL chip of the line (kBytes).
void nlRegister10() {
    for (unsigned slave = 0; slave < kChips; ++slave) {
        sim_nl_set_register(slave, 0, 10, kBytes[slave]);
    }
}

/// One parameter of a library, set into the addressed chip.
struct Param {
    const char* name;
    /// The library's procedures, line adapter and calls, and what the tables compare of its chips
    /// and its image (test_flows).
    const FlowLibrary* library;
    std::uint32_t id;
    /// A value that differs from every chip's.
    std::uint64_t value;
    /// Puts each chip's own values where the parameter lies, on the fresh line.
    void (*chips)();
    /// Whether a failed write leaves the new value in the image (the RV family, whose registers are
    /// unsure then; GX29's preset words); else the image keeps the old one.
    bool failedWriteKeepsIt;
    /// Whether it lies beside a parameter the RV family's calibration forces.
    bool besideTheCalibration = false;

    const LibraryCalls& calls() const { return library->chip->calls; }
};

const Param kParams[] = {
    // Register 7: the resolution's two top bits, bits 3..2 of parameter 18, 19, the direction and
    // 21, which the calibration forces.
    {"Rv16Bits18", test_flows::kFlowLibraries[0], eRV16_PARAM_18, 0, rvRegister<7>, true, true},
    // Register 8: 19 and 20, which the calibration forces, 23, the two bits of 24, 25.
    {"Rv8Bits24", test_flows::kFlowLibraries[1], eRV8_PARAM_24, 0, rvRegister<8>, true, true},
    // Register 8: 18 and 19, which the calibration forces, 20 to 22, bits 1..0 of 23.
    {"RvBits23", test_flows::kFlowLibraries[2], eRV_PARAM_23, 3, rvRegister<8>, true, true},
    // Word 0x0202: 199, bits 5..2 of 200, 201, 315, and bits of no parameter.
    {"Gx29Bits200", test_flows::kFlowLibraries[3], 200, 3, gxWord0202, false},
    // The low preset value, which goes to the chip with the three other preset words.
    {"Gx29Preset44", test_flows::kFlowLibraries[3], 44, 0x1234567, gxPresetWords, true},
    // Word 0x0202: 152, bits 5..2 of 153, 154, and bits of no parameter.
    {"Gx39Bits153", test_flows::kFlowLibraries[4], 153, 3, gxWord0202, false},
    {"Gx39Preset19", test_flows::kFlowLibraries[4], 19, 0x1234567, gxPresetWords, false},
    // Register 10 of bank 0: parameter 19, the five bits of the sync offset, 20.
    {"NlBits20", test_flows::kFlowLibraries[5], 20, 31, nlRegister10, false},
};

// ---- A run ----------------------------------------------------------------------------------------

/// How the host sets the parameter: in which mode; after reading the addressed chip's parameters
/// too or not; with every register read of the addressed chip answered with a corrupted CRC; into
/// a chip whose calibration it activated first and deactivates after.
struct How {
    WriteMode mode = test_support::kToTheChip;
    bool readAddressed = false;
    bool failReads = false;
    bool calibrating = false;
    /// The selection the host makes after it read the parameters (RU4Z lines only).
    enum class Selection { none, sameAdapter, sameBySerial, anotherSerial, anotherInterface };
    Selection selection = Selection::none;
};

/// The serial numbers of the RU4Z the line is learnt on and of another one beside it.
constexpr const char* kOwnSerial = "QZ4-0042";
constexpr const char* kOtherSerial = "QZ4-0077";

/// Another RU4Z (kOtherSerial) and a VO5Z plugged in beside the line's RU4Z, each reaching the same
/// line of chips; the line's RU4Z stays the one the adapter controls reach.
void plugOtherAdapters() {
    const int own = test_support::sim_adapters::usbAdapter;
    struct Other {
        std::uint16_t product;
        const char* manufacturer;
        const char* name;
        const char* serial;
    };
    for (const Other& o : {Other{0x0003, "Vt-Design", "Lanternix", kOtherSerial},
                           Other{0x3101, "Maker", "VO5Z", "QZ4-0078"}}) {
        const int other = sim_usb_add_adapter(0x1209, o.product, o.manufacturer, o.name, o.serial);
        sim_qz4_set_identity(other, 0x44, 0x01);
        sim_usb_set_multi_cycle_limit(other, 100000);
    }
    test_support::sim_adapters::usbAdapter = own;
}

/// What the write left: its code, the kinds of the register accesses that selected the addressed
/// chip in it (SIM_BISS_ACCESS_...), every chip and the image before and after it (and after the
/// deactivation of a calibration).
struct Outcome {
    int code = -1;
    int deactivated = 0;
    std::vector<test_support::Access> accesses;
    std::vector<State> chipsBefore;
    std::vector<State> chipsWritten;
    std::vector<State> chips;
    State imageBefore;
    State image;
};

/// Every register of every chip of the line but those it changes itself (test_flows), without NL's
/// bank register, which every banked access moves: one state a chip.
std::vector<State> lineChips(const FlowLibrary& library) {
    const State all = test_flows::chipSettings(library);
    std::vector<State> chips;
    for (unsigned slave = 0; slave < kChips; ++slave) {
        chips.push_back(test_flows::groupOf(all, "chip " + std::to_string(slave)));
    }
    return chips;
}

State imageOf(const FlowLibrary& library, int h) {
    State image;
    library.image(image, h);
    return image;
}

/// The parameter set into slave 1 of a fresh line, after the host read the parameters of slave 2
/// (and, as `how` says, those of slave 1).
Outcome run(const Param& param, const SimAdapter& adapter, How how) {
    const FlowLibrary& library = *param.library;
    const LibraryCalls& c = param.calls();
    Outcome out;
    EXPECT_TRUE(test_flows::powerUpFlowLine(library, adapter));
    if (how.selection != How::Selection::none) {
        plugOtherAdapters();
    }
    param.chips();
    LineHandle handle(*library.chip);
    const int h = handle.h;
    EXPECT_TRUE(handle.opened);
    auto step = [&](const char* what, int r, bool read = false) {
        return test_support::stepWent(c, h, what, r, read);
    };
    if (!(step("learning the line", test_flows::learnLine(library, adapter, h) ? 0 : -1) &&
          step("activation", how.calibrating ? c.activate(h) : 0) &&
          step("addressing", c.address(h, kRead)) && step("parameter read", c.readParams(h), true) &&
          step("addressing", c.address(h, kAddressed)) &&
          step("parameter read", how.readAddressed ? c.readParams(h) : 0, true))) {
        return out;
    }
    int ownInterface = 0;
    EXPECT_EQ(c.getInterface(h, &ownInterface), 0);
    switch (how.selection) {
        case How::Selection::none:
            break;
        case How::Selection::sameAdapter:
            step("selection of the same adapter", c.select(h, adapter));
            break;
        case How::Selection::sameBySerial:
            step("selection of the same adapter by its serial number",
                 c.setInterface(h, ownInterface, kOwnSerial));
            break;
        case How::Selection::anotherSerial:
            step("selection of another RU4Z", c.setInterface(h, ownInterface, kOtherSerial));
            break;
        case How::Selection::anotherInterface:
            step("selection of a VO5Z", c.select(h, test_support::kVo5z));
            break;
    }
    out.chipsBefore = lineChips(library);
    out.imageBefore = imageOf(library, h);
    sim_biss_clear_access_log(kAddressed);
    if (how.failReads) {
        sim_biss_set_read_crc_fault(kAddressed, 0);
    }
    out.code = c.setParam(h, param.id, param.value, how.mode);
    sim_biss_set_read_crc_fault(kAddressed, -1);
    out.accesses = test_support::accessesOf(kAddressed);
    out.chipsWritten = lineChips(library);
    if (how.calibrating) {
        out.deactivated = c.deactivate(h);
    }
    out.chips = lineChips(library);
    out.image = imageOf(library, h);
    return out;
}

// ---- The table ------------------------------------------------------------------------------------

enum class Kind {
    /// Into the image alone: nothing sent.
    kImageOnly,
    /// Into the chip, and read back, the image holding slave 2.
    kWrite,
    kWriteAndReadBack,
    /// The same, the image holding the addressed chip.
    kWriteHeld,
    kWriteAndReadBackHeld,
    /// Into the chip, whose register reads fail.
    kFailedRead,
    /// Into the chip, whose calibration is active (RV family, RU4Z and VO5Z).
    kCalibrating,
    /// Into the chip, the image holding it, after a selection of the RU4Z the handle is on (naming no
    /// adapter, or its serial number), which leaves the image the chip's; and after a selection of
    /// another adapter (another RU4Z by its serial number, a VO5Z), which leaves it no chip's.
    kSameAdapter,
    kSameBySerial,
    kAnotherSerial,
    kAnotherInterface,
};

struct Row {
    const Param* param;
    Kind kind;
    const SimAdapter* adapter;
};

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::kImageOnly:
            return "ImageOnly";
        case Kind::kWrite:
            return "Write";
        case Kind::kWriteAndReadBack:
            return "WriteAndReadBack";
        case Kind::kWriteHeld:
            return "WriteImageHoldsIt";
        case Kind::kWriteAndReadBackHeld:
            return "WriteAndReadBackImageHoldsIt";
        case Kind::kFailedRead:
            return "ReadFails";
        case Kind::kCalibrating:
            return "Calibrating";
        case Kind::kSameAdapter:
            return "WriteAfterSelectingTheSameAdapter";
        case Kind::kSameBySerial:
            return "WriteAfterSelectingTheSameAdapterBySerialNumber";
        case Kind::kAnotherSerial:
            return "WriteAfterSelectingAnotherRu4z";
        case Kind::kAnotherInterface:
            return "WriteAfterSelectingAVo5z";
    }
    return "";
}

std::string rowName(const Row& row) {
    return std::string(kindName(row.kind)) + "_" + row.param->name + "_" + row.adapter->name;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << rowName(row);
}

class OneParameter : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override {
        test_flows::releaseFlowObjects();
        sim_biss_reset();
    }
    const Param& param() const { return *GetParam().param; }
    const SimAdapter& adapter() const { return *GetParam().adapter; }
    Outcome outcome(How how) const { return run(param(), adapter(), how); }
};

bool readsBeforeItsFirstWrite(const std::vector<test_support::Access>& accesses) {
    const auto is = [](int kind) { return [kind](const test_support::Access& a) { return a.kind == kind; }; };
    const auto write = std::find_if(accesses.begin(), accesses.end(), is(SIM_BISS_ACCESS_WRITE));
    return std::find_if(accesses.begin(), write, is(SIM_BISS_ACCESS_READ)) != write;
}

TEST_P(OneParameter, ChangesTheAddressedChipInItsOwnBitsAlone) {
    const Kind kind = GetParam().kind;
    const WriteMode mode = kind == Kind::kWriteAndReadBack || kind == Kind::kWriteAndReadBackHeld
                               ? test_support::kReadBack
                               : test_support::kToTheChip;
    using Selection = How::Selection;
    const Selection selection = kind == Kind::kSameAdapter        ? Selection::sameAdapter
                                : kind == Kind::kSameBySerial     ? Selection::sameBySerial
                                : kind == Kind::kAnotherSerial    ? Selection::anotherSerial
                                : kind == Kind::kAnotherInterface ? Selection::anotherInterface
                                                                  : Selection::none;
    const bool moved = selection == Selection::anotherSerial || selection == Selection::anotherInterface;
    // Whether the image holds the addressed chip's settings as the parameter is written.
    const bool held = kind == Kind::kWriteHeld || kind == Kind::kWriteAndReadBackHeld ||
                      selection == Selection::sameAdapter || selection == Selection::sameBySerial;
    const Outcome got = outcome({.mode = kind == Kind::kImageOnly ? test_support::kImageOnly : mode,
                                 .readAddressed = held || moved,
                                 .failReads = kind == Kind::kFailedRead,
                                 .calibrating = kind == Kind::kCalibrating,
                                 .selection = selection});
    ASSERT_FALSE(got.chips.empty());
    for (const unsigned slave : {0u, kRead}) {
        EXPECT_TRUE(sameState(got.chips[slave], got.chipsBefore[slave])) << "slave " << slave;
    }

    if (kind == Kind::kImageOnly) {
        EXPECT_EQ(got.code, 0);
        EXPECT_TRUE(got.accesses.empty())
            << "a register access of the addressed chip: " << test_support::shownLog(got.accesses);
        EXPECT_TRUE(sameState(got.chips[kAddressed], got.chipsBefore[kAddressed]));
        EXPECT_FALSE(sameState(got.image, got.imageBefore)) << "the image did not take the parameter";
        return;
    }
    // The image takes the parameter as it does in the image alone, the rest as the host had it.
    const Outcome inTheImage =
        outcome({.mode = test_support::kImageOnly, .readAddressed = held || moved, .selection = selection});
    ASSERT_FALSE(inTheImage.chips.empty());

    if (kind == Kind::kFailedRead) {
        EXPECT_NE(got.code, 0) << "a read of the chip that got no good answer";
        EXPECT_TRUE(sameState(got.chips[kAddressed], got.chipsBefore[kAddressed]))
            << "the addressed chip, after a read of it that failed";
        EXPECT_TRUE(sameState(got.image, param().failedWriteKeepsIt ? inTheImage.image : got.imageBefore))
            << "the image, as a failed write leaves it";
        return;
    }
    EXPECT_EQ(got.code, 0);
    EXPECT_TRUE(sameState(got.image, inTheImage.image)) << "the image";
    if (held) {
        EXPECT_FALSE(readsBeforeItsFirstWrite(got.accesses)) << "a read of the chip the image holds";
        if (mode == test_support::kToTheChip) {
            EXPECT_EQ(std::ranges::count(got.accesses, SIM_BISS_ACCESS_READ, &test_support::Access::kind), 0)
                << "a read of the chip the image holds: " << test_support::shownLog(got.accesses);
        }
        EXPECT_FALSE(sameState(got.chips[kAddressed], got.chipsBefore[kAddressed]))
            << "the addressed chip did not take the parameter";
        return;
    }
    if (moved) {
        // Written without read-back: a read is the chip's own bits taken beside the parameter.
        EXPECT_NE(std::ranges::count(got.accesses, SIM_BISS_ACCESS_READ, &test_support::Access::kind), 0)
            << "no read of the chip: the image still held the other line's chip's settings: "
            << test_support::shownLog(got.accesses);
    }
    // The addressed chip as on a line whose image holds it: its own bits beside the parameter
    // (while its calibration is active, the calibration's where it forces them), and once the
    // calibration ends, the host's.
    const Outcome wanted =
        outcome({.mode = mode, .readAddressed = true, .calibrating = kind == Kind::kCalibrating});
    ASSERT_FALSE(wanted.chips.empty());
    ASSERT_EQ(wanted.code, 0) << "on a line whose image holds the addressed chip";
    ASSERT_FALSE(sameState(wanted.chipsWritten[kAddressed], wanted.chipsBefore[kAddressed]))
        << "the addressed chip did not take the parameter";
    EXPECT_TRUE(sameState(got.chipsWritten[kAddressed], wanted.chipsWritten[kAddressed]))
        << "the addressed chip, against a line whose image holds it";
    if (kind == Kind::kCalibrating) {
        EXPECT_EQ(got.deactivated, 0);
        EXPECT_TRUE(sameState(got.chips[kAddressed], wanted.chips[kAddressed]))
            << "the addressed chip after the deactivation, against a line whose image holds it";
    }
}

std::vector<Row> rows() {
    std::vector<Row> table;
    for (const Param& param : kParams) {
        for (const SimAdapter& adapter : test_support::kSimAdapters) {
            if (!param.library->chip->drives(adapter)) {
                continue;
            }
            for (const Kind kind : {Kind::kImageOnly, Kind::kWrite, Kind::kWriteAndReadBack, Kind::kWriteHeld,
                                    Kind::kWriteAndReadBackHeld, Kind::kFailedRead, Kind::kCalibrating}) {
                // The calibration over the RU4Z and VO5Z, as the tables of the procedures run it.
                const bool calibrates = param.besideTheCalibration && &adapter != &test_support::kZi3v;
                if (kind != Kind::kCalibrating || calibrates) {
                    table.push_back({&param, kind, &adapter});
                }
            }
            if (&adapter != &test_support::kRu4z) {
                continue;
            }
            // NL's selection names no serial number.
            const bool serials = std::string(param.library->chip->name()) != "NL";
            for (const Kind kind :
                 {Kind::kSameAdapter, Kind::kSameBySerial, Kind::kAnotherSerial, Kind::kAnotherInterface}) {
                if (serials || (kind != Kind::kSameBySerial && kind != Kind::kAnotherSerial)) {
                    table.push_back({&param, kind, &adapter});
                }
            }
        }
    }
    return table;
}

std::string nameOf(const ::testing::TestParamInfo<Row>& info) {
    return rowName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Lines, OneParameter, ::testing::ValuesIn(rows()), nameOf);

}  // namespace
