// Registers read along the sensor frames on a line of two chips, through the RV16, RV8 and RV
// libraries (each loaded as a host loads it) over every simulated adapter: a value read along
// lands only in the image of the chip it was read from, also when the host addresses another chip
// while the read is under way, and the register it was read for is then asked of that chip.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rv_family_libraries.h"
#include "sim/control.h"
#include "support/sim_adapters.h"

namespace {

using namespace rv_family;
using test_support::SimAdapter;

/// What a chip holds in the registers a sensor read may read along: 117 ports, 118 gain (the
/// field strength at gain range 0) and 119 status.
struct Held {
    std::uint8_t ports, gain, status;

    std::uint32_t at(std::uint32_t address) const {
        return address == 117 ? ports : address == 118 ? gain : status;
    }
};

/// One library as this test drives it: its stand, calls and chips, and the registers its sensor
/// reads read along here whose values the chips hold apart.
struct ChipLibrary {
    const LibraryCalls* calls;
    std::vector<std::uint32_t> readAlong;
    void (*hold)(unsigned id, const Held& held);
    int (*enableReadAlong)(int h);
};

const ChipLibrary kRv16{
    &kRv16Calls,
    {117, 118, 119},  // by default
    [](unsigned id, const Held& held) {
        sim_biss_set_register(id, 117, held.ports);
        sim_rv16_set_field_strength(id, held.gain);
        sim_rv16_set_status_bits(id, held.status);
    },
    [](int) { return 0; },
};

const ChipLibrary kRv8{
    &kRv8Calls,
    {118, 119},  // by default
    [](unsigned id, const Held& held) {
        sim_rv8_set_field_strength(id, held.gain);
        sim_rv8_set_status_bits(id, held.status);
    },
    [](int) { return 0; },
};

// The simulated RV chip's status register shows only the results of programming pulses, the same
// on both chips: only the gain tells the chips apart. The status is read along too, so that the
// reads along go round two registers as on the other chips.
const ChipLibrary kRv{
    &kRvCalls,
    {118},
    [](unsigned id, const Held& held) { sim_rv_set_field_strength(id, held.gain); },
    [](int h) {
        const int gain = kRvCalls.setConfig(h, eRV_READ_GAIN_ENABLE, 1);
        return gain != 0 ? gain : kRvCalls.setConfig(h, eRV_READ_STATUS_ENABLE, 1);
    },
};

using Row = OnAdapter<ChipLibrary>;

class ReadAlongOnTwoChips : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_EQ(prepareStand(*lib.calls, GetParam().adapter), 0);
        ASSERT_EQ(lib.calls->open(&h), 0);
    }
    void TearDown() override {
        EXPECT_EQ(lib.calls->close(h), 0);
        sim_biss_reset();
    }
    /// Whether the image holds what the chip holds in every register read along.
    bool imageShows(const Held& held) const {
        for (const std::uint32_t address : lib.readAlong) {
            if (lib.calls->image(h, address) != held.at(address)) {
                return false;
            }
        }
        return true;
    }
    /// The register reads the bus has seen asked of a slave: how many, and the register of the last.
    struct Asked {
        std::uint32_t count = 0;
        std::uint8_t last = 0;
    };
    static Asked asked(unsigned slave) {
        Asked a;
        EXPECT_EQ(sim_biss_register_reads(slave, &a.count, &a.last), 0);
        return a;
    }
    /// One sensor read, which must succeed.
    void readSens(int read) const {
        ASSERT_EQ(lib.calls->readSens(h), 0) << "read " << read << ": " << lib.calls->lastError(h);
    }

    const ChipLibrary& lib = *GetParam().library;
    int h = 0;
};

// Slave 0 is busy while a read along the frames is asked of it, its registers change, the host
// addresses slave 1, and then slave 0 answers: what it answers belongs to slave 0, and the image
// of slave 1 never holds it. The register of that read is the next one asked, of slave 1 (not
// the register after it, which would leave the dropped one a whole round later), with the frame
// after slave 0's answer, and slave 0 is asked nothing more. The registers of slave 1 are read
// along from then on.
TEST_P(ReadAlongOnTwoChips, AValueReadAlongLandsOnlyInTheImageOfTheChipItWasReadFrom) {
    const Held first{0x11, 100, 0x08};   // slave 0 until it is busy
    const Held changed{0x22, 40, 0x10};  // slave 0 from then on
    const Held other{0x33, 200, 0x20};   // slave 1
    ASSERT_EQ(lib.calls->attachChip(1), 0);
    lib.hold(0, first);
    lib.hold(1, other);
    ASSERT_EQ(lib.calls->select(h, GetParam().adapter), 0) << lib.calls->lastError(h);
    ASSERT_TRUE(lib.calls->paramsRead(lib.calls->readParams(h))) << lib.calls->lastError(h);
    ASSERT_EQ(lib.enableReadAlong(h), 0);
    ASSERT_EQ(lib.calls->address(h, 0), 0);

    constexpr int kReads = 600;  // several reads along, each some tens of frames
    int read = 0;
    for (; read < kReads && !imageShows(first); ++read) {
        ASSERT_NO_FATAL_FAILURE(readSens(read));
    }
    ASSERT_TRUE(imageShows(first)) << "slave 0's registers were never read along";

    // The next read asks for a register of slave 0, which does not start its answer.
    const Asked ofSlave0 = asked(0);
    ASSERT_EQ(sim_biss_set_busy_frames(0, SIM_BISS_NEVER), 0);
    ASSERT_NO_FATAL_FAILURE(readSens(0));
    lib.hold(0, changed);
    ASSERT_EQ(lib.calls->address(h, 1), 0);
    const Asked ofSlave1 = asked(1);
    ASSERT_EQ(sim_biss_set_busy_frames(0, 0), 0);

    // The sensor reads after which slave 1 was asked its first and its second register.
    int firstAsk = -1;
    int secondAsk = -1;
    for (read = 0; read < kReads && !(secondAsk >= 0 && imageShows(other)); ++read) {
        ASSERT_NO_FATAL_FAILURE(readSens(read));
        for (const std::uint32_t address : lib.readAlong) {
            const std::uint32_t value = lib.calls->image(h, address);
            ASSERT_TRUE(value == first.at(address) || value == other.at(address))
                << "register " << address << " holds " << value << " after read " << read;
        }
        const Asked now = asked(1);
        if (firstAsk >= 0 && secondAsk < 0 && now.count != ofSlave1.count + 1) {
            secondAsk = read;
        }
        if (firstAsk < 0 && now.count != ofSlave1.count) {
            firstAsk = read;
            const Asked dropped = asked(0);
            ASSERT_EQ(dropped.count, ofSlave0.count + 1) << "slave 0 was not asked exactly one read";
            EXPECT_EQ(now.count, ofSlave1.count + 1) << "after read " << read;
            EXPECT_EQ(now.last, dropped.last)
                << "slave 1 was first asked register " << int{now.last} << ", not register "
                << int{dropped.last} << " whose value was dropped";
        }
    }
    ASSERT_GE(secondAsk, 0) << "slave 1 was not asked two registers";
    // The dropped read ends within one read along of slave 0's release, and slave 1's first read
    // shows part-way through the next: one asked later waited for something else (the library's
    // own patience with a read that never completes, for one).
    EXPECT_LT(firstAsk, 2 * (secondAsk - firstAsk))
        << "slave 1 was first asked after " << firstAsk << " sensor reads, while one read along takes "
        << secondAsk - firstAsk;
    EXPECT_TRUE(imageShows(other)) << "slave 1's registers were never read along";
    EXPECT_EQ(asked(0).count, ofSlave0.count + 1) << "slave 0 was asked again once slave 1 was addressed";
}

INSTANTIATE_TEST_SUITE_P(LibrariesAndAdapters, ReadAlongOnTwoChips,
                         ::testing::ValuesIn(rowsOver({&kRv16, &kRv8, &kRv}, test_support::kSimAdapters)),
                         rowName<ChipLibrary>);

}  // namespace
