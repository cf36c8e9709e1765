// The link set-up of a handle as the BiSS calls it makes: the register and the sensor mode, the
// cache, the channels per adapter and per slave, the protocol of a chip in SSI and the master
// register sequence per master version.
#include <string>
#include <vector>

#include "nl_link_fixture.h"

namespace {

using nl_link_test::LinkTest;
using Log = std::vector<std::string>;

// Pads to two upper-case digits, so register 0 reads "00"; the text must match the link log
// exactly.
std::string hex(std::uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

void append(Log& log, const Log& more) {
    log.insert(log.end(), more.begin(), more.end());
}

std::string frameParam(std::uint32_t channel, std::uint32_t id, std::uint32_t value) {
    return "SetFrameParam " + std::to_string(channel) + " " + std::to_string(id) + " " +
           std::to_string(value);
}

/// Frame repetition, no SSI write, TTL, then the protocol and its clock.
Log comParams(bool ssi, std::uint32_t clock) {
    return {"SetComParam 6 124", "SetComParam 11 0", "SetComParam 19 0",
            std::string("SetComParam 2 ") + (ssi ? "2" : "0"), "SetComParam 4 " + std::to_string(clock)};
}

// Zeroes frame parameters 0, 1 and 2 of the channels up to 7. With from = 8 the result is empty,
// as when all eight channels are raw.
Log cleared(std::uint32_t from) {
    Log log;
    for (std::uint32_t channel = from; channel < 8; ++channel) {
        append(log, {frameParam(channel, 0, 0), frameParam(channel, 1, 0), frameParam(channel, 2, 0)});
    }
    return log;
}

// The first rawChannels channels get polynomial 0 and length 64, the rest are cleared, and one
// WriteMasterParams ends the set-up. No master register is touched, unlike in the sensor mode.
Log registerMode(std::uint32_t rawChannels, bool ssi = false, std::uint32_t clock = 4) {
    Log log = comParams(ssi, clock);
    for (std::uint32_t channel = 0; channel < rawChannels; ++channel) {
        append(log, {frameParam(channel, 1, 0), frameParam(channel, 0, 64)});
    }
    append(log, cleared(rawChannels));
    log.push_back("WriteMasterParams");
    return log;
}

struct Frame {
    std::uint32_t length;
    std::uint32_t polynomial;
    std::uint32_t start;
};

/// The master registers of the sensor set-up, step by step as the master chips want them.
Log masterSequence(std::uint32_t version, std::uint32_t revision) {
    Log log;
    auto write = [&log](std::uint32_t address, std::uint32_t value) {
        log.push_back("WriteMasterRegister " + hex(address) + " " + std::to_string(value));
    };
    auto read = [&log](std::uint32_t address) { log.push_back("ReadMasterRegister " + hex(address)); };
    for (const std::uint32_t address : {0xE0u, 0xE1u, 0xE2u, 0xE3u}) {
        write(address, 0);
    }
    read(0xE3);
    write(0xE4, 0);
    write(0xE5, 0xC0);
    write(0xE9, 0);
    if (version == 0x83 && revision != 0) {
        // The stand-in master keeps what is written, so every select register reads back 0x80.
        for (std::uint32_t k = 0; k <= 56; k += 8) {
            // k from 0 to 56 gives the select registers 0xC0, 0xC4 and so on up to 0xDC. Each
            // block covers k to k + 7 and the same range 64 higher, so k = 8 means 0x08 to 0x0F
            // and 0x48 to 0x4F.
            const std::uint32_t m = 0xC0 + k / 2;
            write(m, 0x80);
            read(m);
            write(0xF4, 0);
            read(0xF4);
            // The first pass runs with 0xF4 at 0 and leaves it at 0x20 for the second; afterwards
            // 0xF4 and the select register return to 0 before the next block.
            for (int twice = 0; twice < 2; ++twice) {
                for (std::uint32_t r = k; r <= k + 7; ++r) {
                    write(r, 0);
                    read(r);
                }
                for (std::uint32_t r = k + 64; r <= k + 71; ++r) {
                    write(r, 0);
                    read(r);
                }
                write(0xF4, 0x20);
                read(0xF4);
            }
            write(0xF4, 0);
            read(0xF4);
            write(m, 0);
            read(m);
        }
    }
    if ((version & 0x40) != 0) {
        write(0xEF, 0);
        write(0xF5, 0);
    }
    return log;
}

/// Slave i's frame on channel (count − 1 − i), the master sequence, the unused channels cleared.
Log sensorMode(const std::vector<Frame>& slaves, std::uint32_t version = 0x84, std::uint32_t revision = 1,
               bool ssi = false, std::uint32_t clock = 4) {
    Log log = comParams(ssi, clock);
    const auto count = static_cast<std::uint32_t>(slaves.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        // With three slaves, slave 0 lands on channel 2 and slave 2 on channel 0.
        const std::uint32_t channel = count - 1 - i;
        append(log, {frameParam(channel, 0, slaves[i].length), frameParam(channel, 1, slaves[i].polynomial),
                     frameParam(channel, 2, 1), frameParam(channel, 7, slaves[i].start)});
    }
    append(log, masterSequence(version, revision));
    append(log, cleared(count));
    log.push_back("WriteMasterParams");
    return log;
}

const std::string kRead = "ReadSlaveRegister 0 0 0 1";

class NLLinkSetupTest : public LinkTest {
protected:
    // Clears the log first, so the result is what this one read caused: the set-up calls, if there
    // were any, then the read.
    Log readRegister() {
        link->log.clear();
        std::uint32_t count = 1;
        std::uint32_t value = 0;
        EXPECT_EQ(handle->ReadRegister(0, &count, &value), eNL_OK);
        return link->log;
    }
    Log configure(std::uint32_t mode, NL_ErrorEnum expected = eNL_OK) {
        link->log.clear();
        EXPECT_EQ(handle->ConfigureBiss(mode), expected);
        return link->log;
    }
    Log with(Log log, const std::string& last) {
        log.push_back(last);
        return log;
    }
    /// A chip of 12 + 19 bits with both status bits and a 6-bit CRC: 39 bits.
    void defaultFrame() {
        param(75, 19);
        param(76, 12);
    }
};

// The two modes displace each other: after a sensor set-up the register mode has to be set up
// anew, and the other way round, while repeating the current mode adds no set-up calls.
TEST_F(NLLinkSetupTest, RegisterModeIsSetUpOnceAndAgainAfterASensorSetUp) {
    select();
    defaultFrame();
    EXPECT_EQ(readRegister(), with(registerMode(8), kRead));
    EXPECT_EQ(readRegister(), Log{kRead});  // cached: no parameter at all
    const Frame frame{39, 0x43, 0};
    EXPECT_EQ(configure(Handle::kSensorMode), sensorMode({frame}));
    EXPECT_EQ(configure(Handle::kSensorMode), Log{});
    EXPECT_EQ(readRegister(), with(registerMode(8), kRead));
    EXPECT_EQ(configure(Handle::kSensorMode), sensorMode({frame}));
}

TEST_F(NLLinkSetupTest, Zi3vCarriesThreeRawChannels) {
    select(eNL_INTERFACE_ZI3V);
    EXPECT_EQ(readRegister(), with(registerMode(3), kRead));
}

TEST_F(NLLinkSetupTest, EverySlaveOnItsChannelFromTheEndOfTheChain) {
    select();
    // Parameters 78 and 83 of each slave. With 2 status bits the frame lengths are 10 + 8 + 2 + 6
    // = 26, 11 + 8 + 2 + 16 = 37 and 12 + 8 + 2 + 6 = 28.
    const std::pair<std::uint64_t, std::uint64_t> crc[] = {{0, 0}, {1, 0x1234 & 0x3F}, {0, 5}};
    for (std::uint32_t s = 0; s < 3; ++s) {
        ASSERT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, s), eNL_OK);
        param(75, 10 + s);
        param(76, 8);
        param(78, crc[s].first);
        param(83, crc[s].second);
    }
    ASSERT_EQ(handle->eSetConfig(eNL_CURRENT_SLAVE, 0), eNL_OK);
    handle->vSetSlaveCount(3);
    EXPECT_EQ(configure(Handle::kSensorMode),
              sensorMode({{26, 0x43, 0}, {37, 0x190D9, 0x34}, {28, 0x43, 5}}));
}

TEST_F(NLLinkSetupTest, ChipInSsiRunsTheLinkWithTheSsiProtocolAndClock) {
    select();
    // Differs from the clock of 4 expected in BiSS, so the 7 in both logs shows that a chip in SSI
    // takes this setting.
    ASSERT_EQ(handle->eSetConfig(eNL_FREQ_SCD_SSI, 7), eNL_OK);
    param(75, 13);
    param(76, 12);
    param(82, 1);
    EXPECT_EQ(configure(Handle::kRegisterMode), registerMode(8, true, 7));
    // Parameter 82 puts the chip in SSI; without the extras its frame is the 13 + 12 = 25 data
    // bits, with no status bits and no CRC.
    EXPECT_EQ(configure(Handle::kSensorMode), sensorMode({{25, 0, 0}}, 0x84, 1, true, 7));
}

TEST_F(NLLinkSetupTest, MasterSequencePerMasterVersion) {
    struct Case {
        std::uint32_t version;
        std::uint32_t revision;
    };
    defaultFrame();
    // Covers the branches of masterSequence(): 0x83 with the block pass, 0x83 without it, 0x45
    // with bit 0x40 and its two extra writes, and 0x84 with neither.
    for (const Case c : {Case{0x83, 1}, Case{0x83, 0}, Case{0x45, 3}, Case{0x84, 0}}) {
        SCOPED_TRACE(c.version);
        // The adapter is dropped first so that select() picks it up again with the version and
        // revision placed in master registers 0xEB and 0xEA.
        ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_NONE, ""), eNL_OK);
        link->master[0xEB] = c.version;
        link->master[0xEA] = c.version == 0x83 ? 1 : c.revision;
        select();
        if (c.version == 0x83) {
            // A 0x83 master of revision 0 is refused at selection; its revision is set afterwards.
            ASSERT_EQ(handle->eSetConfig(eNL_MASTER_REVISION, c.revision), eNL_OK);
        }
        // The expected sequence is built from the revision the handle reports.
        std::uint32_t revision = 0;
        ASSERT_EQ(handle->eGetConfig(eNL_MASTER_REVISION, &revision), eNL_OK);
        EXPECT_EQ(configure(Handle::kSensorMode), sensorMode({{39, 0x43, 0}}, c.version, revision));
    }
}

TEST_F(NLLinkSetupTest, FailedSetUpIsRunAgainByTheNextAccess) {
    select();
    link->failCalls("WriteMasterParams", 8);
    // The read still returns eNL_OK although its set-up failed. The failed set-up is not cached,
    // so the second read repeats all of it and the third sends only the read.
    EXPECT_EQ(readRegister(), with(registerMode(8), kRead));
    EXPECT_EQ(readRegister(), with(registerMode(8), kRead));
    EXPECT_EQ(readRegister(), Log{kRead});
    // The sensor mode reports a call that failed.
    link->failCalls("WriteMasterParams", 12);
    EXPECT_EQ(configure(Handle::kSensorMode, eNL_MASTER_COMM_FAILED).back(), "WriteMasterParams");
    EXPECT_EQ(configure(Handle::kSensorMode).back(), "WriteMasterParams");
    EXPECT_EQ(configure(Handle::kSensorMode), Log{});
    // Also one in the middle, although the last call succeeds.
    ASSERT_EQ(handle->eSetConfig(eNL_FREQ_AGS, 100), eNL_OK);
    // The sensor mode was cached a moment ago; without the changed setting above, the next call
    // would write no master register and never meet this failure.
    link->failCalls("WriteMasterRegister E5", 5);
    // The set-up runs on to WriteMasterParams after the failed write, yet returns that write's
    // error and leaves the mode uncached, so the next call repeats it.
    EXPECT_EQ(configure(Handle::kSensorMode, eNL_BISS_COMM_FAILED).back(), "WriteMasterParams");
    EXPECT_FALSE(configure(Handle::kSensorMode).empty());
    EXPECT_EQ(configure(Handle::kSensorMode), Log{});
}

TEST_F(NLLinkSetupTest, ConfigurationChangesRunTheSetUpAgain) {
    select();
    // Fills the cache, so that a longer log in the loop can only come from the changed setting.
    readRegister();
    for (const std::uint32_t id : {eNL_FREQ_SCD_BISS, eNL_FREQ_AGS, eNL_FREQ_SCD_SSI, eNL_ENABLE_TTL}) {
        ASSERT_EQ(handle->eSetConfig(id, 1), eNL_OK);
        EXPECT_GT(readRegister().size(), 1u) << id;
    }
    param(83, 3);  // not a value of the register mode
    // The CRC start value goes out only with the sensor frames, as frame parameter 7, so the
    // register mode stays cached and the log holds the read alone.
    EXPECT_EQ(readRegister().size(), 1u);
}

}  // namespace
