// Reads of value groups (offsets, adjustment values, checksums, sync bits, profile information,
// identifier) of a handle over the stand-in BiSS layer with a simulated NL chip.

#include "nl_operations_fixture.h"

namespace {

using nl_operations_test::BusBiss;
using nl_operations_test::OperationsTest;
using nl_operations_test::Trace;
using Values = std::vector<std::uint64_t>;

/// The chip's register contents of this test: distinct values across banks and addresses.
std::uint8_t contents(unsigned bank, unsigned address) {
    // The cast keeps the low byte: bank 12 address 0 gives 351, stored as 95. Bank 6 address 10
    // gives 0xF7, and clearing bit 6 makes it 0xB7.
    const auto value = static_cast<std::uint8_t>(bank * 29 + address * 7 + 3);
    // Bank 6 register 10 bit 6 is the protocol selector: the chip stays in BiSS.
    return bank == 6 && address == 10 ? value & 0xBF : value;
}

// Gives the simulated chip and a local `reference` image the same bank contents. Expected
// parameter values can then be computed from the image with ullParamValue, while the handle has to
// fetch them from the chip by register reads.
class NLGroupsTest : public OperationsTest {
protected:
    NLGroupsTest() {
        for (unsigned bank = 0; bank < 16; ++bank) {
            for (unsigned address = 0; address < 64; ++address) {
                sim_nl_set_register(0, bank, address, contents(bank, address));
                // In the image bank 0 takes indexes 0 to 63 and bank b starts at (b + 1) * 64, so
                // indexes 64 to 127 belong to no bank. Bank 4 register 8 is index 328.
                reference.eSetRegister(bank == 0 ? address : (bank + 1) * 64 + address,
                                       contents(bank, address));
            }
        }
        // Starts at 65 because register 64 selects the bank. These registers are not copied to
        // `reference`; tests take their expected values from r().
        for (unsigned address = 65; address < 128; ++address) {
            if (address != 118 && address != 119) {
                sim_nl_set_register(0, 0, address, contents(0, address));
            }
        }
        // Profile information bytes 12 to 15.
        const std::uint8_t word[] = {0x12, 0x34, 0x56, 0x78};
        // Must follow the loop above, which also fills registers 68 to 71 and would overwrite
        // these bytes.
        for (unsigned i = 0; i < 4; ++i) {
            sim_nl_set_register(0, 0, 68 + i, word[i]);
        }
    }
    /// The value of register (bank, address) as the chip holds it.
    static std::uint64_t r(unsigned bank, unsigned address) {
        // Repeats the four bytes the constructor put over the general pattern; contents() does not
        // know of them.
        if (address >= 68 && address <= 71) {
            const std::uint64_t word[] = {0x12, 0x34, 0x56, 0x78};
            return word[address - 68];
        }
        return contents(bank, address);
    }
    /// An internal value made of bits 7-6 of one register and the whole next one.
    static std::uint64_t split(unsigned bank, unsigned address) {
        // The upper two bits of the first register become bits 0 and 1, the next register bits 2
        // to 9. Bank 1 registers 32 and 33 hold 0 and 7, which gives 28.
        return (r(bank, address) >> 6) | (r(bank, address + 1) << 2);
    }
    std::uint64_t p(std::uint32_t number) const { return reference.ullParamValue(number); }

    NL_DataClass reference;
};

// One read function with the number of values it writes. The lambdas in the table capture nothing,
// so they convert to the plain function pointer.
struct Group {
    const char* name;
    std::size_t outputs;
    NL_ErrorEnum (*read)(Handle&, std::uint64_t*);
};

// The accesses expected for one image group: the bank selection, then each register from first to
// last inclusive. bankRead(4, 8, 9) is W64=4, R8, R9.
Trace bankRead(unsigned bank, unsigned first, unsigned last) {
    std::string select = "W64=";
    select += std::to_string(bank);
    Trace t{select};
    for (unsigned a = first; a <= last; ++a) {
        std::string read = "R";
        read += std::to_string(a);
        t.push_back(std::move(read));
    }
    return t;
}

Trace operator+(Trace a, const Trace& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs each group over BiSS and compares the exact order of register accesses as well as the
// values, then repeats all of them in SSI, where each must be refused.
TEST_F(NLGroupsTest, GroupTable) {
    struct Case {
        Group group;
        Trace trace;
        Values outputs;
    };
    Trace checksums;
    Values checksumValues;
    // Indexed by bank: parameter 36 is the checksum of bank 0, parameter 138 that of bank 14. Each
    // is read from register 16 of its bank.
    const std::uint32_t checksumParams[] = {36, 43, 52, 58, 67, 72, 84, 91, 94, 103, 116, 118, 120, 125, 138};
    for (unsigned bank = 0; bank < 15; ++bank) {
        checksums = checksums + bankRead(bank, 16, 16);
        checksumValues.push_back(p(checksumParams[bank]));
    }
    // The traces fix the order of access, which need not rise: profile information reads 67 before
    // 66, and its outputs follow that order. Its last output joins registers 68 to 71 with the
    // first as the highest byte, 0x12345678 = 305419896.
    const Case cases[] = {
        {{"ABZ offset", 1, [](Handle& h, std::uint64_t* v) { return h.ReadAbzOffset(v); }},
         bankRead(4, 8, 9),
         {p(66)}},
        {{"UVW offset", 1, [](Handle& h, std::uint64_t* v) { return h.ReadUvwOffset(v); }},
         bankRead(5, 2, 3),
         {p(71)}},
        {{"single-turn offset", 1, [](Handle& h, std::uint64_t* v) { return h.ReadSingleturnOffset(v); }},
         bankRead(11, 0, 3),
         {p(117)}},
        {{"multiturn offset", 1, [](Handle& h, std::uint64_t* v) { return h.ReadMultiturnOffset(v); }},
         bankRead(12, 0, 3),
         {p(119)}},
        {{"eccentricity", 3,
          [](Handle& h, std::uint64_t* v) { return h.ReadEccentricityAdjustmentParameters(v); }},
         bankRead(2, 4, 10),
         {p(49), p(50), p(51)}},
        {{"analog adjustment", 8,
          [](Handle& h, std::uint64_t* v) {
              // The eight outputs alternate: a parameter value, then an internal value put
              // together by split(), four times over.
              return h.ReadAnalogAdjustmentParameters({v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7});
          }},
         bankRead(1, 0, 7) + bankRead(1, 32, 33) + bankRead(1, 34, 35) + bankRead(1, 36, 37) +
             bankRead(1, 38, 39),
         {p(37), split(1, 32), p(38), split(1, 34), p(39), split(1, 36), p(40), split(1, 38)}},
        {{"digital adjustment", 4,
          [](Handle& h, std::uint64_t* v) {
              return h.ReadDigitalAdjustmentParameters({v, v + 1, v + 2, v + 3});
          }},
         bankRead(1, 8, 11) + bankRead(1, 40, 41) + bankRead(1, 42, 43),
         {p(41), split(1, 40), p(42), (r(1, 42) >> 7) | (r(1, 43) << 1)}},
        {{"checksums", 15, [](Handle& h, std::uint64_t* v) { return h.ReadChecksums(v); }},
         checksums,
         checksumValues},
        {{"sync bits", 1, [](Handle& h, std::uint64_t* v) { return h.ReadSyncBits(v); }},
         {"R94"},
         {r(0, 94) & 0x0F}},
        {{"profile information", 4, [](Handle& h, std::uint64_t* v) { return h.ReadProfileInformation(v); }},
         {"R65", "R67", "R66", "R68", "R69", "R70", "R71"},
         {r(0, 65), r(0, 67), r(0, 66), 305419896}},
        {{"identifier", 8, [](Handle& h, std::uint64_t* v) { return h.ReadBissIdentifier(v); }},
         {"R125", "R124", "R123", "R122", "R121", "R120", "R127", "R126"},
         {r(0, 125), r(0, 124), r(0, 123), r(0, 122), r(0, 121), r(0, 120), r(0, 127), r(0, 126)}},
    };
    select();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.name);
        // The trace is compared as a whole, so accesses of the group before must not be in it.
        forget();
        Values outputs(c.group.outputs, 0xEEEE);
        EXPECT_EQ(c.group.read(*handle, outputs.data()), eNL_OK);
        EXPECT_EQ(trace(), c.trace);
        EXPECT_EQ(outputs, c.outputs);
    }
    // The checksums leave bank 14 selected.
    EXPECT_EQ(chipRegister(0, 0, 64), 14);

    // In SSI no group is read, and no output is written.
    handle->data().vSetParamSilent(82, 1);
    // Parameter 82 set in the handle's own chip data is enough for the refusal, which comes before
    // any output is touched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.name);
        Values outputs(c.group.outputs, 0xEEEE);
        EXPECT_EQ(c.group.read(*handle, outputs.data()), eNL_SSI_MODE);
        EXPECT_EQ(outputs, Values(c.group.outputs, 0xEEEE));
    }
}

TEST_F(NLGroupsTest, UvwOffsetSelectsItsBankEveryTime) {
    select();
    // Bank 5 is already selected when the offset is read, and the read must still begin by writing
    // register 64.
    ASSERT_EQ(handle->SwitchToBank(5), eNL_OK);
    forget();
    std::uint64_t value = 0;
    EXPECT_EQ(handle->ReadUvwOffset(&value), eNL_OK);
    EXPECT_EQ(trace().front(), "W64=5");
}

// Outputs are written one by one as their registers arrive, so after an error the earlier ones are
// valid and the rest keep the marker. The code returned depends on the status: kRegError gives
// eNL_ACCESS_DENIED, kRegCommFailed gives eNL_BISS_COMM_FAILED.
TEST_F(NLGroupsTest, FailureInTheMiddleKeepsTheOutputsReadBeforeIt) {
    select();
    Values outputs(8, 0xEEEE);
    std::uint64_t* v = outputs.data();
    // Internal 2 fails: the five outputs before it are written, the three from it on are not.
    link->failCalls("ReadSlaveRegister 0 0 36", BusBiss::kRegError);
    // Register 36 is the first half of the third internal value, the sixth output.
    EXPECT_EQ(handle->ReadAnalogAdjustmentParameters({v, v + 1, v + 2, v + 3, v + 4, v + 5, v + 6, v + 7}),
              eNL_ACCESS_DENIED);
    EXPECT_EQ(outputs, (Values{p(37), split(1, 32), p(38), split(1, 34), p(39), 0xEEEE, 0xEEEE, 0xEEEE}));
    // Internal 13, the second byte of the fourth word, fails: the first three words are written.
    outputs.assign(8, 0xEEEE);
    link->failCalls("ReadSlaveRegister 0 0 69", BusBiss::kRegCommFailed);
    // Register 68 was read before 69 failed, but the fourth output stays at its marker: a word is
    // delivered whole or not at all.
    EXPECT_EQ(handle->ReadProfileInformation(outputs.data()), eNL_BISS_COMM_FAILED);
    EXPECT_EQ(outputs, (Values{r(0, 65), r(0, 67), r(0, 66), 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE}));
    // The identifier's third byte (internal 26) fails.
    outputs.assign(8, 0xEEEE);
    link->failCalls("ReadSlaveRegister 0 0 123", BusBiss::kRegCommFailed);
    EXPECT_EQ(handle->ReadBissIdentifier(outputs.data()), eNL_BISS_COMM_FAILED);
    // The identifier is read downwards from 125, so a failure at 123 leaves two outputs written.
    EXPECT_EQ(outputs, (Values{r(0, 125), r(0, 124), 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE}));
    outputs.assign(8, 0xEEEE);
    // A failing bank selection ends an image group before its read.
    forget();
    link->failCalls("WriteSlaveRegister 0 0 64", BusBiss::kCommFailed);
    EXPECT_EQ(handle->ReadAbzOffset(outputs.data()), eNL_BISS_COMM_FAILED);
    // Neither the failed selection nor a read of registers 8 and 9 may appear. Reading on would
    // fetch them from whichever bank was selected before.
    EXPECT_TRUE(trace().empty());
    EXPECT_EQ(outputs, Values(8, 0xEEEE));

    ASSERT_EQ(handle->eSetInterface(eNL_INTERFACE_NONE, ""), eNL_OK);
    // Covers both kinds of group: the checksums, which select banks, and the sync bits, which read
    // register 94 directly.
    EXPECT_EQ(handle->ReadChecksums(outputs.data()), eNL_NO_INTERFACE);
    EXPECT_EQ(handle->ReadSyncBits(outputs.data()), eNL_NO_INTERFACE);
}

}  // namespace
