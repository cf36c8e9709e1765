// A chip library driven through its exports on a line of several simulated chips, whatever the
// signatures of its exports and the registers of its chips: each library gives a small `LineChip`
// of its own, and the tables of lines here run over any of them. The lines: chips at slaves
// 0 .. n − 1, chip i at a position of its own and with 0x50 + i in its id register, and with
// settings of its own where the line adapter makes its chips differ; the slave id of the last on
// the line is n − 1, and its data channel is the first of a frame.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "sim/control.h"
#include "support/library_calls.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace test_support {

/// The register of a chip of the RV family that holds 0x50 + its slave id.
inline constexpr unsigned kIdRegister = 40;

/// The ports register of a chip of the RV family; gain and status follow it.
inline constexpr unsigned kPortsRegister = 117;

/// Whether a chip of the RV family changes its register at `address` itself: ports (117), gain
/// (118) and status (119), which hold its last reading. What the tables compare of a chip and of an
/// image leaves them out.
inline constexpr bool changesItself(unsigned address) {
    return address >= kPortsRegister && address <= kPortsRegister + 2;
}

/// A chip's data channel in the sensor frame: its data bits and the polynomial of the CRC that
/// follows them, sent inverted.
struct SensorChannel {
    unsigned dataBits;
    std::uint32_t crcPolynomial;
};

/// A value a position read gave, beside the one the chip holds.
struct ReadValue {
    std::string what;
    std::int64_t got = 0;
    std::int64_t wanted = 0;
};

/// A position read whose every output was given a mark before the call.
struct MarkedRead {
    int result = -1;
    /// Outputs that no longer hold their mark.
    unsigned written = 0;
    /// With 0, the addressed chip's position as the export gave it (its single-turn position where
    /// the export gives more).
    std::uint32_t position = 0;
    /// The values the read gave with 0, each beside the one its chip holds.
    std::vector<ReadValue> values;
};

/// Whether a read that gave 0 gave the values its chips hold.
inline testing::AssertionResult rightPositions(const MarkedRead& read) {
    if (read.values.empty()) {
        return testing::AssertionFailure() << "no position given";
    }
    testing::Message wrong;
    bool right = true;
    for (const ReadValue& value : read.values) {
        if (value.got != value.wanted) {
            right = false;
            wrong << "\n"
                  << value.what << " 0x" << std::hex << value.got << ", not 0x" << value.wanted << std::dec;
        }
    }
    return right ? testing::AssertionSuccess() : testing::AssertionFailure() << wrong;
}

/// The outputs among `outputs` that no longer hold `mark`.
template <class T>
unsigned unmarked(std::initializer_list<T> outputs, T mark) {
    unsigned count = 0;
    for (const T output : outputs) {
        count += output != mark ? 1 : 0;
    }
    return count;
}

/// One chip library as the line tables drive it: its calls (library_calls.h), and what the line
/// tables choose of it (the chips they attach, the registers they write) and make of what it gives
/// (the values of a position read).
class LineChip {
public:
    explicit LineChip(const LibraryCalls& library) : calls(library) {}
    virtual ~LineChip() = default;
    LineChip(const LineChip&) = delete;
    LineChip& operator=(const LineChip&) = delete;

    const LibraryCalls& calls;
    const char* name() const { return calls.name; }

    /// Whether the library drives the adapter's BiSS line.
    bool drives(const SimAdapter& adapter) const { return calls.drives(adapter); }
    /// The chips of the line that a table puts on `adapter` when it wants several on one frame: as
    /// many as the ZI3V's master decodes data channels on the ZI3V, five on the RU4Z and VO5Z.
    virtual unsigned severalChips(const SimAdapter& adapter) const {
        return adapter.interfaceNumber == kZi3v.interfaceNumber ? 3 : 5;
    }
    /// What the library's stands set on an adapter before a handle selects it.
    void prepareAdapter(const SimAdapter& adapter) const {
        if (calls.prepareAdapter != nullptr) {
            calls.prepareAdapter(adapter);
        }
    }
    /// Puts `chips` simulated chips of the library on the BiSS bus, as the header says.
    virtual void attachLine(unsigned chips) const = 0;
    /// What the chip at `slave` holds in its register at `address` (a register byte by default).
    virtual std::uint32_t holds(unsigned slave, unsigned address) const {
        std::uint8_t value = 0;
        sim_biss_get_register(slave, address, &value);
        return value;
    }
    /// The register in which every chip holds 0x50 + its slave id.
    virtual unsigned idRegister() const { return kIdRegister; }

    /// The slave count of the handle's line.
    virtual unsigned slaveCount(int h) const { return config(h, calls.slaveCountConfig); }
    /// Counts the slaves on the line (a GX handle takes the chips' revision first).
    virtual int detect(int h) const {
        if (calls.useRevision != nullptr) {
            if (const int r = calls.useRevision(h); r != 0) {
                return r;
            }
        }
        std::uint32_t found = 0;
        return calls.countLine(h, &found);
    }
    /// How a fresh handle learns its line: told the slave count before its first selection, or
    /// (true) by `detect` right after it.
    virtual bool detectsLine() const { return false; }
    /// Whether a handle that moved to another adapter reads no position there before it counts
    /// the line again (`detect`): the GX libraries forget the line they left.
    virtual bool countsAfterAMove() const { return false; }
    /// Whether a handle's first selection gives the new master the handle's clock and frame rate;
    /// else the first set-up after it does (the slave detection's).
    virtual bool firstSelectionTimesTheMaster() const { return true; }

    /// Writes a whole register of the addressed chip with read-back (`verifiedRegister`).
    int writeVerified(int h, std::uint8_t value) const {
        return calls.setRegister(h, verifiedRegister(), value, kReadBack);
    }
    virtual unsigned verifiedRegister() const = 0;
    /// Writes a whole-register parameter to the chip by the library's parameter path (the RV
    /// family sets it in the image only and writes the configuration block from the image; the
    /// parameter's register: `paramsRegister`).
    virtual int writeParams(int h, std::uint8_t value) const = 0;
    virtual unsigned paramsRegister() const = 0;

    /// A position read through the library's export with every output marked first: its result,
    /// the outputs it wrote, the addressed chip's position, and with 0 the values of the addressed
    /// chip (the positions of every chip on the line where the export gives them all), each beside
    /// the one the chip holds (a position: positionRead(slave, `detected`)).
    MarkedRead markedRead(int h, bool detected) const {
        std::array<std::uint32_t, kMostPositionOutputs> outputs{};
        outputs.fill(kMark);
        MarkedRead read;
        read.result = calls.readPosition(h, outputs.data());
        for (std::size_t i = 0; i < calls.positionOutputs; ++i) {
            read.written += outputs[i] != kMark ? 1 : 0;
        }
        if (read.result == 0) {
            readValues(h, detected, outputs.data(), read);
        }
        return read;
    }
    /// A position read (markedRead) of which a read that fails must write none of the export's
    /// outputs.
    MarkedRead checkedRead(int h, bool detected) const {
        MarkedRead read = markedRead(h, detected);
        if (read.result != 0) {
            EXPECT_EQ(read.written, 0u) << "outputs written by a read that gave " << read.result;
        }
        return read;
    }
    /// A position read: its result, and the addressed slave's position, written when the read
    /// succeeds (a read that fails must leave every output of the export as it was). The values
    /// the read gives are not compared here: a table that turns the magnets compares the position.
    int readPosition(int h, std::uint32_t* position) const {
        const MarkedRead read = checkedRead(h, true);
        if (read.result == 0) {
            *position = read.position;
        }
        return read.result;
    }
    /// The position a read gives for the chip at `slave`, with the line detected or not: by
    /// default its magnet's, at 100·(slave + 1) counts.
    virtual std::uint32_t positionRead(unsigned slave, bool /*detected*/) const { return 100 * (slave + 1); }

    /// The export that derives a preset from the addressed chip's position (the GX libraries: the
    /// preset value they compute; the RV family: the chip's offset for a wanted position), of a
    /// library that has one. The long lines ask it only where the master cannot carry the line,
    /// whose position read refuses it.
    virtual int presetFromPosition(int /*h*/) const {
        ADD_FAILURE() << name() << " has no preset from a position";
        return -1;
    }
    /// Whether that preset writes the chip around its position read (set-up and restore); one that
    /// does not sends nothing where the master cannot carry the line.
    virtual bool presetWritesAroundTheRead() const { return false; }

    /// What the position read gives where a master register of its sensor set-up (among them those
    /// that clear the master's memory banks) did not answer: a code (true), or the positions with 0
    /// (false), the frame alone deciding the read. Either way the set-up stays pending, and the next
    /// read makes it again.
    virtual bool lostMasterRegisterFailsTheRead() const { return true; }

    /// The sensor channel of each chip of a line in the master-configuration dump, for a library
    /// that has one (LibraryCalls::saveMasterConfig); none for a library without a dump, whose long
    /// lines skip that step.
    virtual std::optional<SensorChannel> masterDumpChannel() const { return std::nullopt; }

protected:
    /// What every output of a marked read holds before the call.
    static constexpr std::uint32_t kMark = 0xA5A5A5A5u;
    /// A configuration value of the handle, which must be read.
    std::uint32_t config(int h, std::uint32_t id) const {
        std::uint32_t value = 0;
        EXPECT_EQ(calls.getConfig(h, id, &value), 0);
        return value;
    }
    /// The values a position read that gave 0 gave in `outputs` (the library's, in the order of
    /// LibraryCalls::readPosition), each beside the one its chip holds, and the addressed chip's
    /// position, into `read`.
    virtual void readValues(int h, bool detected, const std::uint32_t* outputs, MarkedRead& read) const = 0;
};

inline void PrintTo(const LineChip* chip, std::ostream* out) {
    *out << chip->name();
}

/// A handle of a line chip, open for the life of the object (or until `close`).
/// Whether a step of a host's run on handle `h` went as planned: 0, or for a parameter read
/// (`read`) a code `paramsRead` counts as read; otherwise a failure that names the step.
inline bool stepWent(const LibraryCalls& c, int h, const char* what, int r, bool read = false) {
    if (read ? !c.paramsRead(r) : r != 0) {
        ADD_FAILURE() << what << ": " << c.lastError(h);
        return false;
    }
    return true;
}

class LineHandle {
public:
    explicit LineHandle(const LineChip& chip) : chip_(chip) { opened = chip.calls.open(&h) == 0; }
    ~LineHandle() {
        if (!closed_) {
            EXPECT_EQ(chip_.calls.close(h), 0);
        }
    }
    LineHandle(const LineHandle&) = delete;
    LineHandle& operator=(const LineHandle&) = delete;

    /// Closes the handle now; the close's code.
    int close() {
        closed_ = true;
        return chip_.calls.close(h);
    }
    /// Closes the handle and opens another in its place; the close's code.
    int reopen() {
        const int r = close();
        opened = chip_.calls.open(&h) == 0;
        closed_ = false;
        return r;
    }

    int h = 0;
    bool opened = false;

private:
    const LineChip& chip_;
    bool closed_ = false;
};

/// The adapter as a host finds it at power-up, with a fresh line of `chips` chips of the library on
/// its bus (a fatal failure of the test when a chip could not be attached).
inline void powerUpLine(const LineChip& chip, const SimAdapter& adapter, unsigned chips) {
    prepareForLoadedLibrary(adapter);
    chip.prepareAdapter(adapter);
    sim_biss_reset();
    chip.attachLine(chips);
}

/// A line of one chip, at slave 0, learnt by a new handle `h` on `adapter`: the slave count told
/// (or detected), the chip addressed, the adapter selected and the line detected.
[[nodiscard]] inline testing::AssertionResult learnTheLine(const LineChip& chip, int h,
                                                           const SimAdapter& adapter) {
    auto failed = [&](const char* step) {
        return testing::AssertionFailure() << step << ": " << chip.calls.lastError(h);
    };
    if (!chip.detectsLine() && chip.calls.tellSlaveCount(h, 1) != 0) {
        return failed("slave count");
    }
    if (chip.calls.address(h, 0) != 0) {
        return failed("addressing");
    }
    if (chip.calls.select(h, adapter) != 0) {
        return failed("selection");
    }
    if (chip.detect(h) != 0) {
        return failed("parameter read");
    }
    return testing::AssertionSuccess();
}

/// What a position read or a sensor set-up of a line the master cannot carry gives.
inline constexpr int kNotCarried = 4;
inline constexpr const char* kNotCarriedText = "4 Interface not specified.";

/// The data channels the adapter's master decodes in one sensor frame: the ZI3V's three, the
/// RU4Z's and VO5Z's eight.
inline unsigned masterChannels(const SimAdapter& adapter) {
    return adapter.interfaceNumber == kZi3v.interfaceNumber ? 3u : 8u;
}

/// Whether the adapter's master decodes the sensor frame of a line of `chips`.
inline bool carries(const SimAdapter& adapter, unsigned chips) {
    return chips <= masterChannels(adapter);
}

/// A register of the adapter's master as it holds it now.
inline std::uint8_t masterRegister(const SimAdapter& adapter, std::uint8_t address) {
    return adapter.interfaceNumber == kZi3v.interfaceNumber
               ? sim_qz3_peek_register(address)
               : sim_usb_get_register(sim_adapters::usbAdapter, address);
}

/// The QZ3's three data channels as it holds them now: registers 0xC0 to 0xCB, four a channel (its
/// kind and data length, its CRC, its code).
inline std::vector<std::uint8_t> zi3vDataChannels() {
    std::vector<std::uint8_t> registers;
    for (unsigned address = 0xC0; address < 0xCC; ++address) {
        registers.push_back(sim_qz3_peek_register(static_cast<std::uint8_t>(address)));
    }
    return registers;
}

/// The master's clock and frame-rate codes (registers 0xE6 bits 4..0 and 0xE8 on both masters).
struct MasterTiming {
    unsigned clock = 0;
    unsigned frameRate = 0;
    bool operator==(const MasterTiming&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const MasterTiming& t) {
        return out << "clock code " << t.clock << ", frame-rate code " << t.frameRate;
    }
};
inline MasterTiming masterTiming(const SimAdapter& adapter) {
    return {masterRegister(adapter, 0xE6) & 0x1Fu, masterRegister(adapter, 0xE8)};
}

/// The configuration registers of one data channel of the adapter's master (0xC0 + 4k to
/// 0xC3 + 4k) for a channel that carries `channel` (a CRC of at most 7 bits), or that is out of use
/// (none: all four 0). Bit 6 marks a channel in use, bits 5..0 hold the bits it receives less one.
/// The QZ3 checks a CRC sent inverted itself: bit 7 of the second register (inverted CRC) and bits
/// 7..1 of the polynomial in its bits 6..0, the channel receiving the data bits. The QZ4 checks a
/// CRC itself only where its post-XOR is 0xFFFF, which that of a short CRC sent inverted (all ones
/// over the CRC's bits) is not: the channel receives the CRC as its lowest bits and the driver
/// checks it. No data conversion, and a CRC start value of 0.
inline std::array<std::uint8_t, 4> channelRegisters(const SimAdapter& adapter,
                                                    const std::optional<SensorChannel>& channel) {
    if (!channel) {
        return {0, 0, 0, 0};
    }
    unsigned crcBits = 0;
    while ((channel->crcPolynomial >> (crcBits + 1)) != 0) {
        ++crcBits;
    }
    if (adapter.interfaceNumber == kZi3v.interfaceNumber) {
        return {static_cast<std::uint8_t>(0x40 | ((channel->dataBits - 1) & 0x3F)),
                static_cast<std::uint8_t>(0x80 | ((channel->crcPolynomial >> 1) & 0x7F)), 0, 0};
    }
    return {static_cast<std::uint8_t>(0x40 | ((channel->dataBits + crcBits - 1) & 0x3F)), 0, 0, 0};
}

/// The registers of a master-configuration dump in its order: the four of each of the eight data
/// channels (0xC0 to 0xDF), 0xE0 to 0xEF, and 0xF5.
inline std::vector<std::uint8_t> masterDumpRegisters() {
    std::vector<std::uint8_t> registers;
    for (unsigned address = 0xC0; address <= 0xEF; ++address) {
        registers.push_back(static_cast<std::uint8_t>(address));
    }
    registers.push_back(0xF5);
    return registers;
}

/// A master-configuration dump of a line of `chips` that the master carries, as the export
/// promises it: each register of the dump on a line of its own ("Adr.: 0xAA<tab>Value: 0xVV<tab>"
/// and its name, ended by CR LF), with the value the master holds; the master's data channels set
/// up for the sensor frame of the line, `channel` for each chip and every channel beyond the line
/// out of use; the clock and frame-rate codes of the line's position reads (`timing`). A failure
/// names every line that differs.
inline testing::AssertionResult dumpShowsSensorSetup(const std::string& text, const SimAdapter& adapter,
                                                     unsigned chips, const SensorChannel& channel,
                                                     const MasterTiming& timing) {
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            return testing::AssertionFailure() << "a line without CR LF: " << text.substr(pos);
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    const std::vector<std::uint8_t> registers = masterDumpRegisters();
    if (lines.size() != registers.size()) {
        return testing::AssertionFailure() << lines.size() << " lines, not " << registers.size() << ":\n"
                                           << text;
    }
    const std::regex form("Adr\\.: 0x([0-9A-F]{2})\tValue: 0x([0-9A-F]{2})\t[^\t]+");
    testing::Message failures;
    bool failed = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::uint8_t address = registers[i];
        auto fail = [&]() -> testing::Message& {
            failed = true;
            return failures << std::dec << "\n" << lines[i] << ": ";
        };
        std::smatch m;
        if (!std::regex_match(lines[i], m, form)) {
            fail() << "not a line of the dump";
            continue;
        }
        if (std::stoul(m[1].str(), nullptr, 16) != address) {
            fail() << "the line of register " << std::hex << std::showbase << +address << " expected";
            continue;
        }
        const auto value = static_cast<std::uint8_t>(std::stoul(m[2].str(), nullptr, 16));
        if (const std::uint8_t held = masterRegister(adapter, address); value != held) {
            fail() << "the master holds " << std::hex << std::showbase << +held;
        }
        const unsigned k = (address - 0xC0u) / 4;
        if (address < 0xE0 && k < masterChannels(adapter)) {
            const std::uint8_t expected = channelRegisters(
                adapter, k < chips ? std::optional(channel) : std::nullopt)[(address - 0xC0u) % 4];
            if (value != expected) {
                fail() << "data channel " << k << (k < chips ? " of a chip" : " beyond the line") << " holds "
                       << std::hex << std::showbase << +expected << " in the sensor set-up";
            }
        }
        if (address == 0xE6 && (value & 0x1Fu) != timing.clock) {
            fail() << "the position reads' " << timing;
        }
        if (address == 0xE8 && value != timing.frameRate) {
            fail() << "the position reads' " << timing;
        }
    }
    if (failed) {
        return testing::AssertionFailure() << failures;
    }
    return testing::AssertionSuccess();
}

/// Register traffic to every chip of a line of `chips`: a register written with read-back, the id
/// register read, and a parameter written (`writeParams`), each seen in the chip. A failure names
/// every check that failed.
inline testing::AssertionResult everyChipAnswers(const LineChip& chip, int h, unsigned chips,
                                                 std::uint8_t tag) {
    testing::Message failures;
    bool failed = false;
    auto fail = [&](unsigned id) -> testing::Message& {
        failed = true;
        return failures << "\nslave " << id << ": ";
    };
    for (unsigned id = 0; id < chips; ++id) {
        if (chip.calls.address(h, id) != 0) {
            fail(id) << "not addressed: " << chip.calls.lastError(h);
            return testing::AssertionFailure() << failures;
        }
        const auto written = static_cast<std::uint8_t>(tag + id);
        if (const int r = chip.writeVerified(h, written); r != 0) {
            fail(id) << "verified write " << r << ": " << chip.calls.lastError(h);
        }
        if (const std::uint32_t held = chip.holds(id, chip.verifiedRegister()); held != written) {
            fail(id) << "register " << chip.verifiedRegister() << " holds " << held << ", not " << +written;
        }
        std::uint32_t read = 0;
        if (const int r = chip.calls.readRegister(h, chip.idRegister(), &read); r != 0) {
            fail(id) << "id read " << r << ": " << chip.calls.lastError(h);
        }
        if (read != 0x50u + id) {
            fail(id) << "id read as " << read << ", not " << 0x50u + id;
        }
        const auto block = static_cast<std::uint8_t>(tag + 0x40 + id);
        if (const int r = chip.writeParams(h, block); r != 0) {
            fail(id) << "parameter write " << r << ": " << chip.calls.lastError(h);
        }
        if (const std::uint32_t held = chip.holds(id, chip.paramsRegister()); held != block) {
            fail(id) << "register " << chip.paramsRegister() << " holds " << held << ", not " << +block;
        }
    }
    if (failed) {
        return testing::AssertionFailure() << failures;
    }
    return testing::AssertionSuccess();
}

inline void expectEveryChipAnswers(const LineChip& chip, int h, unsigned chips, std::uint8_t tag) {
    EXPECT_TRUE(everyChipAnswers(chip, h, chips, tag));
}

/// A position read of the chip at `slave` on a line of `chips`: refused before any traffic and with
/// no output written where the master cannot carry the frame, else the values its chips hold. The
/// read's result.
inline int checkedPositionRead(const LineChip& chip, int h, const SimAdapter& adapter, unsigned chips,
                               unsigned slave, bool detected) {
    SCOPED_TRACE("position of slave " + std::to_string(slave));
    if (chip.calls.address(h, slave) != 0) {
        ADD_FAILURE() << "not addressed: " << chip.calls.lastError(h);
        return -1;
    }
    adapter.clearCounters();
    const MarkedRead read = chip.checkedRead(h, detected);
    if (carries(adapter, chips)) {
        EXPECT_EQ(read.result, 0) << chip.calls.lastError(h);
        EXPECT_EQ(read.position, chip.positionRead(slave, detected));
        if (read.result == 0) {
            EXPECT_TRUE(rightPositions(read));
        }
        return read.result;
    }
    // Refused, it writes no output (checkedRead) and sends nothing.
    EXPECT_EQ(read.result, kNotCarried);
    EXPECT_EQ(chip.calls.lastError(h), kNotCarriedText);
    const UsbTraffic traffic = adapter.traffic();
    EXPECT_EQ(traffic.writes, 0u);
    EXPECT_EQ(traffic.roundTrips, 0u);
    return read.result;
}

/// A position read of the last chip on a line of `chips`, whose data channel is the first of the
/// frame.
inline void expectPositionRead(const LineChip& chip, int h, const SimAdapter& adapter, unsigned chips,
                               bool detected) {
    checkedPositionRead(chip, h, adapter, chips, chips - 1, detected);
}

}  // namespace test_support
