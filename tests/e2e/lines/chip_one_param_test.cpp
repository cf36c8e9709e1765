// One parameter set into the addressed chip of a line whose image holds another chip's settings,
// through the exports of the six libraries loaded as hosts load them: over the RU4Z for every
// library (the rule lies above the BiSS layer, which the other BiSS adapters share), behind the GX
// HID adapter (GX29) and on NL's SPI cable (its one chip, the image holding none of its settings).
//
// A line of three chips whose registers (GX: words) that the parameter lies in differ in every
// field and in the bits beside them, from chip to chip; the host reads the parameters of the chip
// at slave 2 and addresses slave 1, as a host that reads the line once and then works chip by chip
// does. The parameter lies in a register with other fields (the RV family's beside those the
// calibration forces), in two registers whose low one it fills whole, or is one of the GX preset
// words, which go to the chip as a group, GX29's SSI mode, or GX39's operating selection, which
// adjusts words beside it. Set into the image alone, it sends nothing. Written into the chip, with
// and without read-back, it changes that chip in its own bits alone: the chip ends as on a line
// whose image holds the addressed chip (the host read that chip's parameters), and the other chips
// as they were; the image takes the parameter and keeps the rest as the host had it; RV16's next
// position read of the line gives each chip's position at that chip's own resolution. Where the
// image holds the addressed chip the write reads nothing of the chip before it writes (and, without
// read-back, nothing at all). Where the read of the chip gets no good answer, the write gives a
// code having written nothing, the image as a failed write leaves it. The RV family's write into a
// chip whose calibration is active is kept for the deactivation, which leaves that chip as the
// write alone would.
//
// What the host did before the write decides whose settings the image holds: a selection of the
// RU4Z the handle is on (naming no adapter, or its serial number, or after a deselection) leaves
// them the chip's; one of another adapter leaves them none, also for slave 0; so does a read of one
// parameter or register of another chip into the image; and a read of the chip's registers into
// the image by a procedure, or by a parameter read that failed, does not make them the chip's.
//
// Each row is one parameter over one adapter in one write mode: its reference runs (the parameter
// in the image alone, and written on a line whose image holds the chip) are made once, and each
// case of the row is compared with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "chip_flows.h"
#include "library_line_chips.h"
#include "sim/control.h"
#include "sim/control_hid.h"
#include "support/compared_state.h"
#include "support/line_chip.h"
#include "support/line_faults.h"
#include "support/sim_adapters.h"

namespace {

using test_flows::FlowLibrary;
using test_support::Access;
using test_support::LibraryCalls;
using test_support::LineHandle;
using test_support::sameState;
using test_support::State;
using test_support::WriteMode;

constexpr unsigned kChips = test_flows::kChips;
/// The chip the parameter is set into, and the one whose parameters the host read.
constexpr unsigned kAddressed = test_flows::kAddressed;
constexpr unsigned kRead = 2;

// ---- Where the line hangs -------------------------------------------------------------------------

/// The RU4Z (a BiSS line of three chips), the GX HID adapter (a chip behind each of three
/// channels), NL's SPI cable (one chip).
enum class Desk { kRu4z, kHid, kSpi };

const char* deskName(Desk desk) {
    switch (desk) {
        case Desk::kRu4z:
            return "RU4Z";
        case Desk::kHid:
            return "HID";
        case Desk::kSpi:
            return "SPI";
    }
    return "";
}

/// The simulator's number of the chip at line position `position`: its slave id on the BiSS bus, its
/// attach order behind the HID adapter, the SPI chip on the cable.
unsigned simChip(Desk desk, unsigned position) {
    return desk == Desk::kSpi ? SIM_NL_SPI : position;
}

// ---- The parameters -------------------------------------------------------------------------------

/// What each chip holds where the parameter lies: chip 1 and chip 2 differ in every bit, chip 0 from
/// both in every field it can.
constexpr std::array<std::uint8_t, kChips> kBytes = {0x3C, 0x5A, 0xA5};
constexpr std::array<std::uint16_t, kChips> kWords = {0x3C3C, 0x5AA5, 0xA55A};

/// Register `Address` of an RV-family chip (kBytes).
template <unsigned Address>
void rvRegister(unsigned chip, unsigned position) {
    sim_biss_set_register(chip, Address, kBytes[position]);
}

/// Registers 8 and 9 of an RV-family chip, each with a byte of its own (kBytes): the chip's two
/// registers differ, in its register 9 from the other chips' too.
void rvRegisters8And9(unsigned chip, unsigned position) {
    sim_biss_set_register(chip, 8, kBytes[position]);
    sim_biss_set_register(chip, 9, kBytes[(position + 1) % kChips]);
}

/// Register 15 of an RV-family chip, of which bits 7 and 0 are kept: chip 1 and chip 2 differ in
/// both.
void rvRegister15(unsigned chip, unsigned position) {
    constexpr std::array<std::uint8_t, kChips> kRegister15 = {0x00, 0x80, 0x01};
    sim_biss_set_register(chip, 15, kRegister15[position]);
}

/// Word 0x0202 of a GX chip (kWords).
void gxWord0202(unsigned chip, unsigned position) {
    sim_gx_set_word(static_cast<int>(chip), 0x0202, kWords[position]);
}

/// Word 0x0114 of a GX chip (kWords).
void gxWord0114(unsigned chip, unsigned position) {
    sim_gx_set_word(static_cast<int>(chip), 0x0114, kWords[position]);
}

/// The four preset words of a GX chip: 0x0020 and 0x0024 to 0x0026 of its own, bits 9..0 of 0x0022
/// (its ten bits beyond them 0, as the chip's rules want them).
void gxPresetWords(unsigned chip, unsigned position) {
    const auto n = static_cast<int>(chip);
    sim_gx_set_word(n, 0x0020, kWords[position]);
    sim_gx_set_word(n, 0x0022, static_cast<std::uint16_t>(kWords[(position + 1) % kChips] & 0x03FF));
    sim_gx_set_word(n, 0x0024, static_cast<std::uint16_t>(~kWords[position]));
    sim_gx_set_word(n, 0x0026, kWords[(position + 2) % kChips]);
}

/// Register 10 of bank 0 of an NL chip (kBytes).
void nlRegister10(unsigned chip, unsigned position) {
    sim_nl_set_register(chip, 0, 10, kBytes[position]);
}

/// Registers 896 and 897 (bank 13, 0 and 1) of an NL chip, each with a byte of its own (kBytes).
void nlRegisters896And897(unsigned chip, unsigned position) {
    sim_nl_set_register(chip, 13, 0, kBytes[position]);
    sim_nl_set_register(chip, 13, 1, kBytes[(position + 1) % kChips]);
}

/// One parameter of a library, set into a chip.
struct Param {
    const char* name;
    /// The library's procedures, line adapter and calls, and what the tables compare of its chips
    /// and its image (test_flows).
    const FlowLibrary* library;
    std::uint32_t id;
    /// A value that differs from every chip's.
    std::uint64_t value;
    /// Puts the values of line position `position` where the parameter lies into the simulator's
    /// chip `chip`, on the fresh line (null: the line's own values).
    void (*chips)(unsigned chip, unsigned position);
    /// Whether a failed write leaves the new value in the image (the RV family, whose registers are
    /// unsure then; GX29's preset words); else the image keeps the old one.
    bool failedWriteKeepsIt = false;
    /// Whether it lies beside a parameter the RV family's calibration forces.
    bool besideTheCalibration = false;
    /// The host's read of one register or parameter into the image (Before::readOne), where it is
    /// not the library's own (null).
    int (*readOne)(const LibraryCalls& c, int h) = nullptr;

    const LibraryCalls& calls() const { return library->chip->calls; }
    bool rv16() const { return library == test_flows::kFlowLibraries[0]; }
};

const FlowLibrary& kRv16 = *test_flows::kFlowLibraries[0];
const FlowLibrary& kRv8 = *test_flows::kFlowLibraries[1];
const FlowLibrary& kRv = *test_flows::kFlowLibraries[2];
const FlowLibrary& kGx29 = *test_flows::kFlowLibraries[3];
const FlowLibrary& kGx39 = *test_flows::kFlowLibraries[4];
const FlowLibrary& kNl = *test_flows::kFlowLibraries[5];

// Register 7: the resolution's two top bits, bits 3..2 of parameter 18, 19, the direction and 21,
// which the calibration forces.
const Param kRv16Bits18{"Rv16Bits18", &kRv16, eRV16_PARAM_18, 0, rvRegister<7>, true, true};
// The position offset: register 8 whole, bits 3..0 of register 9 beside parameter 23.
const Param kRv16Offset22{"Rv16Offset22", &kRv16, eRV16_PARAM_22, 0x123, rvRegisters8And9, true};
// Bit 0 of register 15, beside bit 7.
const Param kRv16Bit26{"Rv16Bit26", &kRv16, eRV16_PARAM_26, 0, rvRegister15, true};
// Register 8: 19 and 20, which the calibration forces, 23, the two bits of 24, 25.
const Param kRv8Bits24{"Rv8Bits24", &kRv8, eRV8_PARAM_24, 0, rvRegister<8>, true, true};
// Register 8: 18 and 19, which the calibration forces, 20 to 22, bits 1..0 of 23.
const Param kRvBits23{"RvBits23", &kRv, eRV_PARAM_23, 3, rvRegister<8>, true, true};
// Bit 0 of register 15, beside bit 7.
const Param kRvBit33{"RvBit33", &kRv, eRV_PARAM_33, 0, rvRegister15, true};
// Word 0x0202: 199, bits 5..2 of 200, 201, 315, and bits of no parameter.
const Param kGx29Bits200{"Gx29Bits200", &kGx29, 200, 3, gxWord0202};
// The low preset value, which goes to the chip with the three other preset words.
const Param kGx29Preset44{"Gx29Preset44", &kGx29, 44, 0x1234567, gxPresetWords, true};
// SSI mode, bit 8 of word 0x0018 beside the multiturn nibbles (chip 1's three, chip 2's two).
const Param kGx29Ssi38{"Gx29Ssi38", &kGx29, 38, 1, nullptr};
// Word 0x0202: 152, bits 5..2 of 153, 154, and bits of no parameter.
const Param kGx39Bits153{"Gx39Bits153", &kGx39, 153, 3, gxWord0202};
const Param kGx39Preset19{"Gx39Preset19", &kGx39, 19, 0x1234567, gxPresetWords};
// The third operating selection, which adjusts words 0x0200, 0x0202, 0x0700, 0x070A and 0x4006.
const Param kGx39Mode0{"Gx39Mode0", &kGx39, 0, 3, gxWord0202};
// Register 10 of bank 0: parameter 19, the five bits of the sync offset, 20.
const Param kNlBits20{"NlBits20", &kNl, 20, 31, nlRegister10};
// Register 896 whole and bits 3..0 of register 897.
const Param kNl121{"Nl121", &kNl, 121, 0x123, nlRegisters896And897};
// Bit 1 of RV16's ports register 117 beside the other seven ports, which RV16_ReadPorts reads into
// the image.
const Param kRv16Port29{
    "Rv16Port29",    &kRv16, eRV16_PARAM_29, 1,
    rvRegister<117>, true,   false,          [](const LibraryCalls& c, int h) { return c.readPorts(h); }};

// Bit 0 of the fault word 0x0114 beside the chip's three other fault bits and bits of no parameter,
// which the read of the status and fault words reads into the image.
const Param kGx29Fault183{
    "Gx29Fault183", &kGx29, 183,   1,
    gxWord0114,     false,  false, [](const LibraryCalls& c, int h) { return c.readStatusAndFaults(h); }};
const Param kGx39Fault145{
    "Gx39Fault145", &kGx39, 145,   1,
    gxWord0114,     false,  false, [](const LibraryCalls& c, int h) { return c.readStatusAndFaults(h); }};

// ---- A run ----------------------------------------------------------------------------------------

/// The selection the host makes after it read the parameters (RU4Z lines only).
enum class Selection { none, sameAdapter, sameBySerial, afterDeselection, anotherSerial, anotherInterface };

/// What the host does on the addressed chip (slave 1) after it read slave 2's parameters.
enum class Before {
    nothing,
    /// Reads one parameter (GX) or the copy of the OTP with register 15 (RV16, RV) into the image.
    readOne,
    /// A procedure that reads the chip's registers into the image: the RV family's preset, GX29's
    /// ADC read, NL's checksum read.
    procedure,
    /// A parameter read that fails part-way, its answers from one register on corrupted.
    failedParamRead,
    /// The GX reads of what the chip reads or measures into the image: its status and fault
    /// words, GX29's temperature and ADC words.
    monitoring,
    /// Position reads of the chip with the parameter's word selected as a dynamic register, whose
    /// read the position reads take a step of each (GX).
    positionReads,
};

/// How the host sets the parameter: in which mode, into which chip; after reading that chip's
/// parameters too or not; with every register read of that chip answered with a corrupted CRC; into
/// a chip whose calibration it activated first and deactivates after.
struct How {
    WriteMode mode = test_support::kToTheChip;
    unsigned target = kAddressed;
    /// The chip whose parameters the host reads first.
    unsigned readOf = kRead;
    bool readTarget = false;
    bool failReads = false;
    bool calibrating = false;
    Selection selection = Selection::none;
    Before before = Before::nothing;
    /// Whether the call before the write reaches the chip written, not slave 1.
    bool beforeOnTarget = false;

    auto key() const {
        return std::tuple(mode, target, readOf, readTarget, failReads, calibrating, selection, before,
                          beforeOnTarget);
    }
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

/// What the write left: its code, the register accesses of the chip it went into in their order
/// (none behind the HID adapter, which counts its commands alone), the reads of that chip's
/// registers or words among them and whether anything was sent, every chip and the image before
/// and after it (and after the deactivation of a calibration), and RV16's positions of the line
/// read after it.
struct Outcome {
    int code = -1;
    int deactivated = 0;
    std::optional<std::vector<Access>> accesses;
    std::uint64_t reads = 0;
    bool sent = false;
    std::vector<State> chipsBefore;
    std::vector<State> chipsWritten;
    std::vector<State> chips;
    State imageBefore;
    State image;
    std::vector<std::uint32_t> positions;
};

/// Every register of every chip of the line but those it changes itself (test_flows), without NL's
/// bank register, which every banked access moves: one state a chip.
std::vector<State> lineChips(const FlowLibrary& library, Desk desk) {
    if (desk == Desk::kSpi) {
        State chip;
        chip.group = "SPI chip";
        for (unsigned bank = 0; bank < 16; ++bank) {
            for (unsigned address = 0; address < 128; ++address) {
                if ((bank > 0 && address >= 64) || address == 64) {
                    continue;
                }
                std::uint8_t value = 0;
                sim_nl_get_register(SIM_NL_SPI, bank, address, &value);
                chip.add("bank " + std::to_string(bank) + " register " + std::to_string(address), value);
            }
        }
        return {chip};
    }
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

/// The HID adapter's command that reads a word of a chip.
constexpr std::size_t kHidReadWord = 25;

/// The register accesses of the chip at `position` since the last clear, in their order (none
/// behind the HID adapter), and the clear.
std::optional<std::vector<Access>> accessesOf(Desk desk, unsigned position) {
    switch (desk) {
        case Desk::kRu4z:
            return test_support::accessesOf(position);
        case Desk::kHid:
            return std::nullopt;
        case Desk::kSpi: {
            std::array<sim_nl_access, 512> log{};
            std::size_t count = 0;
            sim_nl_access_log(SIM_NL_SPI, log.data(), log.size(), &count);
            std::vector<Access> accesses;
            for (std::size_t i = 0; i < count && i < log.size(); ++i) {
                accesses.push_back(
                    {log[i].write != 0 ? SIM_BISS_ACCESS_WRITE : SIM_BISS_ACCESS_READ, log[i].address});
            }
            return accesses;
        }
    }
    return std::nullopt;
}
void clearAccesses(Desk desk, unsigned position) {
    if (desk == Desk::kRu4z) {
        sim_biss_clear_access_log(position);
    } else if (desk == Desk::kSpi) {
        sim_nl_clear_log(SIM_NL_SPI);
    } else {
        sim_hid_clear_counters();
    }
}

/// Every simulator as at power-up and a fresh line of the parameter's library on the desk, each chip
/// with its own values where the parameter lies.
testing::AssertionResult powerUp(const Param& param, Desk desk, bool otherAdapters) {
    const FlowLibrary& library = *param.library;
    const unsigned chips = desk == Desk::kSpi ? 1 : kChips;
    switch (desk) {
        case Desk::kRu4z:
            if (testing::AssertionResult up = test_flows::powerUpFlowLine(library, test_support::kRu4z);
                !up) {
                return up;
            }
            if (otherAdapters) {
                plugOtherAdapters();
            }
            break;
        case Desk::kHid: {
            sim_biss_reset();
            sim_gx_reset();
            sim_hid_reset();
            const int adapter = sim_hid_add_adapter(SIM_HID_KIND_B, "000J-00000001");
            sim_hid_set_channels(adapter, static_cast<int>(kChips));
            for (unsigned id = 0; id < kChips; ++id) {
                const int n = param.calls().attachHidChip(adapter, static_cast<int>(id));
                if (n != static_cast<int>(id)) {
                    return testing::AssertionFailure() << "chip " << id << " behind the HID adapter: " << n;
                }
                sim_gx_set_word(n, 0x0018, test_gx::kLineChips[id].multiturnNibbles);
            }
            break;
        }
        case Desk::kSpi:
            sim_ftdi_reset();
            sim_biss_reset();
            sim_nl_attach_spi();
            break;
    }
    for (unsigned position = 0; position < chips && param.chips != nullptr; ++position) {
        param.chips(simChip(desk, desk == Desk::kSpi ? kAddressed : position),
                    desk == Desk::kSpi ? kAddressed : position);
    }
    return testing::AssertionSuccess();
}

/// The handle learns the line with slave 1 addressed: over the RU4Z as the flows learn it (the
/// slave count told or detected), behind the HID adapter told its slave count and reading slave 1's
/// parameters; on the SPI cable it selects the cable alone.
testing::AssertionResult learn(const FlowLibrary& library, Desk desk, int h) {
    const LibraryCalls& c = library.chip->calls;
    auto failed = [&](const char* step) {
        return testing::AssertionFailure() << step << ": " << c.lastError(h);
    };
    switch (desk) {
        case Desk::kRu4z:
            return test_flows::learnLine(library, test_support::kRu4z, h);
        case Desk::kHid:
            if (c.address(h, kAddressed) != 0 || c.selectOwn(h) != 0) {
                return failed("selection");
            }
            if (c.useRevision(h) != 0 || c.tellSlaveCount(h, kChips) != 0) {
                return failed("revision and slave count");
            }
            if (c.readParams(h) != 0) {
                return failed("parameter read");
            }
            return testing::AssertionSuccess();
        case Desk::kSpi:
            return c.selectOwn(h) == 0 ? testing::AssertionSuccess() : failed("selection");
    }
    return testing::AssertionFailure();
}

/// The register whose answers a parameter read that fails part-way gets corrupted: one the read
/// takes after others, and the library's count of the line before it does not (GX: the window's
/// high data byte).
unsigned failingRegister(const FlowLibrary& library) {
    if (&library == &kNl) {
        return 40;
    }
    return &library == &kGx29 || &library == &kGx39 ? 0x5F : 125;
}

/// The host's step `before` on the addressed chip: its code.
int beforeStep(const Param& param, Before before, int h) {
    const LibraryCalls& c = param.calls();
    const FlowLibrary& library = *param.library;
    switch (before) {
        case Before::nothing:
            return 0;
        case Before::readOne:
            if (param.readOne != nullptr) {
                return param.readOne(c, h);
            }
            if (c.readParam != nullptr) {
                // The parameter below the one written, in the same word.
                return c.readParam(h, param.id - 1);
            }
            return c.readZapParams(h);
        case Before::procedure:
            if (&library == &kGx29) {
                return test_support::library_calls::Gx29Exports::api().GX29_ReadAdcValues(h);
            }
            if (&library == &kNl) {
                std::vector<std::uint64_t> checksums(c.checksumWords);
                return c.readChecksums(h, checksums.data());
            }
            return c.presetPos(h, 100);
        case Before::failedParamRead: {
            sim_biss_set_read_crc_fault_at(kAddressed, static_cast<int>(failingRegister(library)));
            const int r = c.readParams(h);
            sim_biss_set_read_crc_fault_at(kAddressed, -1);
            return c.paramsRead(r) ? -1 : 0;
        }
        case Before::monitoring: {
            int r = c.readStatusAndFaults(h);
            if (&library == &kGx29) {
                const auto& gx29 = test_support::library_calls::Gx29Exports::api();
                for (auto read : {gx29.GX29_ReadTemperature, gx29.GX29_ReadAdcValues}) {
                    r = r != 0 ? r : read(h);
                }
            }
            return r;
        }
        case Before::positionReads: {
            const auto selected = static_cast<int>(param.id);
            int r = &library == &kGx29
                        ? test_support::library_calls::Gx29Exports::api().GX29_SelectDynamicRegisters(
                              h, &selected, 1)
                        : test_support::library_calls::Gx39Exports::api().GX39_SelectDynamicRegisters(
                              h, &param.id, 1);
            for (int read = 0; read < 8 && r == 0; ++read) {
                std::array<std::uint32_t, test_support::kMostPositionOutputs> outputs{};
                r = c.readPosition(h, outputs.data());
            }
            return r;
        }
    }
    return -1;
}

/// The parameter set into a chip of a fresh line on `desk`, after the host read the parameters of
/// slave 2 and did what `how` says.
Outcome run(const Param& param, Desk desk, const How& how) {
    const FlowLibrary& library = *param.library;
    const LibraryCalls& c = param.calls();
    const bool line = desk != Desk::kSpi;
    Outcome out;
    EXPECT_TRUE(powerUp(param, desk, how.selection != Selection::none));
    LineHandle handle(*library.chip);
    const int h = handle.h;
    EXPECT_TRUE(handle.opened);
    EXPECT_TRUE(learn(library, desk, h));
    auto step = [&](const char* what, int r, bool read = false) {
        return test_support::stepWent(c, h, what, r, read);
    };
    if (!(step("activation", how.calibrating ? c.activate(h) : 0) &&
          step("addressing", line ? c.address(h, how.readOf) : 0) &&
          step("parameter read", line ? c.readParams(h) : 0, true) &&
          step("addressing", line ? c.address(h, kAddressed) : 0) &&
          step("the call before the write", how.beforeOnTarget ? 0 : beforeStep(param, how.before, h)) &&
          step("addressing", line ? c.address(h, how.target) : 0) &&
          step("the call before the write", how.beforeOnTarget ? beforeStep(param, how.before, h) : 0) &&
          step("parameter read", how.readTarget ? c.readParams(h) : 0, true))) {
        return out;
    }
    int ownInterface = 0;
    EXPECT_EQ(c.getInterface(h, &ownInterface), 0);
    switch (how.selection) {
        case Selection::none:
            break;
        case Selection::sameAdapter:
            step("selection of the same adapter", c.select(h, test_support::kRu4z));
            break;
        case Selection::sameBySerial:
            step("selection of the same adapter by its serial number",
                 c.setInterface(h, ownInterface, kOwnSerial));
            break;
        case Selection::afterDeselection:
            step("deselection", c.deselect(h));
            step("selection of the same adapter", c.select(h, test_support::kRu4z));
            break;
        case Selection::anotherSerial:
            step("selection of another RU4Z", c.setInterface(h, ownInterface, kOtherSerial));
            break;
        case Selection::anotherInterface:
            step("selection of a VO5Z", c.select(h, test_support::kVo5z));
            break;
    }
    if (line) {
        step("addressing", c.address(h, how.target));
    }
    const unsigned target = line ? how.target : 0;
    out.chipsBefore = lineChips(library, desk);
    out.imageBefore = imageOf(library, h);
    clearAccesses(desk, target);
    if (how.failReads) {
        sim_biss_set_read_crc_fault(target, 0);
    }
    out.code = c.setParam(h, param.id, param.value, how.mode);
    sim_biss_set_read_crc_fault(target, -1);
    out.accesses = accessesOf(desk, target);
    if (out.accesses) {
        out.reads = static_cast<std::uint64_t>(
            std::ranges::count(*out.accesses, SIM_BISS_ACCESS_READ, &Access::kind));
        out.sent = !out.accesses->empty();
    } else {
        sim_hid_counters counters{};
        sim_hid_get_counters(&counters);
        out.reads = counters.commands[kHidReadWord];
        out.sent = counters.output_reports != 0;
    }
    out.chipsWritten = lineChips(library, desk);
    if (how.calibrating) {
        out.deactivated = c.deactivate(h);
    }
    out.chips = lineChips(library, desk);
    out.image = imageOf(library, h);
    if (param.rv16() && how.mode != test_support::kImageOnly) {
        std::array<std::uint32_t, test_support::kMostPositionOutputs> outputs{};
        EXPECT_EQ(c.readPosition(h, outputs.data()), 0) << "the position read after the write";
        out.positions.assign(outputs.begin(), outputs.begin() + kChips);
    }
    return out;
}

// ---- The table ------------------------------------------------------------------------------------

enum class Kind {
    /// Into the image alone: nothing sent.
    kImageOnly,
    /// Into the chip, the image holding slave 2.
    kWrite,
    /// The same, the image holding the addressed chip.
    kWriteHeld,
    /// Into the chip, whose register reads fail.
    kFailedRead,
    /// Into the chip, whose calibration is active (the RV family).
    kCalibrating,
    /// Into the chip, the image holding it, after a selection of the RU4Z the handle is on (naming
    /// no adapter, or its serial number, or after a deselection), which leaves the image the chip's;
    /// and after a selection of another adapter (another RU4Z by its serial number, a VO5Z), which
    /// leaves it no chip's, also for the chip at slave 0.
    kSameAdapter,
    kSameBySerial,
    kAfterDeselection,
    kAnotherSerial,
    kAnotherInterface,
    kSlave0AfterAnotherInterface,
    /// Into slave 2, whose settings the image held, after a read of one parameter or register of
    /// slave 1 into the image.
    kAfterAReadOfAnother,
    /// Into slave 2, whose settings the image holds, after GX reads of slave 1's status, fault,
    /// temperature and ADC words (none of its settings), and after a parameter read of slave 1 that
    /// failed part-way (the image's settings as they were).
    kAfterAMonitoringReadOfAnother,
    kAfterAFailedParamReadOfAnother,
    /// Into slave 0, whose parameters the host read, after position reads of slave 1 that took the
    /// parameter's word of slave 1 into the image as a dynamic register (GX).
    kSlave0AfterPositionReadsOfAnother,
    /// Into slave 1 after a procedure on it that read its registers into the image, and after a
    /// parameter read of it that failed.
    kAfterAProcedure,
    kAfterAFailedParamRead,
};

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::kImageOnly:
            return "ImageOnly";
        case Kind::kWrite:
            return "Write";
        case Kind::kWriteHeld:
            return "WriteImageHoldsIt";
        case Kind::kFailedRead:
            return "ReadFails";
        case Kind::kCalibrating:
            return "Calibrating";
        case Kind::kSameAdapter:
            return "WriteAfterSelectingTheSameAdapter";
        case Kind::kSameBySerial:
            return "WriteAfterSelectingTheSameAdapterBySerialNumber";
        case Kind::kAfterDeselection:
            return "WriteAfterDeselectingAndSelectingTheSameAdapter";
        case Kind::kAnotherSerial:
            return "WriteAfterSelectingAnotherRu4z";
        case Kind::kAnotherInterface:
            return "WriteAfterSelectingAVo5z";
        case Kind::kSlave0AfterAnotherInterface:
            return "WriteIntoSlave0AfterSelectingAVo5z";
        case Kind::kAfterAReadOfAnother:
            return "WriteIntoSlave2AfterAReadOfSlave1";
        case Kind::kAfterAMonitoringReadOfAnother:
            return "WriteIntoSlave2AfterMonitoringReadsOfSlave1";
        case Kind::kAfterAFailedParamReadOfAnother:
            return "WriteIntoSlave2AfterAFailedParameterReadOfSlave1";
        case Kind::kSlave0AfterPositionReadsOfAnother:
            return "WriteIntoSlave0AfterPositionReadsOfSlave1";
        case Kind::kAfterAProcedure:
            return "WriteAfterAProcedureOnTheChip";
        case Kind::kAfterAFailedParamRead:
            return "WriteAfterAParameterReadOfTheChipFailed";
    }
    return "";
}

/// What the host does in a case, in the row's write mode.
How howOf(Kind kind, WriteMode mode) {
    How how{.mode = mode};
    switch (kind) {
        case Kind::kImageOnly:
            how.mode = test_support::kImageOnly;
            break;
        case Kind::kWrite:
            break;
        case Kind::kWriteHeld:
            how.readTarget = true;
            break;
        case Kind::kFailedRead:
            how.failReads = true;
            break;
        case Kind::kCalibrating:
            how.calibrating = true;
            break;
        case Kind::kSameAdapter:
            how = {.mode = mode, .readTarget = true, .selection = Selection::sameAdapter};
            break;
        case Kind::kSameBySerial:
            how = {.mode = mode, .readTarget = true, .selection = Selection::sameBySerial};
            break;
        case Kind::kAfterDeselection:
            how = {.mode = mode, .readTarget = true, .selection = Selection::afterDeselection};
            break;
        case Kind::kAnotherSerial:
            how = {.mode = mode, .readTarget = true, .selection = Selection::anotherSerial};
            break;
        case Kind::kAnotherInterface:
            how = {.mode = mode, .readTarget = true, .selection = Selection::anotherInterface};
            break;
        case Kind::kSlave0AfterAnotherInterface:
            how = {.mode = mode, .target = 0, .selection = Selection::anotherInterface};
            break;
        case Kind::kAfterAReadOfAnother:
            how = {.mode = mode, .target = kRead, .before = Before::readOne};
            break;
        case Kind::kAfterAMonitoringReadOfAnother:
            how = {.mode = mode, .target = kRead, .before = Before::monitoring};
            break;
        case Kind::kAfterAFailedParamReadOfAnother:
            how = {.mode = mode, .target = kRead, .before = Before::failedParamRead};
            break;
        case Kind::kSlave0AfterPositionReadsOfAnother:
            how = {.mode = mode, .target = 0, .readOf = 0, .before = Before::positionReads};
            break;
        case Kind::kAfterAProcedure:
            how.before = Before::procedure;
            break;
        case Kind::kAfterAFailedParamRead:
            how.before = Before::failedParamRead;
            break;
    }
    return how;
}

/// Whether the image holds the settings of the chip the parameter goes into as it is written.
bool held(Kind kind) {
    return kind == Kind::kWriteHeld || kind == Kind::kSameAdapter || kind == Kind::kSameBySerial ||
           kind == Kind::kAfterDeselection || kind == Kind::kAfterAMonitoringReadOfAnother ||
           kind == Kind::kAfterAFailedParamReadOfAnother;
}

/// Whether the handle moved to another adapter's line before the write.
bool moved(Kind kind) {
    return kind == Kind::kAnotherSerial || kind == Kind::kAnotherInterface ||
           kind == Kind::kSlave0AfterAnotherInterface;
}

/// One parameter over one adapter in one write mode, and the cases of it the table makes.
struct Row {
    const Param* param;
    Desk desk;
    WriteMode mode;
    std::vector<Kind> kinds;
};

std::string rowName(const Row& row) {
    return std::string(row.param->name) + "_" + deskName(row.desk) + "_" +
           (row.mode == test_support::kReadBack ? "ReadBack" : "ToTheChip");
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << rowName(row);
}

/// The runs a row's cases are compared with, each made once: the parameter set into the image alone
/// after what the case's host did before (with no calibration active), and written on a line whose
/// image holds the chip it goes into.
class References {
public:
    References(const Param& param, Desk desk) : param_(param), desk_(desk) {}

    /// The parameter set into the image alone after what `how` does before the write.
    const Outcome& inTheImage(How how) {
        how.mode = test_support::kImageOnly;
        how.failReads = false;
        how.calibrating = false;
        return of(how);
    }
    /// The parameter written as `how` writes it, on a line whose image holds that chip: the host
    /// read its parameters last, after what `how` does to the chips before (a procedure on slave 1).
    const Outcome& wanted(const How& how) {
        return of({.mode = how.mode,
                   .target = how.target,
                   .readTarget = true,
                   .calibrating = how.calibrating,
                   .before = how.before == Before::procedure ? Before::procedure : Before::nothing});
    }
    const Outcome& of(const How& how) {
        const auto key = how.key();
        auto found = runs_.find(key);
        if (found == runs_.end()) {
            found = runs_.emplace(key, run(param_, desk_, how)).first;
        }
        return found->second;
    }

private:
    const Param& param_;
    Desk desk_;
    std::map<decltype(How{}.key()), Outcome> runs_;
};

class OneParameter : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override {
        test_flows::releaseFlowObjects();
        sim_biss_reset();
    }
    const Param& param() const { return *GetParam().param; }
    Desk desk() const { return GetParam().desk; }

    /// The case `kind` of the row, against the row's references.
    void check(Kind kind, References& refs) const;
};

bool readsBeforeItsFirstWrite(const std::vector<Access>& accesses) {
    const auto is = [](int kind) { return [kind](const Access& a) { return a.kind == kind; }; };
    const auto write = std::find_if(accesses.begin(), accesses.end(), is(SIM_BISS_ACCESS_WRITE));
    return std::find_if(accesses.begin(), write, is(SIM_BISS_ACCESS_READ)) != write;
}

void OneParameter::check(Kind kind, References& refs) const {
    SCOPED_TRACE(kindName(kind));
    const How how = howOf(kind, GetParam().mode);
    const unsigned target = desk() == Desk::kSpi ? 0 : how.target;
    const Outcome got = run(param(), desk(), how);
    ASSERT_FALSE(got.chips.empty());
    for (unsigned chip = 0; chip < got.chips.size(); ++chip) {
        if (chip != target) {
            EXPECT_TRUE(sameState(got.chips[chip], got.chipsBefore[chip])) << "chip " << chip;
        }
    }

    if (kind == Kind::kImageOnly) {
        EXPECT_EQ(got.code, 0);
        EXPECT_FALSE(got.sent) << "a register access of the addressed chip: "
                               << test_support::shownLog(got.accesses.value_or(std::vector<Access>{}));
        EXPECT_TRUE(sameState(got.chips[target], got.chipsBefore[target]));
        EXPECT_FALSE(sameState(got.image, got.imageBefore)) << "the image did not take the parameter";
        return;
    }
    // The image takes the parameter as it does in the image alone, the rest as the host had it.
    const Outcome& inTheImage = refs.inTheImage(how);
    ASSERT_FALSE(inTheImage.chips.empty());

    if (kind == Kind::kFailedRead) {
        EXPECT_NE(got.code, 0) << "a read of the chip that got no good answer";
        EXPECT_TRUE(sameState(got.chips[target], got.chipsBefore[target]))
            << "the addressed chip, after a read of it that failed";
        EXPECT_TRUE(sameState(got.image, param().failedWriteKeepsIt ? inTheImage.image : got.imageBefore))
            << "the image, as a failed write leaves it";
        return;
    }
    EXPECT_EQ(got.code, 0);
    EXPECT_TRUE(sameState(got.image, inTheImage.image)) << "the image";
    if (held(kind)) {
        if (got.accesses) {
            EXPECT_FALSE(readsBeforeItsFirstWrite(*got.accesses))
                << "a read of the chip the image holds: " << test_support::shownLog(*got.accesses);
        }
        if (how.mode == test_support::kToTheChip) {
            EXPECT_EQ(got.reads, 0u) << "a read of the chip the image holds: "
                                     << test_support::shownLog(got.accesses.value_or(std::vector<Access>{}));
        }
        EXPECT_FALSE(sameState(got.chips[target], got.chipsBefore[target]))
            << "the addressed chip did not take the parameter";
        return;
    }
    if (moved(kind)) {
        // Written without read-back: a read is the chip's own bits taken beside the parameter.
        EXPECT_NE(got.reads, 0u)
            << "no read of the chip: the image still held the other line's chip's settings: "
            << test_support::shownLog(got.accesses.value_or(std::vector<Access>{}));
    }
    // The chip as on a line whose image holds it: its own bits beside the parameter (while its
    // calibration is active, the calibration's where it forces them), and once the calibration
    // ends, the host's.
    const Outcome& wanted = refs.wanted(how);
    ASSERT_FALSE(wanted.chips.empty());
    ASSERT_EQ(wanted.code, 0) << "on a line whose image holds the chip";
    ASSERT_FALSE(sameState(wanted.chipsWritten[target], wanted.chipsBefore[target]))
        << "the chip did not take the parameter";
    EXPECT_TRUE(sameState(got.chipsWritten[target], wanted.chipsWritten[target]))
        << "the chip, against a line whose image holds it";
    if (kind == Kind::kCalibrating) {
        EXPECT_EQ(got.deactivated, 0);
        EXPECT_TRUE(sameState(got.chips[target], wanted.chips[target]))
            << "the chip after the deactivation, against a line whose image holds it";
    }
    // The next position read of the line decodes each chip's position at its own resolution.
    EXPECT_EQ(got.positions, wanted.positions) << "the positions of the line read after the write";
}

// A register or word that holds what the chip reads or measures (RV16's ports register, the GX
// fault word 0x0114), which the host's read stores in the image whoever's settings it holds. A bit
// written into slave 2, whose settings the image holds, after a read of slave 1's, goes beside
// slave 2's own bits (read from it first), never slave 1's; after a read of slave 2's own it goes
// beside them as the image holds them, and nothing is read.
class ReadingRegister : public OneParameter {
protected:
    /// The register or word and the bit the parameter's value sets there.
    std::uint32_t address() const { return param().rv16() ? 117 : 0x0114; }
    std::uint32_t bit() const { return param().rv16() ? 0x02 : 0x01; }
    /// Slave 2's reading of the line the chips of position `position` hold.
    std::uint32_t own(unsigned position) const {
        return param().rv16() ? kBytes[position] : kWords[position];
    }
    std::uint32_t chipValue(unsigned chip) const {
        if (param().rv16()) {
            std::uint8_t value = 0;
            sim_biss_get_register(chip, address(), &value);
            return value;
        }
        std::uint16_t value = 0;
        sim_gx_get_word(static_cast<int>(chip), static_cast<std::uint16_t>(address()), &value);
        return value;
    }
    void setChipValue(unsigned chip, std::uint32_t value) const {
        if (param().rv16()) {
            sim_biss_set_register(chip, address(), static_cast<std::uint8_t>(value));
        } else {
            sim_gx_set_word(static_cast<int>(chip), static_cast<std::uint16_t>(address()),
                            static_cast<std::uint16_t>(value));
        }
    }
};

TEST_P(ReadingRegister, TakesTheOtherBitsFromTheChipTheImageReadThemOf) {
    for (const unsigned readOf : {kAddressed, kRead}) {
        SCOPED_TRACE("the reading of slave " + std::to_string(readOf) + " read");
        How how = howOf(Kind::kAfterAReadOfAnother, GetParam().mode);
        how.beforeOnTarget = readOf == kRead;
        const Outcome got = run(param(), desk(), how);
        ASSERT_FALSE(got.chips.empty());
        EXPECT_EQ(got.code, 0);
        EXPECT_EQ(chipValue(kRead), own(kRead) | bit()) << "slave 2's reading";
        for (const unsigned chip : {0u, kAddressed}) {
            EXPECT_TRUE(sameState(got.chips[chip], got.chipsBefore[chip])) << "chip " << chip;
        }
        if (readOf == kRead) {
            EXPECT_EQ(got.reads, 0u) << test_support::shownLog(got.accesses.value_or(std::vector<Access>{}));
        }
    }
}

// What is read over one adapter is the chips of its line's: after a selection of another adapter
// (a VO5Z, here reaching the same bus, whose slave 2 now reads otherwise) and the image's
// parameters written into slave 2, a bit written into it goes beside what it holds now. (RV16's
// ports register: the GX parameter write sends the fault words with the rest.)
class ReadingOfAnotherLine : public ReadingRegister {};

TEST_P(ReadingOfAnotherLine, IsNotTheChipsOfTheNewLine) {
    const LibraryCalls& c = param().calls();
    ASSERT_TRUE(powerUp(param(), desk(), true));
    LineHandle handle(*param().library->chip);
    const int h = handle.h;
    ASSERT_TRUE(learn(*param().library, desk(), h));
    auto step = [&](const char* what, int r, bool read = false) {
        return test_support::stepWent(c, h, what, r, read);
    };
    ASSERT_TRUE(step("addressing", c.address(h, kRead)) && step("parameter read", c.readParams(h), true) &&
                step("reading", beforeStep(param(), Before::readOne, h)));
    setChipValue(kRead, own(0));
    ASSERT_TRUE(step("selection of a VO5Z", c.select(h, test_support::kVo5z)) &&
                step("addressing", c.address(h, kRead)) && step("parameter write", c.writeParams(h, 0)));
    EXPECT_EQ(c.setParam(h, param().id, param().value, GetParam().mode), 0);
    EXPECT_EQ(chipValue(kRead), own(0) | bit()) << "slave 2's reading";
}

TEST_P(OneParameter, ChangesTheChipInItsOwnBitsAlone) {
    References refs(param(), desk());
    for (const Kind kind : GetParam().kinds) {
        check(kind, refs);
    }
}

std::vector<Row> rows() {
    constexpr WriteMode kToTheChip = test_support::kToTheChip;
    constexpr WriteMode kReadBack = test_support::kReadBack;
    std::vector<Row> table;
    // A parameter over the RU4Z: each way of writing it, and the host's calls before it that decide
    // whose settings the image holds.
    const auto full = [&](const Param& param, const std::vector<Kind>& more) {
        std::vector<Kind> kinds = {Kind::kImageOnly, Kind::kWrite, Kind::kWriteHeld, Kind::kFailedRead};
        if (param.besideTheCalibration) {
            kinds.push_back(Kind::kCalibrating);
        }
        const bool serials = &param.calls() != &kNl.chip->calls;  // NL's selection names no serial number
        for (const Kind kind :
             {Kind::kSameAdapter, Kind::kSameBySerial, Kind::kAnotherSerial, Kind::kAnotherInterface}) {
            if (serials || (kind != Kind::kSameBySerial && kind != Kind::kAnotherSerial)) {
                kinds.push_back(kind);
            }
        }
        kinds.insert(kinds.end(), more.begin(), more.end());
        table.push_back({&param, Desk::kRu4z, kToTheChip, kinds});
        table.push_back({&param, Desk::kRu4z, kReadBack, {Kind::kWrite, Kind::kWriteHeld}});
    };
    // Each library's first parameter also after a deselection, into slave 0 after a move, after a
    // parameter read that failed, of the chip and of another; after a procedure that reads
    // registers the parameter lies in into the image (RV8's read none of register 8; GX39 has
    // none), after a read of one parameter, of monitoring words and positions of another chip (GX;
    // positions GX29 alone: GX39 reads each chip with the frame of the image, which slave 1's
    // differs from).
    const auto first = [&](const Param& param, std::initializer_list<Kind> more) {
        std::vector<Kind> kinds = {Kind::kAfterDeselection, Kind::kSlave0AfterAnotherInterface,
                                   Kind::kAfterAFailedParamRead, Kind::kAfterAFailedParamReadOfAnother};
        kinds.insert(kinds.end(), more);
        full(param, kinds);
    };
    first(kRv16Bits18, {Kind::kAfterAProcedure});
    first(kRv8Bits24, {});
    first(kRvBits23, {Kind::kAfterAProcedure});
    first(kGx29Bits200, {Kind::kAfterAProcedure, Kind::kAfterAReadOfAnother,
                         Kind::kAfterAMonitoringReadOfAnother, Kind::kSlave0AfterPositionReadsOfAnother});
    full(kGx29Preset44, {});
    first(kGx39Bits153, {Kind::kAfterAReadOfAnother, Kind::kAfterAMonitoringReadOfAnother});
    full(kGx39Preset19, {});
    first(kNlBits20, {Kind::kAfterAProcedure});
    // Parameters of two registers whose low one they fill whole, GX29's SSI mode and GX39's
    // operating selection, written into a chip whose settings the image does not hold.
    for (const Param* param : {&kRv16Offset22, &kNl121, &kGx29Ssi38, &kGx39Mode0}) {
        table.push_back({param, Desk::kRu4z, kToTheChip, {Kind::kWrite}});
    }
    // Bit 0 of register 15 beside bit 7, which the read of the copy of the OTP takes with it.
    for (const Param* param : {&kRv16Bit26, &kRvBit33}) {
        table.push_back({param, Desk::kRu4z, kToTheChip, {Kind::kAfterAReadOfAnother}});
    }
    // Behind the HID adapter and on the SPI cable.
    table.push_back({&kGx29Bits200,
                     Desk::kHid,
                     kToTheChip,
                     {Kind::kWrite, Kind::kWriteHeld, Kind::kAfterAReadOfAnother}});
    table.push_back({&kGx29Bits200, Desk::kHid, kReadBack, {Kind::kWrite}});
    table.push_back({&kNlBits20, Desk::kSpi, kToTheChip, {Kind::kWrite, Kind::kWriteHeld}});
    table.push_back({&kNlBits20, Desk::kSpi, kReadBack, {Kind::kWrite}});
    return table;
}

std::string nameOf(const ::testing::TestParamInfo<Row>& info) {
    return rowName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Lines, OneParameter, ::testing::ValuesIn(rows()), nameOf);
INSTANTIATE_TEST_SUITE_P(Lines, ReadingRegister,
                         ::testing::Values(Row{&kRv16Port29, Desk::kRu4z, test_support::kToTheChip, {}},
                                           Row{&kGx29Fault183, Desk::kRu4z, test_support::kToTheChip, {}},
                                           Row{&kGx39Fault145, Desk::kRu4z, test_support::kToTheChip, {}}),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(Lines, ReadingOfAnotherLine,
                         ::testing::Values(Row{&kRv16Port29, Desk::kRu4z, test_support::kToTheChip, {}}),
                         nameOf);

// A GX29 chip the image says sends SSI answers no register read: where the image holds its
// settings, a parameter goes into it with nothing read, also after a read of another chip's
// temperature into the image (which holds none of that chip's settings).
class Gx29SsiChip : public ::testing::Test {
protected:
    void TearDown() override {
        test_flows::releaseFlowObjects();
        sim_biss_reset();
    }
};

TEST_F(Gx29SsiChip, TakesAParameterAfterAMonitoringReadOfAnotherChip) {
    const Param& param = kGx29Ssi38;
    const LibraryCalls& c = param.calls();
    ASSERT_TRUE(powerUp(param, Desk::kRu4z, false));
    LineHandle handle(*param.library->chip);
    const int h = handle.h;
    ASSERT_TRUE(learn(*param.library, Desk::kRu4z, h));
    auto step = [&](const char* what, int r) { return test_support::stepWent(c, h, what, r); };
    ASSERT_TRUE(
        step("addressing", c.address(h, kRead)) && step("parameter read", c.readParams(h)) &&
        step("addressing", c.address(h, kAddressed)) &&
        step("temperature read", test_support::library_calls::Gx29Exports::api().GX29_ReadTemperature(h)) &&
        step("addressing", c.address(h, kRead)) &&
        step("SSI mode", c.setParam(h, param.id, param.value, test_support::kToTheChip)));
    EXPECT_EQ(c.setParam(h, kGx29Bits200.id, kGx29Bits200.value, test_support::kToTheChip), 0)
        << "a parameter into the chip sending SSI";
}

}  // namespace
