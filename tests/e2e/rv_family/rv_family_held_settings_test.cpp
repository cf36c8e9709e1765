// What the RV16, RV8 and RV libraries (each loaded as a host loads it) keep of the host's settings
// when a procedure cannot give back what it changed for its own work, on a line of three chips:
// - a give-back that fails twice is held for the chip it came from: never written into another
//   chip, and given back by the next call that reaches its own chip, or by Close;
// - the host's calls after it (a parameter read, the image, a saved file, a parameter write, a new
//   handle) see the host's values, never the forced ones;
// - a position preset that loses one USB write leaves every chip and the image as before it or as
//   one that loses none;
// - an activation of the calibration settings that fails in its closing status reads gives the
//   host's settings back;
// - a deactivation whose write into the chip and its retry meet a fault of the line (the chip busy
//   for a moment, a header corrupted, the chip gone for a moment) gives a code and leaves what did
//   not go back owed to that chip: the next call that reaches it gives it back, and so does a
//   second deactivation, which answers 0;
// - RV16's full calibration writes no corrections after a deactivation that failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "rv_family_libraries.h"
#include "sim/control.h"
#include "support/compared_state.h"
#include "support/line_chip.h"
#include "support/line_faults.h"
#include "support/lost_usb_transfer.h"
#include "support/sim_adapters.h"
#include "support/temp_folder.h"

namespace {

using namespace rv_family;
using test_support::SimAdapter;

constexpr unsigned kChips = 3;
/// A register of no setting that the tables read.
constexpr std::uint32_t kIdRegister = 120;

using Param = ParamValue;

/// The procedures that force settings of the addressed chip and whose last writes give them back.
int preset(const LibraryCalls& calls, int h) {
    return calls.presetPos(h, 100);
}
int gainMeasurement(const LibraryCalls& calls, int h) {
    std::uint32_t range = 0;
    return calls.optimalGainRange(h, &range);
}

/// One library as these tables drive it.
struct HeldLibrary {
    const LibraryCalls* calls;
    /// A procedure that forces settings and whose last writes give them back, with the number of
    /// chip registers it gives back there; and the host's settings of what it forces, for slaves 1
    /// and 2 (different, so that one chip's in the other shows).
    int (*forcing)(const LibraryCalls& calls, int h);
    unsigned givenBackRegisters;
    std::vector<Param> hostSettings[2];
    /// The registers of what it forces.
    std::vector<std::uint32_t> forcedRegisters;
    /// A parameter alone in its register: its write to the chip (without read-back) counts the USB
    /// writes of one register.
    std::uint32_t oneRegisterParam;
    /// The position offset a preset moves.
    std::uint32_t offsetParam;
};

// RV16: the preset forces direction and resolution (parameters 20 and 17) and gives them back last:
// registers 7, then 6 and 7.
const HeldLibrary kRv16{
    &kRv16Calls,
    preset,
    3,
    {{{eRV16_PARAM_20, 1}, {eRV16_PARAM_17, 511}}, {{eRV16_PARAM_20, 0}, {eRV16_PARAM_17, 255}}},
    {6, 7},
    eRV16_PARAM_3,
    eRV16_PARAM_22};

// RV8: the gain measurement forces parameters 2 and 0 and gives them back last: registers 1 and 0.
const HeldLibrary kRv8{&kRv8Calls,
                       gainMeasurement,
                       2,
                       {{{eRV8_PARAM_2, 0}, {eRV8_PARAM_0, 2}}, {{eRV8_PARAM_2, 0}, {eRV8_PARAM_0, 1}}},
                       {0, 1},
                       eRV8_PARAM_18,
                       eRV8_PARAM_18};

// RV: the preset forces direction and resolution (parameters 19 and 16) and gives them back last:
// registers 8 and 6.
const HeldLibrary kRv{
    &kRvCalls,   preset,
    2,           {{{eRV_PARAM_19, 1}, {eRV_PARAM_16, 200}}, {{eRV_PARAM_19, 0}, {eRV_PARAM_16, 100}}},
    {6, 8},      eRV_PARAM_16,
    eRV_PARAM_17};

using Row = OnAdapter<HeldLibrary>;

/// Every register of every chip on the line but those the chip changes itself, and of the library's
/// image.
struct LineState {
    std::vector<std::uint32_t> chips;
    std::vector<std::uint32_t> image;
    bool operator==(const LineState&) const = default;
};

std::uint32_t chipRegister(unsigned slave, std::uint32_t address) {
    std::uint8_t value = 0;
    sim_biss_get_register(slave, static_cast<std::uint8_t>(address), &value);
    return value;
}

/// The registers of `got` that differ from `wanted`, named.
std::string differences(const LineState& got, const LineState& wanted) {
    std::ostringstream out;
    for (std::size_t i = 0; i < got.chips.size(); ++i) {
        if (got.chips[i] != wanted.chips[i]) {
            out << " chip " << i / 128 << " register " << i % 128 << ": 0x" << std::hex << got.chips[i]
                << " not 0x" << wanted.chips[i] << std::dec << ";";
        }
    }
    for (std::size_t i = 0; i < got.image.size(); ++i) {
        if (got.image[i] != wanted.image[i]) {
            out << " image register " << i << ": 0x" << std::hex << got.image[i] << " not 0x"
                << wanted.image[i] << std::dec << ";";
        }
    }
    return out.str();
}

/// A line of three chips, slave 1 addressed, with the host's settings on slaves 1 and 2.
class HostLine : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        sim_biss_reset();
        test_support::prepareForLoadedLibrary(adapter());
        if (lib.calls->prepareAdapter != nullptr) {
            lib.calls->prepareAdapter(adapter());
        }
        for (unsigned id = 0; id < kChips; ++id) {
            ASSERT_EQ(lib.calls->attachChip(id), 0);
            lib.calls->setMagnet(id, 0, 40.0 + 100.0 * id);
        }
        ASSERT_TRUE(newHandle(&h));
        for (unsigned slave : {2u, 1u}) {
            ASSERT_EQ(lib.calls->address(h, slave), 0);
            ASSERT_TRUE(read(h));
            for (const Param& p : lib.hostSettings[slave - 1]) {
                ASSERT_EQ(lib.calls->setParam(h, p.id, p.value, test_support::kReadBack), 0)
                    << lib.calls->lastError(h);
            }
        }
        host = lineState();
    }
    void TearDown() override {
        test_support::loseWritesFrom(adapter(), -1);
        if (h != 0) {
            EXPECT_EQ(lib.calls->close(h), 0) << lib.calls->lastError(h);
        }
        sim_biss_reset();
    }

    const SimAdapter& adapter() const { return GetParam().adapter; }

    /// A new handle that knows the line, on the adapter.
    testing::AssertionResult newHandle(int* handle) {
        if (lib.calls->open(handle) != 0 || tellLine(*lib.calls, *handle, kChips) != 0 ||
            lib.calls->select(*handle, adapter()) != 0) {
            return testing::AssertionFailure() << "open and select: " << lib.calls->lastError(*handle);
        }
        return testing::AssertionSuccess();
    }
    /// The addressed chip's parameters read; a corrected register is a notice.
    testing::AssertionResult read(int handle) {
        const int r = readParamsCounting(*lib.calls, handle);
        if (r == 0 || r == 20 || r == 24 || r == 25) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "parameter read " << r << ": " << lib.calls->lastError(handle);
    }

    LineState lineState() const {
        LineState s;
        for (unsigned id = 0; id < kChips; ++id) {
            for (std::uint32_t address = 0; address < 128; ++address) {
                s.chips.push_back(test_support::changesItself(address) ? 0 : chipRegister(id, address));
            }
        }
        for (std::uint32_t address = 0; address < 128; ++address) {
            s.image.push_back(test_support::changesItself(address) ? 0 : lib.calls->image(h, address));
        }
        return s;
    }
    /// Chip `slave`'s registers in `s`.
    static std::vector<std::uint32_t> chipIn(const LineState& s, unsigned slave) {
        return {s.chips.begin() + slave * 128, s.chips.begin() + (slave + 1) * 128};
    }

    /// USB writes of `call`, which must give 0.
    int writesOf(const std::function<int()>& call) {
        test_support::clearWriteLog(adapter());
        EXPECT_EQ(call(), 0) << lib.calls->lastError(h);
        return static_cast<int>(adapter().traffic().writes);
    }
    /// USB writes of one register written to the addressed chip after a register access.
    int writesOfOneRegister() {
        std::uint64_t value = 0;
        EXPECT_EQ(lib.calls->getParam(h, lib.oneRegisterParam, &value), 0);
        std::uint32_t id = 0;
        EXPECT_EQ(lib.calls->readRegister(h, kIdRegister, &id), 0) << lib.calls->lastError(h);
        return writesOf(
            [&] { return lib.calls->setParam(h, lib.oneRegisterParam, value, test_support::kToTheChip); });
    }
    /// The forcing procedure on slave 1 with every write of its give-back lost, and the write that
    /// tries each again: what it forced stays in chip 1, held. `done`: the line as the procedure
    /// leaves it without a loss (a preset moves the offset), and `doneFile` the image saved then.
    void forceAndHold() {
        const int oneRegister = writesOfOneRegister();
        std::uint64_t offset = 0;
        ASSERT_EQ(lib.calls->getParam(h, lib.offsetParam, &offset), 0);
        const int run = writesOf([&] { return lib.forcing(*lib.calls, h); });
        done = lineState();
        ASSERT_EQ(lib.calls->saveParams(h, doneFile.c_str()), 0);
        ASSERT_EQ(lib.calls->setParam(h, lib.offsetParam, offset, test_support::kReadBack), 0)
            << lib.calls->lastError(h);
        ASSERT_EQ(lineState(), host) << differences(lineState(), host);
        test_support::clearWriteLog(adapter());
        test_support::loseWritesFrom(adapter(), run - static_cast<int>(lib.givenBackRegisters) * oneRegister);
        EXPECT_NE(lib.forcing(*lib.calls, h), 0);
        test_support::loseWritesFrom(adapter(), -1);
        bool forced = false;
        for (const std::uint32_t address : lib.forcedRegisters) {
            forced = forced || chipRegister(1, address) != host.chips[128 + address];
        }
        ASSERT_TRUE(forced) << "nothing forced stayed in chip 1";
    }
    /// Whether `got` is the line as the host had it or as the procedure leaves it (where the
    /// loss reached the procedure's own step before its give-back, the procedure left nothing).
    testing::AssertionResult hostsOrDone(const LineState& got) const {
        if (got == host || got == done) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "against the host's:" << differences(got, host)
                                           << "\nagainst the procedure's:" << differences(got, done);
    }

    const HeldLibrary& lib = *GetParam().library;
    int h = 0;
    /// The host's settings: every chip and the image, slave 1 addressed.
    LineState host;
    LineState done;
    const test_support::TempFolder folder;
    const std::string doneFile = folder.file("done.par");
};

class HeldSettings : public HostLine {};

// A held setting of slave 1 does not reach slave 2, whose own procedure finds its own settings,
// and goes back into slave 1 at the next call that reaches it.
TEST_P(HeldSettings, GoesBackIntoItsOwnChipAlone) {
    forceAndHold();
    ASSERT_EQ(lib.calls->address(h, 2), 0);
    ASSERT_TRUE(read(h));
    EXPECT_EQ(lib.forcing(*lib.calls, h), 0) << lib.calls->lastError(h);
    const LineState after = lineState();
    for (const std::uint32_t address : lib.forcedRegisters) {
        EXPECT_EQ(after.chips[2 * 128 + address], host.chips[2 * 128 + address])
            << "chip 2 register " << address;
    }

    ASSERT_EQ(lib.calls->address(h, 1), 0);
    std::uint32_t id = 0;
    EXPECT_EQ(lib.calls->readRegister(h, kIdRegister, &id), 0) << lib.calls->lastError(h);
    const std::vector<std::uint32_t> chip1 = chipIn(lineState(), 1);
    EXPECT_TRUE(chip1 == chipIn(host, 1) || chip1 == chipIn(done, 1)) << differences(lineState(), done);
}

// A position read of the chip gives its held settings back first: the position comes from the
// chip as the host set it.
TEST_P(HeldSettings, APositionReadGivesThemBackFirst) {
    forceAndHold();
    EXPECT_EQ(lib.calls->readSens(h), 0) << lib.calls->lastError(h);
    const std::vector<std::uint32_t> chip1 = chipIn(lineState(), 1);
    EXPECT_TRUE(chip1 == chipIn(host, 1) || chip1 == chipIn(done, 1)) << differences(lineState(), done);
    for (const std::uint32_t address : lib.forcedRegisters) {
        EXPECT_EQ(chip1[address], chipIn(host, 1)[address]) << "chip 1 register " << address;
    }
}

// A read of several registers whose held settings could not go back has read nothing: its count
// is 0, and the registers asked for keep what the caller had in them.
TEST_P(HeldSettings, ACountedReadWhoseGiveBackFailsReadsNothing) {
    forceAndHold();
    std::array<std::uint32_t, 4> values{7, 7, 7, 7};
    std::uint32_t count = static_cast<std::uint32_t>(values.size());
    test_support::loseWritesFrom(adapter(), 0);
    EXPECT_NE(lib.calls->readRegisters(h, kIdRegister, &count, values.data()), 0);
    test_support::loseWritesFrom(adapter(), -1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(values, (std::array<std::uint32_t, 4>{7, 7, 7, 7}));
}

// After the held give-back, the host's calls see its own values: the parameter read, the image,
// a saved parameter file, the parameter write.
TEST_P(HeldSettings, EveryCallAfterSeesTheHostsValues) {
    const std::string hostFile = folder.file("host.par");
    ASSERT_EQ(lib.calls->saveParams(h, hostFile.c_str()), 0);
    forceAndHold();

    EXPECT_TRUE(read(h));
    EXPECT_TRUE(hostsOrDone(lineState()));
    for (const Param& p : lib.hostSettings[0]) {
        std::uint64_t value = 0;
        EXPECT_EQ(lib.calls->getParam(h, p.id, &value), 0);
        EXPECT_EQ(value, p.value) << "parameter " << p.id;
    }
    const std::string savedFile = folder.file("saved.par");
    ASSERT_EQ(lib.calls->saveParams(h, savedFile.c_str()), 0);
    const std::string saved = test_support::readFile(savedFile);
    EXPECT_TRUE(saved == test_support::readFile(hostFile) || saved == test_support::readFile(doneFile))
        << saved;
    EXPECT_EQ(lib.calls->writeParams(h, 1), 0) << lib.calls->lastError(h);
    EXPECT_TRUE(hostsOrDone(lineState()));
}

// Close gives the held settings back, and a new handle reads the host's.
TEST_P(HeldSettings, CloseGivesThemBackForTheNextHandle) {
    forceAndHold();
    EXPECT_EQ(lib.calls->close(h), 0) << lib.calls->lastError(h);
    h = 0;
    std::vector<std::uint32_t> chip1;
    for (std::uint32_t address = 0; address < 128; ++address) {
        chip1.push_back(test_support::changesItself(address) ? 0 : chipRegister(1, address));
    }
    EXPECT_TRUE(chip1 == chipIn(host, 1) || chip1 == chipIn(done, 1)) << "chip 1 keeps forced settings";

    ASSERT_TRUE(newHandle(&h));
    ASSERT_EQ(lib.calls->address(h, 1), 0);
    ASSERT_TRUE(read(h));
    for (const Param& p : lib.hostSettings[0]) {
        std::uint64_t value = 0;
        EXPECT_EQ(lib.calls->getParam(h, p.id, &value), 0);
        EXPECT_EQ(value, p.value) << "parameter " << p.id;
    }
}

/// The writes of a run of `writes` that a table loses, one in turn: every one up to `most`, else the
/// first two, the last `last` and the rest spread between.
std::vector<int> sampledWrites(int writes, int most, int last) {
    std::vector<int> lost;
    for (int k = 0; k < writes; ++k) {
        const int spread = most - 2 - last;
        const bool sampled = writes <= most || k < 2 || k >= writes - last ||
                             (spread > 0 && (k - 2) % std::max(1, (writes - 2 - last) / spread) == 0);
        if (sampled) {
            lost.push_back(k);
        }
    }
    return lost;
}

class Rv16LineRead : public HostLine {
protected:
    /// The magnet of the chip at `slave`, at rest half-way between two counts, so that the chip
    /// measures the whole count below.
    static std::uint32_t restAt(unsigned slave) { return 40 + 100 * slave; }

    /// The position the RV16 chip at `slave` sends of its magnet at `angle` counts, as its registers
    /// hold its settings now: its offset (registers 9 bits 3..0 and 8) subtracted, mirrored where its
    /// direction bit (register 7 bit 5) is set, in the counts of its resolution ((setting + 1) * 4 a
    /// revolution, the setting in registers 7 bits 1..0 and 6), as the read gives it.
    static std::uint32_t heldPosition(unsigned slave, std::uint32_t angle) {
        const std::uint32_t offset = (chipRegister(slave, 9) & 0x0Fu) << 8 | chipRegister(slave, 8);
        std::uint32_t position = (angle - offset) & 0xFFFu;
        if ((chipRegister(slave, 7) & 0x20u) != 0) {
            position = 4095 - position;
        }
        const std::uint32_t setting = (chipRegister(slave, 7) & 0x03u) << 8 | chipRegister(slave, 6);
        return position * (setting + 1) * 4 / 4096;
    }
};

// RV16's position read passes every chip of the line and gives each one's position: it gives every
// chip's held settings back first, also with another chip addressed, so that no chip's position is
// read with settings a procedure forced: each position is the one the chip sends as it holds the
// host's settings again.
TEST_P(Rv16LineRead, GivesEveryChipsHeldSettingsBackFirst) {
    forceAndHold();
    for (unsigned id = 0; id < kChips; ++id) {
        ASSERT_EQ(lib.calls->setMagnet(id, 0, restAt(id) + 0.5), 0);
    }
    const std::uint32_t forcedPosition = heldPosition(1, restAt(1));
    ASSERT_EQ(lib.calls->address(h, 2), 0);
    std::array<std::uint32_t, test_support::kMostPositionOutputs> read{};
    EXPECT_EQ(lib.calls->readPosition(h, read.data()), 0) << lib.calls->lastError(h);
    for (const std::uint32_t address : lib.forcedRegisters) {
        EXPECT_EQ(chipRegister(1, address), host.chips[128 + address]) << "chip 1 register " << address;
    }
    EXPECT_NE(heldPosition(1, restAt(1)), forcedPosition)
        << "the forced settings give chip 1 the same position";
    // Entry i of the positions holds slave n − 1 − i.
    for (unsigned slave = 0; slave < kChips; ++slave) {
        EXPECT_EQ(read[kChips - 1 - slave], heldPosition(slave, restAt(slave)))
            << "the position of slave " << slave << " as its registers hold the host's settings";
    }
}

class FailedPreset : public HostLine {};

// Each slave's preset, one USB write of it lost in turn: every chip and the image are as before
// the preset or as one that lost nothing leaves them, never between (a direction, a resolution or
// half an offset left behind).
TEST_P(FailedPreset, LeavesTheLineAsBeforeOrAsOneThatLosesNothing) {
    const bool zi3v = adapter().interfaceNumber == test_support::kZi3v.interfaceNumber;
    for (unsigned slave = 0; slave < kChips; ++slave) {
        SCOPED_TRACE("slave " + std::to_string(slave));
        ASSERT_EQ(lib.calls->address(h, slave), 0);
        ASSERT_TRUE(read(h));
        std::uint64_t offset = 0;
        ASSERT_EQ(lib.calls->getParam(h, lib.offsetParam, &offset), 0);
        const LineState before = lineState();
        const int writes = writesOf([&] { return lib.calls->presetPos(h, 100); });
        const LineState after = lineState();
        ASSERT_NE(after, before) << "a preset that moves nothing";
        for (const int k : sampledWrites(writes, zi3v ? 6 : 10, zi3v ? 2 : 4)) {
            ASSERT_EQ(lib.calls->setParam(h, lib.offsetParam, offset, test_support::kReadBack), 0)
                << lib.calls->lastError(h);
            ASSERT_EQ(lineState(), before) << differences(lineState(), before);
            test_support::clearWriteLog(adapter());
            test_support::loseWrite(adapter(), k);
            const int r = lib.calls->presetPos(h, 100);
            test_support::loseWritesFrom(adapter(), -1);
            const LineState got = lineState();
            EXPECT_TRUE(got == before || got == after)
                << "write " << k << " of " << writes << " lost, code " << r
                << ":\n  against before:" << differences(got, before)
                << "\n  against a preset that lost nothing:" << differences(got, after);
        }
        ASSERT_EQ(lib.calls->setParam(h, lib.offsetParam, offset, test_support::kReadBack), 0)
            << lib.calls->lastError(h);
    }
}

class FailedActivation : public HostLine {};

// The activation's closing status reads, each USB write of them lost in turn: the activation gives
// a code, and the host's settings are back in every chip, the image and the link.
TEST_P(FailedActivation, GivesTheHostsSettingsBackWhenItsStatusReadsFail) {
    const std::array<std::uint32_t, 2> link = lib.calls->linkCodes(h);
    const int statusRead = writesOf([&] { return lib.calls->readStatus(h); });
    const int writes = writesOf([&] { return lib.calls->activate(h); });
    ASSERT_EQ(lib.calls->deactivate(h), 0) << lib.calls->lastError(h);
    ASSERT_EQ(lineState(), host) << differences(lineState(), host);
    for (int k = writes - 2 * statusRead; k < writes; ++k) {
        test_support::clearWriteLog(adapter());
        test_support::loseWrite(adapter(), k);
        const int r = lib.calls->activate(h);
        test_support::loseWritesFrom(adapter(), -1);
        EXPECT_NE(r, 0) << "write " << k << " of " << writes << " lost";
        EXPECT_EQ(lineState(), host) << "write " << k << " lost:" << differences(lineState(), host);
        EXPECT_EQ(lib.calls->linkCodes(h), link) << "write " << k << " lost";
        if (r == 0) {
            ASSERT_EQ(lib.calls->deactivate(h), 0) << lib.calls->lastError(h);
        }
    }
}

class FailedDeactivation : public HostLine {
protected:
    /// The line faults of a chip that answers again right after: busy, a header corrupted, gone
    /// for a moment.
    static constexpr test_support::LineFault kFaults[] = {
        test_support::LineFault::kBusy, test_support::LineFault::kHeader, test_support::LineFault::kVanish};

    /// The deactivation's accesses to chip 1 in a run without a fault (after an activation), and
    /// the link as the host set it.
    void SetUp() override {
        HostLine::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        link = lib.calls->linkCodes(h);
        ASSERT_EQ(lib.calls->activate(h), 0) << lib.calls->lastError(h);
        sim_biss_clear_access_log(1);
        ASSERT_EQ(lib.calls->deactivate(h), 0) << lib.calls->lastError(h);
        deactivation = test_support::accessesOf(1);
        ASSERT_EQ(lineState(), host) << differences(lineState(), host);
        // The last write of each register: one before it that fails is made good by it, as it
        // writes the whole register from what was kept.
        for (const std::size_t k : test_support::writesIn(deactivation)) {
            const auto later = std::find_if(deactivation.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                                            deactivation.end(), [&](const test_support::Access& a) {
                                                return a.kind == SIM_BISS_ACCESS_WRITE &&
                                                       a.address == deactivation[k].address;
                                            });
            if (later == deactivation.end()) {
                lastWrites.push_back(k);
            }
        }
        ASSERT_FALSE(lastWrites.empty()) << "the deactivation wrote nothing into chip 1";
    }

    /// An activation, then the deactivation with `fault` on its write `k` into chip 1 and on that
    /// write's retry: it gives a code and ends the calibration, the image and the parameters show
    /// the host's values, the link is the host's, and what did not go back is owed to chip 1.
    void failDeactivation(test_support::LineFault fault, std::size_t k) {
        ASSERT_EQ(lib.calls->activate(h), 0) << lib.calls->lastError(h);
        test_support::putLineFault(1, fault, static_cast<std::uint32_t>(k), 2);
        const int r = lib.calls->deactivate(h);
        const std::vector<test_support::Access> log = test_support::accessesOf(1);
        test_support::clearLineFaults(1);
        EXPECT_NE(r, 0) << "the write and its retry failed: " << test_support::shownLog(log);
        EXPECT_TRUE(test_support::metAt(log, k, deactivation[k].address, fault))
            << test_support::shownLog(log);
        EXPECT_EQ(lineState().image, host.image);
        for (const Param& p : lib.hostSettings[0]) {
            std::uint64_t value = 0;
            EXPECT_EQ(lib.calls->getParam(h, p.id, &value), 0);
            EXPECT_EQ(value, p.value) << "parameter " << p.id;
        }
        EXPECT_EQ(lib.calls->linkCodes(h), link);
    }

    /// Each fault at each last write of a register of the deactivation into chip 1, then `giveBack`, after
    /// which every chip, the image and the link are the host's and nothing more is given back.
    void eachFailure(const std::function<void()>& giveBack) {
        for (const test_support::LineFault fault : kFaults) {
            for (const std::size_t k : lastWrites) {
                SCOPED_TRACE(testing::Message()
                             << test_support::nameOf(fault) << " at write " << k
                             << " of the deactivation: " << test_support::shownLog(deactivation));
                failDeactivation(fault, k);
                giveBack();
                EXPECT_EQ(lineState(), host) << differences(lineState(), host);
                EXPECT_EQ(lib.calls->linkCodes(h), link);
                sim_biss_clear_access_log(1);
                std::uint32_t id = 0;
                EXPECT_EQ(lib.calls->readRegister(h, kIdRegister, &id), 0) << lib.calls->lastError(h);
                EXPECT_FALSE(test_support::writes(test_support::accessesOf(1)))
                    << "still owed: " << test_support::shownLog(test_support::accessesOf(1));
                if (HasFailure()) {
                    return;  // one failure is enough to show a fault
                }
            }
        }
    }

    std::array<std::uint32_t, 2> link{};
    std::vector<test_support::Access> deactivation;
    std::vector<std::size_t> lastWrites;
};

// The next call that reaches chip 1 gives back what the deactivation could not, first.
TEST_P(FailedDeactivation, TheNextCallReachingTheChipGivesTheHostsValuesBack) {
    eachFailure([&] {
        sim_biss_clear_access_log(1);
        std::uint32_t id = 0;
        EXPECT_EQ(lib.calls->readRegister(h, kIdRegister, &id), 0) << lib.calls->lastError(h);
        const std::vector<test_support::Access> log = test_support::accessesOf(1);
        EXPECT_TRUE(!log.empty() && log.front().kind == SIM_BISS_ACCESS_WRITE)
            << "no give-back first: " << test_support::shownLog(log);
    });
}

// A second deactivation gives it back and answers 0.
TEST_P(FailedDeactivation, ASecondDeactivationGivesTheHostsValuesBackAndAnswers0) {
    eachFailure([&] { EXPECT_EQ(lib.calls->deactivate(h), 0) << lib.calls->lastError(h); });
}

// Once what the failed deactivation left went back (a register read of the chip gave it back), a
// link code the host sets stands: neither a later deactivation, with nothing active and nothing
// owed, nor a selection of the adapter writes the codes kept at the activation over it.
TEST_P(FailedDeactivation, AHostsLinkCodeSetAfterwardsStands) {
    failDeactivation(test_support::LineFault::kBusy, lastWrites.front());
    std::uint32_t id = 0;
    ASSERT_EQ(lib.calls->readRegister(h, kIdRegister, &id), 0) << lib.calls->lastError(h);
    ASSERT_EQ(lineState(), host) << differences(lineState(), host);
    constexpr std::uint32_t kHostsFrameRate = 66;
    ASSERT_NE(link[kFrameRate], kHostsFrameRate);
    ASSERT_EQ(lib.calls->setLinkCode(h, kFrameRate, kHostsFrameRate), 0) << lib.calls->lastError(h);
    std::array<std::uint32_t, 2> hosts = link;
    hosts[kFrameRate] = kHostsFrameRate;

    // RV8's deactivation answers 0 without an active calibration; RV16's and RV's refuse it (5).
    constexpr int kNotActive = 5;
    EXPECT_EQ(lib.calls->deactivate(h), std::string(lib.calls->name) == "RV8" ? 0 : kNotActive);
    EXPECT_EQ(lib.calls->linkCodes(h), hosts) << "after a second deactivation";
    ASSERT_EQ(lib.calls->select(h, adapter()), 0) << lib.calls->lastError(h);
    EXPECT_EQ(lib.calls->linkCodes(h), hosts) << "after a selection of the adapter";
    EXPECT_EQ(lineState().chips, host.chips) << differences(lineState(), host);
}

class Rv16FullCalibration : public HostLine {};

// A full calibration whose deactivation fails writes no corrections: not those of the analysis of
// an earlier run, added once more.
TEST_P(Rv16FullCalibration, WritesNoCorrectionsAfterAFailedDeactivation) {
    constexpr std::uint32_t kSamples = 4000;
    sim_rv16_set_signal_errors(1, 0.012, -0.008, 0.006, 0.3);
    sim_rv16_set_magnet(1, 2.1, 0.5);
    ASSERT_EQ(lib.calls->fullCalibration(h, kSamples), 0) << lib.calls->lastError(h);
    const int untilDeactivation = writesOf([&] {
        int r = lib.calls->adjustGain(h);
        r = r != 0 ? r : lib.calls->activate(h);
        return r != 0 ? r : lib.calls->acquire(h, kSamples);
    });
    ASSERT_EQ(lib.calls->deactivate(h), 0) << lib.calls->lastError(h);
    const std::vector<std::uint32_t> corrected = chipIn(lineState(), 1);

    // The deactivation's first write lost, and the first of the write that tries it again.
    std::vector<int> codes(static_cast<std::size_t>(untilDeactivation + 2), -1);
    std::fill(codes.begin(), codes.begin() + untilDeactivation, 0);
    test_support::clearWriteLog(adapter());
    sim_usb_out_sequence(test_support::sim_adapters::usbAdapter, codes.data(), codes.size());
    EXPECT_NE(lib.calls->fullCalibration(h, kSamples), 0);
    test_support::loseWritesFrom(adapter(), -1);
    // The failed deactivation ended the calibration; what did not go back stays owed to the chip,
    // and a second deactivation gives it back and answers 0.
    EXPECT_EQ(lib.calls->deactivate(h), 0);
    EXPECT_EQ(lib.calls->deactivate(h), eRV16_INVALID_PARAMETER);
    ASSERT_TRUE(read(h));
    const std::vector<std::uint32_t> after = chipIn(lineState(), 1);
    for (const std::uint32_t address : {1u, 2u, 3u, 10u}) {  // GCC, the offsets, HARMCAL
        EXPECT_EQ(after[address], corrected[address]) << "register " << address;
    }
}

class CalibrationLeftActive : public HostLine {};

// A host that leaves the line with calibrations active on chips 1 and 2: Close gives every chip its
// kept settings back and the link codes, so that a new handle finds every chip as the host set it;
// a selection of the adapter again does the same.
TEST_P(CalibrationLeftActive, CloseAndASelectionGiveEveryChipItsKeptSettingsBack) {
    const auto activateBoth = [&] {
        for (unsigned slave : {2u, 1u}) {
            ASSERT_EQ(lib.calls->address(h, slave), 0);
            ASSERT_TRUE(read(h));
            ASSERT_EQ(lib.calls->activate(h), 0) << lib.calls->lastError(h);
        }
        ASSERT_NE(chipIn(lineState(), 2), chipIn(host, 2)) << "nothing forced in chip 2";
    };
    activateBoth();
    ASSERT_EQ(lib.calls->select(h, adapter()), 0) << lib.calls->lastError(h);
    EXPECT_EQ(lineState().chips, host.chips) << differences(lineState(), host);

    activateBoth();
    EXPECT_EQ(lib.calls->close(h), 0);
    h = 0;
    for (unsigned id = 0; id < kChips; ++id) {
        for (std::uint32_t address = 0; address < 128; ++address) {
            if (!test_support::changesItself(address)) {
                EXPECT_EQ(chipRegister(id, address), host.chips[id * 128 + address])
                    << "chip " << id << " register " << address << " after Close";
            }
        }
    }
    ASSERT_TRUE(newHandle(&h));
    ASSERT_EQ(lib.calls->address(h, 1), 0);
    ASSERT_TRUE(read(h));
    EXPECT_EQ(lineState(), host) << differences(lineState(), host);
}

class PresetDuringCalibration : public HostLine {};

// A preset during the addressed chip's calibration sets the offset that the same preset sets with
// the host's settings in force (the magnets stand still): the position asked for counts in the
// host's direction, not in the calibration's, and the deactivation leaves it in chip and image.
TEST_P(PresetDuringCalibration, SetsTheOffsetOfAPresetWithTheHostsSettings) {
    constexpr std::uint32_t kPosition = 100;
    std::uint64_t hostOffset = 0;
    ASSERT_EQ(lib.calls->getParam(h, lib.offsetParam, &hostOffset), 0);
    ASSERT_EQ(lib.calls->presetPos(h, kPosition), 0) << lib.calls->lastError(h);
    const LineState preset = lineState();
    ASSERT_EQ(lib.calls->setParam(h, lib.offsetParam, hostOffset, test_support::kReadBack), 0)
        << lib.calls->lastError(h);
    ASSERT_EQ(lineState(), host) << differences(lineState(), host);

    ASSERT_EQ(lib.calls->activate(h), 0) << lib.calls->lastError(h);
    EXPECT_EQ(lib.calls->presetPos(h, kPosition), 0) << lib.calls->lastError(h);
    EXPECT_EQ(lib.calls->deactivate(h), 0) << lib.calls->lastError(h);
    EXPECT_EQ(lineState(), preset) << differences(lineState(), preset);
}

// The same with chip 2 gone from the line at Close: Close gives the give-back's code and closes all
// the same, chip 1 gets its kept settings back and chip 0 is untouched, and a new handle selects
// the adapter.
TEST_P(CalibrationLeftActive, CloseWithAChipGoneGivesACodeAndStillClosesAndFreesTheAdapter) {
    for (unsigned slave : {2u, 1u}) {
        ASSERT_EQ(lib.calls->address(h, slave), 0);
        ASSERT_TRUE(read(h));
        ASSERT_EQ(lib.calls->activate(h), 0) << lib.calls->lastError(h);
    }
    sim_biss_set_absent(2, 1);
    EXPECT_NE(lib.calls->close(h), 0) << "Close said nothing of chip 2's settings";
    h = 0;
    sim_biss_set_absent(2, 0);
    for (std::uint32_t address = 0; address < 128; ++address) {
        if (!test_support::changesItself(address)) {
            EXPECT_EQ(chipRegister(1, address), host.chips[128 + address]) << "chip 1 register " << address;
            EXPECT_EQ(chipRegister(0, address), host.chips[address]) << "chip 0 register " << address;
        }
    }
    ASSERT_TRUE(newHandle(&h));
}

class ZapDuringCalibration : public HostLine {};

// While chip 1's calibration is active the image shows the calibration's values: a zap from the
// image would burn them into the OTP for good. It is refused before anything reaches the chip, and
// the deactivation then gives the host's values back.
TEST_P(ZapDuringCalibration, IsRefusedBeforeAnythingIsSent) {
    ASSERT_EQ(lib.calls->activate(h), 0) << lib.calls->lastError(h);
    const LineState forced = lineState();
    ASSERT_NE(forced.chips, host.chips) << "nothing forced";
    for (unsigned id = 0; id < kChips; ++id) {
        sim_biss_clear_access_log(id);
    }
    constexpr int kRefused = 5;
    EXPECT_EQ(lib.calls->zapImage(h), kRefused);
    for (unsigned id = 0; id < kChips; ++id) {
        EXPECT_TRUE(test_support::accessesOf(id).empty())
            << "chip " << id << ": " << test_support::shownLog(test_support::accessesOf(id));
    }
    EXPECT_EQ(lineState(), forced) << differences(lineState(), forced);
    ASSERT_EQ(lib.calls->deactivate(h), 0) << lib.calls->lastError(h);
    EXPECT_EQ(lineState(), host) << differences(lineState(), host);
}

// The calibration of another chip (slave 2) active, the zap of slave 1, whose settings the image
// holds again, runs as on a line with no calibration: the same code, and slave 1's OTP programmed
// alike; slave 2 is not reached, and its deactivation gives the host's settings back.
TEST_P(ZapDuringCalibration, OfAnotherChipRunsAsWithoutTheCalibration) {
    const std::vector<std::uint8_t> blank = test_support::rvOtpCells(*lib.calls, 1);
    const int withoutCalibration = lib.calls->zapImage(h);
    const std::vector<std::uint8_t> programmed = test_support::rvOtpCells(*lib.calls, 1);
    ASSERT_NE(programmed, blank) << "a zap without the calibration programmed nothing";
    TearDown();
    SetUp();
    if (HasFatalFailure()) {
        return;
    }

    ASSERT_EQ(lib.calls->address(h, 2), 0);
    ASSERT_EQ(lib.calls->activate(h), 0) << lib.calls->lastError(h);
    ASSERT_EQ(lib.calls->address(h, 1), 0);
    ASSERT_TRUE(read(h));
    const LineState forced = lineState();
    ASSERT_NE(forced.chips, host.chips) << "nothing forced";
    for (unsigned id = 0; id < kChips; ++id) {
        sim_biss_clear_access_log(id);
    }
    EXPECT_EQ(lib.calls->zapImage(h), withoutCalibration) << lib.calls->lastError(h);
    EXPECT_EQ(test_support::rvOtpCells(*lib.calls, 1), programmed) << "slave 1's OTP";
    EXPECT_TRUE(test_support::accessesOf(2).empty()) << test_support::shownLog(test_support::accessesOf(2));
    ASSERT_EQ(lib.calls->address(h, 2), 0);
    ASSERT_EQ(lib.calls->deactivate(h), 0) << lib.calls->lastError(h);
    EXPECT_EQ(chipIn(lineState(), 2), chipIn(host, 2)) << differences(lineState(), host);
}

class HostRegisterWrite : public HostLine {};

// A register write the chip stops answering part-way: the code, and the count of the registers
// written before the stop, as the BiSS layer reports them, in each library alike.
TEST_P(HostRegisterWrite, CountsTheRegistersWrittenWhenTheChipStopsPartWay) {
    constexpr std::uint32_t kFirst = 100;  // plain storage in every chip of the family
    const std::array<std::uint32_t, 4> values{0x11, 0x22, 0x33, 0x44};
    constexpr int kBytesAnswered = 2;
    sim_biss_set_early_stop(1, kBytesAnswered);
    std::uint32_t count = values.size();
    const int r = lib.calls->writeRegisters(h, kFirst, &count, values.data());
    sim_biss_set_early_stop(1, -1);
    EXPECT_NE(r, 0);
    EXPECT_EQ(count, static_cast<std::uint32_t>(kBytesAnswered));
    for (std::uint32_t k = 0; k < kBytesAnswered; ++k) {
        EXPECT_EQ(chipRegister(1, kFirst + k), values[k]) << "register " << kFirst + k;
    }
}

std::vector<Row> heldRows() {
    return rowsOver({&kRv16, &kRv8, &kRv}, test_support::kSimAdapters);
}

INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, HeldSettings, ::testing::ValuesIn(heldRows()),
                         rowName<HeldLibrary>);
INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, FailedPreset, ::testing::ValuesIn(heldRows()),
                         rowName<HeldLibrary>);
/// The calibration runs on the RU4Z and VO5Z.
const std::array kCalibrationAdapters = {test_support::kRu4z, test_support::kVo5z};
INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, FailedActivation,
                         ::testing::ValuesIn(rowsOver({&kRv16, &kRv8, &kRv}, kCalibrationAdapters)),
                         rowName<HeldLibrary>);
INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, FailedDeactivation,
                         ::testing::ValuesIn(rowsOver({&kRv16, &kRv8, &kRv}, kCalibrationAdapters)),
                         rowName<HeldLibrary>);
INSTANTIATE_TEST_SUITE_P(Adapters, Rv16LineRead,
                         ::testing::ValuesIn(rowsOver({&kRv16}, test_support::kSimAdapters)),
                         rowName<HeldLibrary>);
INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, PresetDuringCalibration,
                         ::testing::ValuesIn(rowsOver({&kRv16, &kRv8, &kRv}, kCalibrationAdapters)),
                         rowName<HeldLibrary>);
INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, CalibrationLeftActive,
                         ::testing::ValuesIn(rowsOver({&kRv16, &kRv8, &kRv}, kCalibrationAdapters)),
                         rowName<HeldLibrary>);
INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, ZapDuringCalibration,
                         ::testing::ValuesIn(rowsOver({&kRv16, &kRv8}, kCalibrationAdapters)),
                         rowName<HeldLibrary>);
INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, HostRegisterWrite, ::testing::ValuesIn(heldRows()),
                         rowName<HeldLibrary>);
INSTANTIATE_TEST_SUITE_P(Adapters, Rv16FullCalibration,
                         ::testing::ValuesIn(rowsOver({&kRv16}, kCalibrationAdapters)), rowName<HeldLibrary>);

}  // namespace
