// The RV family's record of what decodes each chip's position: filled by what the link moved of
// registers 5 to 7, per slave position, never by the image; what a position read must read from a
// chip first, and when the image stands in for a chip that answers no such read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "library/rv_family/decoding_record.h"

namespace {

using chip_library::RvDecodingRecord;
using Registers = RvDecodingRecord::Run;

constexpr std::uint32_t kSsiImage = 0x80;  // the image's register 5 says SSI
constexpr std::uint32_t kBissImage = 0x00;

bool same(Registers a, Registers b) {
    return a.first == b.first && a.count == b.count;
}

TEST(DecodingRecord, KeepsPerSlaveWhatTheLinkMovedOfRegisters5To7) {
    RvDecodingRecord record(7, true);
    // A read of registers 4 to 8 of slave 3 keeps 5, 6 and 7 of that slave alone.
    const std::uint32_t values[] = {0x11, 0x80, 0xFF, 0x23, 0x44};
    record.read(3, 4, 5, values);
    for (std::uint32_t s = 0; s < RvDecodingRecord::kSlaves; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(record.answered(s), s == 3);
        for (std::uint32_t a = 5; a <= 7; ++a) {
            EXPECT_EQ(record.knows(s, a), s == 3) << a;
        }
    }
    EXPECT_EQ(record.value(3, 5, 0), 0x80u);
    EXPECT_EQ(record.value(3, 6, 0), 0xFFu);
    EXPECT_EQ(record.value(3, 7, 0), 0x23u);
    EXPECT_EQ(record.value(2, 6, 0x5A), 0x5Au) << "a chip the record does not know takes the image's value";
    EXPECT_TRUE(record.sendsSsi(3, kBissImage));

    // Registers a read did not deliver, and slaves beyond the line's eight, keep nothing.
    record.read(2, 6, 0, values);
    EXPECT_FALSE(record.answered(2));
    record.read(8, 5, 3, values);
    EXPECT_FALSE(record.knows(8, 5));
    EXPECT_EQ(record.value(8, 6, 0x12), 0x12u);
}

TEST(DecodingRecord, AWriteWithNoGoodAnswerLeavesItsRegistersUnknown) {
    RvDecodingRecord record(6, false);
    const std::uint32_t bissOut[] = {0x00, 0x05};
    record.wrote(1, 5, 2, bissOut, 0, false);
    EXPECT_TRUE(record.knows(1, 5) && record.knows(1, 6));
    EXPECT_FALSE(record.sendsSsi(1, kSsiImage));
    EXPECT_FALSE(record.answered(1)) << "a chip sending SSI takes writes: a write tells no answer";

    const std::uint32_t other[] = {0x03};
    record.wrote(1, 6, 1, other, 14, false);
    EXPECT_TRUE(record.knows(1, 5));
    EXPECT_FALSE(record.knows(1, 6)) << "the chip holds what was written or what it held";

    record.took(1, 6, 0x07);
    EXPECT_EQ(record.value(1, 6, 0), 0x07u);
    record.took(1, 4, 0x07);  // not a register that decodes
    EXPECT_FALSE(record.knows(1, 4));
}

TEST(DecodingRecord, AChipSendingSsiTakesNoWriteInBissFrames) {
    RvDecodingRecord record(6, false);
    const std::uint32_t ssiOut[] = {0x80, 0x05};
    record.wrote(2, 5, 2, ssiOut, 0, false);
    const std::uint32_t other[] = {0x03};
    record.wrote(2, 6, 1, other, 14, false);
    EXPECT_EQ(record.value(2, 6, 0), 0x05u) << "a write in BiSS frames it did not answer";
    record.wrote(2, 6, 1, other, 8, true);
    EXPECT_FALSE(record.knows(2, 6)) << "an SSI write whose transfer was lost may have landed";
    record.wrote(2, 6, 1, other, 0, true);
    EXPECT_EQ(record.value(2, 6, 0), 0x03u) << "an SSI write taken";
}

TEST(DecodingRecord, OutputIsRegister5ElseBissForAChipThatAnsweredElseTheImages) {
    RvDecodingRecord record(6, false);
    EXPECT_TRUE(record.sendsSsi(0, kSsiImage)) << "nothing tells: the image is all there is";
    EXPECT_FALSE(record.sendsSsi(0, kBissImage));
    const std::uint32_t resolution[] = {0x30};
    record.read(0, 6, 1, resolution);
    EXPECT_FALSE(record.sendsSsi(0, kSsiImage)) << "a chip that answered a read sends BiSS";
    const std::uint32_t ssi[] = {0x80};
    record.wrote(0, 5, 1, ssi, 0, false);
    EXPECT_TRUE(record.sendsSsi(0, kBissImage)) << "register 5 as written";
}

TEST(DecodingRecord, MissingIsWhatAPositionReadMustReadFromTheChip) {
    struct Row {
        const char* name;
        std::uint32_t last;
        bool bissUsesResolution;
        std::vector<std::uint32_t> known;  // registers 5.. read from slave 0, from register 5 on
        bool output;
        Registers missing;
    };
    const Row rows[] = {
        {"RV16, nothing known", 7, true, {}, true, {5, 3}},
        {"RV16, the line's other chip, nothing known", 7, true, {}, false, {6, 2}},
        {"RV16, output known, resolution not", 7, true, {0x00}, true, {6, 2}},
        {"RV16, all known", 7, true, {0x00, 0x01, 0x02}, true, {}},
        {"RV8, nothing known", 6, false, {}, true, {5, 2}},
        {"RV8, BiSS known: no resolution needed", 6, false, {0x00}, true, {}},
        {"RV8, SSI known, resolution not", 6, false, {0x80}, true, {6, 1}},
        {"RV, SSI and resolution known", 6, false, {0x80, 0x40}, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RvDecodingRecord record(row.last, row.bissUsesResolution);
        if (!row.known.empty()) {
            // As written: a write tells no answer, so the output is register 5 alone.
            record.wrote(0, 5, static_cast<std::uint32_t>(row.known.size()), row.known.data(), 0, false);
        }
        EXPECT_TRUE(same(record.missing(0, row.output), row.missing))
            << record.missing(0, row.output).first << "+" << record.missing(0, row.output).count;
    }
    // A chip that answered the count's read of register 6 sends BiSS: RV8 needs nothing more of it.
    RvDecodingRecord counted(6, false);
    const std::uint32_t six[] = {0x05};
    counted.read(0, 6, 1, six);
    EXPECT_TRUE(same(counted.missing(0, true), {}));
}

TEST(DecodingRecord, LearnReadsWhatIsMissingOnceAndStandsInWithTheImageForAChipSendingSsi) {
    struct Row {
        const char* name;
        bool bissUsesResolution;
        int readStatus;
        bool delivers;
        std::uint32_t imageOutput;
        int result;
    };
    // A chip busy for a moment, one gone and one sending SSI give the same: no good answer. Where
    // the image says the chip sends SSI, the image stands in for it; where it says BiSS, the frame
    // read goes on where it needs no resolution (its CRC checks it), and the read's code stands
    // where it does.
    const Row rows[] = {
        {"the chip answers", true, 0, true, kBissImage, 0},
        {"no good answer, the image says BiSS, resolution decodes it", true, 14, false, kBissImage, 14},
        {"no good answer, the image says BiSS, nothing more decodes it", false, 14, false, kBissImage, 0},
        {"no good answer, the image says SSI", true, 14, false, kSsiImage, 0},
        {"no good answer, the image says SSI, only SSI needs resolution", false, 14, false, kSsiImage, 0},
        {"the read fails after delivering them", true, 8, true, kBissImage, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RvDecodingRecord record(6, row.bissUsesResolution);
        int reads = 0;
        auto read = [&](Registers run) {
            ++reads;
            EXPECT_TRUE(same(run, {5, 2}));
            if (row.delivers) {
                const std::uint32_t values[] = {0x80, 0x03};
                record.read(2, run.first, run.count, values);
            }
            return row.readStatus;
        };
        EXPECT_EQ(record.learn(2, true, row.imageOutput, read), row.result);
        EXPECT_EQ(reads, 1);
        if (row.delivers) {
            EXPECT_EQ(record.learn(2, true, row.imageOutput, read), 0);
            EXPECT_EQ(reads, 1) << "a chip the record knows is read no more";
        }
    }
}

TEST(DecodingRecord, AMoveForgetsEveryChip) {
    RvDecodingRecord record(7, true);
    const std::uint32_t values[] = {0x80, 0x01, 0x02};
    for (std::uint32_t s = 0; s < RvDecodingRecord::kSlaves; ++s) {
        record.read(s, 5, 3, values);
    }
    record.clear();
    for (std::uint32_t s = 0; s < RvDecodingRecord::kSlaves; ++s) {
        EXPECT_FALSE(record.answered(s) || record.knows(s, 5) || record.knows(s, 6) || record.knows(s, 7))
            << s;
    }
}

/// Slave register accesses that give what they are told.
class ScriptedLink : public chip_library::BissCalls {
public:
    int status = 0;
    std::uint32_t delivered = 0;
    std::uint32_t value = 0;
    int ReadSlaveRegister(int, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t* count,
                          std::uint32_t* values) override {
        *count = std::min(*count, delivered);
        for (std::uint32_t k = 0; k < *count; ++k) {
            values[k] = value;
        }
        return status;
    }
    int WriteSlaveRegister(int, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*,
                           const std::uint32_t*) override {
        return status;
    }
    int Open(int*) override { return 0; }
    int Close(int) override { return 0; }
    int SetInterface(int, std::uint32_t, const char*) override { return 0; }
    int SetInterfaceByWholeSerial(int, std::uint32_t, const char*) override { return 0; }
    int GetInterface(int, std::uint32_t*) override { return 0; }
    int SetComParam(int, std::uint32_t, std::uint32_t) override { return 0; }
    int GetComParam(int, std::uint32_t, std::uint32_t*) override { return 0; }
    int SetFrameParam(int, std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
    int GetFrameParam(int, std::uint32_t, std::uint32_t, std::uint32_t*) override { return 0; }
    int WriteMasterParams(int) override { return 0; }
    int InitBissComm(int) override { return 0; }
    int ReadSCD(int, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t, std::uint32_t*) override {
        return 0;
    }
    int ReadSCDFrames(int, std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*,
                      std::uint32_t*) override {
        return 0;
    }
    int GetSCDFrame(int, std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*,
                    std::uint32_t*) override {
        return 0;
    }
    int WriteMasterRegister(int, std::uint32_t, std::uint32_t) override { return 0; }
    int ReadMasterRegister(int, std::uint32_t, std::uint32_t*) override { return 0; }
    int GetInterfaceInfo(int, std::uint32_t, char*) override { return 0; }
    int SaveMasterConfig(int, const char*) override { return 0; }
};

TEST(DecodingRecord, TheChipObjectsLinkRecordsEverySlaveRegisterAccess) {
    RvDecodingRecord record(7, true);
    auto scripted = std::make_unique<ScriptedLink>();
    ScriptedLink& link = *scripted;
    const std::unique_ptr<chip_library::BissCalls> calls = record.recording(std::move(scripted));

    // A read that fails after delivering two of the three registers asked.
    link.status = 14;
    link.delivered = 2;
    link.value = 0x00;
    std::array<std::uint32_t, 3> values{};
    std::uint32_t count = 3;
    EXPECT_EQ(calls->ReadSlaveRegister(0, 0, 4, 5, &count, values.data()), 14);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(record.knows(4, 5) && record.knows(4, 6));
    EXPECT_FALSE(record.knows(4, 7));

    // A write taken, then one with no good answer.
    link.status = 0;
    const std::uint32_t written[] = {0x00, 0x09};
    count = 2;
    EXPECT_EQ(calls->WriteSlaveRegister(0, 0, 4, 6, &count, written), 0);
    EXPECT_EQ(record.value(4, 7, 0), 0x09u);
    link.status = 24;
    count = 2;
    EXPECT_EQ(calls->WriteSlaveRegister(0, 0, 4, 6, &count, written), 24);
    EXPECT_FALSE(record.knows(4, 6) || record.knows(4, 7));
    EXPECT_TRUE(record.knows(4, 5));

    // The chip sends SSI: a write in BiSS frames it did not answer left it as it was, one in SSI
    // frames (the protocol the register-access set-up sets last) may have landed.
    const std::uint32_t ssi[] = {0x80, 0x11};
    link.status = 0;
    count = 2;
    EXPECT_EQ(calls->WriteSlaveRegister(0, 0, 4, 5, &count, ssi), 0);
    link.status = 24;
    count = 2;
    EXPECT_EQ(calls->WriteSlaveRegister(0, 0, 4, 6, &count, written), 24);
    EXPECT_EQ(record.value(4, 6, 0), 0x11u);
    EXPECT_EQ(calls->SetComParam(0, chip_library::biss_id::kProtocol, 2), 0);
    count = 2;
    EXPECT_EQ(calls->WriteSlaveRegister(0, 0, 4, 6, &count, written), 24);
    EXPECT_FALSE(record.knows(4, 6));
}

}  // namespace
