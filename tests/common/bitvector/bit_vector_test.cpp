/*
 * Exercises BitVector over 64-bit blocks, first with hand-worked examples and then against a
 * std::vector<bool> model driven by random operations. Contents are compared as text through the
 * two bits overloads, so expected strings read like binary numbers, and fromText goes the other
 * way by appending one bit at a time. expectInvariants looks at the stored blocks themselves,
 * because a stale bit above the size would not show in the text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bitvector/bit_vector.h"

namespace {

using BV = BitVector<unsigned long long>;

// Bits as text, highest index first, for readable failures.
std::string bits(const BV& v) {
    std::string s;
    // The index is unsigned, so it is compared before it is decremented: the loop runs from size -
    // 1 down to 0 and is skipped for an empty vector.
    for (BV::size_type i = v.size(); i-- > 0;) {
        s.push_back(v[i] ? '1' : '0');
    }
    return s;
}

std::string bits(const std::vector<bool>& v) {
    std::string s;
    for (std::size_t i = v.size(); i-- > 0;) {
        s.push_back(v[i] ? '1' : '0');
    }
    return s;
}

// Every stored bit at or above the size must be 0, and exactly ceil(size / 64) blocks stored.
void expectInvariants(const BV& v) {
    // Size 70 needs (70 + 63) / 64 = 2 blocks and size 0 needs none. The assertion is fatal, so
    // back() below is reached only with the right block count, which is at least one when size %
    // 64 is not 0.
    ASSERT_EQ(v.blocks().size(), (v.size() + 63) / 64);
    if (v.size() % 64 != 0) {
        // At size 70 the last block has 6 bits in use; shifting them out leaves just the unused
        // ones. A multiple of 64 has no unused bits, and a shift by 64 would be undefined.
        EXPECT_EQ(v.blocks().back() >> (v.size() % 64), 0u) << "dirty tail at size " << v.size();
    }
}

BV fromText(const std::string& text) {  // highest index first
    BV v;
    // The last character is bit 0, so the text is appended from its end: "110" adds 0, then 1,
    // then 1.
    for (std::size_t i = text.size(); i-- > 0;) {
        v.append(1, text[i] == '1');
    }
    return v;
}

TEST(BitVector, PushBackAppendsValueBitsLowestFirst) {
    BV v;
    v.push_back<unsigned char>(0xA5);
    EXPECT_EQ(bits(v), "10100101");
    v.push_back<unsigned short>(0x0001);
    EXPECT_EQ(v.size(), 24u);
    EXPECT_TRUE(v[8]);
    v.push_back<int>(-1);  // the sign bit is not appended
    // An int has 31 value bits, so the size goes from 24 to 24 + 31 = 55.
    EXPECT_EQ(v.size(), 55u);
    // The 32 bits read from index 24 are the 31 appended ones and index 55, which lies past the
    // end and reads 0. That clears the top bit of the result.
    EXPECT_EQ((v.get<std::uint32_t, 32>(24)), 0x7FFFFFFFu);

    BV w;
    w.push_back<std::uint32_t>(0xDEADBEEF);
    EXPECT_EQ((w.get<unsigned long long, 64>(0)), 0xDEADBEEFull);
    w.push_back<unsigned long long>(0x0123456789ABCDEFull);  // straddles two blocks
    EXPECT_EQ(w.size(), 96u);
    // The value starts at index 32, so its low half is in the first block and its high half in the
    // second; the read has to join them.
    EXPECT_EQ((w.get<unsigned long long, 64>(32)), 0x0123456789ABCDEFull);
    EXPECT_EQ((w.get<std::uint64_t>(32)), 0x0123456789ABCDEFull);
    expectInvariants(w);
}

TEST(BitVector, GetReadsZeroBeyondTheEnd) {
    BV v(66);
    // Six bits from index 60 end at 65, the last index: four go into the first block and two into
    // the second.
    v.set<std::uint32_t, 32>(0b101011, 60, 6);
    EXPECT_EQ((v.get<unsigned char, 8>(60)), 0b101011);
    // The window starts four indices lower than the write, so the value appears shifted up by 4.
    // Indices 66 to 71 are past the end and read 0.
    EXPECT_EQ((v.get<unsigned short, 16>(56)), 0b101011 << 4);
    EXPECT_EQ((v.get<unsigned char, 8>(66)), 0);
    EXPECT_EQ((v.get<unsigned long long, 64>(1000)), 0u);
}

TEST(BitVector, SetWritesOnlyItsBitsAndRefusesBitsBeyondTheEnd) {
    BV v = fromText("1111111111");
    // The low four bits of 0xF0 are 0, so indices 2 to 5 are cleared; the set bits of the value
    // lie above the count.
    v.set<unsigned char, 8>(0xF0, 2, 4);  // value bits above count are ignored
    EXPECT_EQ(bits(v), "1111000011");
    v.set<std::uint32_t, 32>(0xFFFFFFFF, 0, 1);
    EXPECT_EQ(bits(v), "1111000011");
    // The write would cover indices 8, 9 and 10, and 10 is past the end of a 10-bit vector.
    EXPECT_THROW(v.set<unsigned char>(0xFF, 8, 3), std::out_of_range);
    // In 32-bit arithmetic 0xFFFFFFFF + 2 wraps to 1, so a range check on the plain sum would let
    // this write through.
    EXPECT_THROW(v.set<unsigned char>(0xFF, 0xFFFFFFFF, 2), std::out_of_range);
    EXPECT_EQ(bits(v), "1111000011");  // unchanged
    EXPECT_THROW(static_cast<void>(v.test(10)), std::out_of_range);
    EXPECT_TRUE(v.uncheckedTest(9));
    // The unchecked read is bounded by the stored blocks and not by the size: ten bits occupy one
    // block, so index 63 exists and 64 does not.
    EXPECT_FALSE(v.uncheckedTest(63));  // stored tail bit
    EXPECT_THROW(static_cast<void>(v.uncheckedTest(64)), std::out_of_range);
}

TEST(BitVector, ResizeAppendFlip) {
    struct Case {
        std::string name;
        std::string start;  // highest index first
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*op)(BV&);
        std::string expected;
    };
    const std::vector<Case> cases{
        {"grow 3 to 70 with zeros", "101", [](BV& v) { v.resize(70, false); }, std::string(67, '0') + "101"},
        {"grow 3 to 70 with ones", "000", [](BV& v) { v.resize(70, true); }, std::string(67, '1') + "000"},
        {"shrink 70 to 3", "",
         [](BV& v) {
             // Starting with 70 ones means that the shrink has to drop a block and also clear the
             // ones above index 2 in the block that stays.
             v.resize(70, true);
             v.resize(3);
         },
         "111"},
        {"append 5 ones to 62 bits", std::string(62, '0'), [](BV& v) { v.append(5, true); },
         "11111" + std::string(62, '0')},
        {"append 2 ones to 3 bits", "000", [](BV& v) { v.append(2, true); }, "11000"},
        {"append nothing", "1", [](BV& v) { v.append(0, true); }, "1"},
        {"flip", "111", [](BV& v) { v.flip(); }, "000"},
        {"flip across blocks", std::string(65, '0'), [](BV& v) { v.flip(); }, std::string(65, '1')},
        {"reset keeps size", "1011", [](BV& v) { v.reset(); }, "0000"},
    };
    for (const Case& c : cases) {
        BV v = fromText(c.start);
        c.op(v);
        SCOPED_TRACE(c.name);
        expectInvariants(v);
        EXPECT_EQ(bits(v), c.expected);
        // The expected text holds a '1' exactly when some bit should be set, so it also gives the
        // answer for any().
        EXPECT_EQ(v.any(), c.expected.find('1') != std::string::npos);
    }
}

TEST(BitVector, Shifts) {
    const BV ten = fromText("1100000011");
    // A left shift grows the vector: 10 + 70 = 80 bits, with the old bits at indices 70 to 79 and
    // zeros below.
    BV up = ten << 70;
    EXPECT_EQ(up.size(), 80u);
    EXPECT_EQ((up.get<unsigned short, 10>(70)), 0b1100000011);
    EXPECT_EQ((up.get<unsigned long long>(0)), 0u);
    expectInvariants(up);
    // A shift by less than the size shortens the vector, here to 10 - 3 = 7 bits, unlike the shift
    // by the full size that follows.
    EXPECT_EQ(bits(ten >> 3), "1100000");
    BV all = ten;
    all >>= 10;  // shifting everything out keeps the size
    EXPECT_EQ(bits(all), "0000000000");
    all = ten;
    all >>= 0;
    all <<= 0;
    EXPECT_EQ(all, ten);
    BV tiny = fromText("11");
    // 2 + 0xFFFFFFFF bits do not fit a 32-bit size. The check below requires the throw to leave
    // the vector as it was.
    EXPECT_THROW(tiny <<= 0xFFFFFFFFu, std::length_error);
    EXPECT_EQ(bits(tiny), "11");
}

TEST(BitVector, XorGrowsToTheLongerOperand) {
    BV v = fromText("101");
    // The shorter operand counts as zero-extended at the top: 000101 ^ 110000 = 110101, and later
    // 110101 ^ 000011 = 110110.
    v ^= fromText("110000");
    EXPECT_EQ(bits(v), "110101");
    v ^= fromText("11");
    EXPECT_EQ(bits(v), "110110");
}

TEST(BitVector, ReferenceProxyWritesOneBit) {
    BV v(70);
    v[65] = true;
    // Assigning one proxy to another must copy the bit it refers to, here from the second block
    // into the first, and not redirect the proxy.
    v[3] = v[65];
    EXPECT_EQ((v.get<unsigned long long>(0)), 0b1000u);
    v[65] = false;
    EXPECT_FALSE(v[65]);
}

// Random operation sequences against a std::vector<bool> model.
// Up to 128 bits are held inside the object, longer vectors on the heap: copies, moves and
// comparisons must not care where either side keeps its bits.
TEST(BitVector, CopiesAndMovesAcrossTheInlineLimit) {
    for (const BV::size_type size : {0u, 1u, 64u, 127u, 128u, 129u, 300u}) {
        SCOPED_TRACE(size);
        BV v(size);
        // Bit 0 is set in each vector that is not empty, which the check on copy[0] below relies
        // on to make a real change.
        for (BV::size_type i = 0; i < size; i += 3) {
            v[i] = true;
        }
        const std::string text = bits(v);
        // Destinations of 0 and 100 bits start inline and one of 200 bits starts on the heap, so
        // assignment meets both kinds of storage on either side.
        for (const BV::size_type otherBits : {0u, 100u, 200u}) {
            BV copy(otherBits);
            copy = v;
            EXPECT_EQ(copy, v);
            if (size > 0) {
                copy[0] = false;
                EXPECT_EQ(bits(v), text);  // the copy owns its bits
            }
            BV target(otherBits);
            BV source(v);
            target = std::move(source);
            EXPECT_EQ(bits(target), text);
            expectInvariants(target);
        }
        // v is moved from here, so the later checks use the text taken beforehand.
        BV moved(std::move(v));
        EXPECT_EQ(bits(moved), text);
        moved.resize(size + 200, true);  // onto the heap, or further on it
        moved.resize(size / 2);         // and back
        expectInvariants(moved);
        // The text has its highest index first, so the low size / 2 bits are its last size / 2
        // characters. The ones added by the growth must all be gone.
        EXPECT_EQ(bits(moved), text.substr(text.size() - size / 2));
    }
}

TEST(BitVector, AgreesWithABoolVectorModel) {
    // The fixed seed makes each run repeat the same sequence, so a reported round and step can be
    // reached again.
    std::mt19937_64 rng(20240611);
    for (int round = 0; round < 200; ++round) {
        BV v;
        std::vector<bool> model;
        for (int step = 0; step < 40; ++step) {
            const unsigned op = rng() % 9;
            const auto n = static_cast<BV::size_type>(rng() % 150);
            const bool value = rng() % 2;
            const std::uint64_t word = rng();
            switch (op) {
                case 0:
                    v.resize(n, value);
                    model.resize(n, value);
                    break;
                case 1:
                    // Up to 69 bits are added at once, enough to cross a block edge from some
                    // starting sizes.
                    v.append(n % 70, value);
                    model.insert(model.end(), n % 70, value);
                    break;
                case 2:
                    v.push_back<std::uint64_t>(word);
                    for (int i = 0; i < 64; ++i) {
                        model.push_back((word >> i) & 1);
                    }
                    break;
                case 3:
                    v <<= n;
                    // Index 0 is the front of the model, so a left shift inserts n zeros there.
                    model.insert(model.begin(), n, false);
                    break;
                case 4:
                    v >>= n;
                    // Shifting out everything keeps the size and zeroes the bits. The branch also
                    // keeps erase from running past the end of the model, and it covers an empty
                    // one.
                    if (n >= model.size()) {
                        model.assign(model.size(), false);
                    } else {
                        model.erase(model.begin(), model.begin() + n);
                    }
                    break;
                case 5: {
                    BV other;
                    std::vector<bool> otherModel;
                    for (unsigned i = 0; i < n; ++i) {
                        // The operand can be longer than 64 bits, so the random word is repeated.
                        const bool b = (word >> (i % 64)) & 1;
                        other.append(1, b);
                        otherModel.push_back(b);
                    }
                    v ^= other;
                    if (otherModel.size() > model.size()) {
                        model.resize(otherModel.size(), false);
                    }
                    for (std::size_t i = 0; i < otherModel.size(); ++i) {
                        model[i] = model[i] != otherModel[i];
                    }
                    break;
                }
                case 6:
                    v.flip();
                    model.flip();
                    break;
                case 7:
                    // An empty model has no position to write, and the modulo below would divide
                    // by zero.
                    if (!model.empty()) {
                        const auto pos = static_cast<BV::size_type>(rng() % model.size());
                        // The count is from 1 to 64 and never exceeds the bits left after pos, so
                        // this write stays in range.
                        const auto count = static_cast<BV::size_type>(
                            1 + rng() % std::min<std::size_t>(64, model.size() - pos));
                        v.set<std::uint64_t>(word, pos, count);
                        for (unsigned i = 0; i < count; ++i) {
                            model[pos + i] = (word >> i) & 1;
                        }
                    }
                    break;
                default: {
                    // Adding 2 allows positions at the end and one past it, and keeps the divisor
                    // above zero for an empty model.
                    const auto pos = static_cast<BV::size_type>(rng() % (model.size() + 2));
                    std::uint64_t expected = 0;
                    // Positions past the end are skipped and stay 0 in the expected word, which is
                    // how get treats them.
                    for (unsigned i = 0; i < 64 && pos + i < model.size(); ++i) {
                        expected |= std::uint64_t{model[pos + i]} << i;
                    }
                    ASSERT_EQ(v.get<std::uint64_t>(pos), expected);
                    ASSERT_EQ((v.get<unsigned short, 16>(pos)), expected & 0xFFFF);
                }
            }
            // The full contents are compared after each step, so a failure names the operation
            // that first caused a difference.
            ASSERT_EQ(bits(v), bits(model)) << "round " << round << " step " << step << " op " << op;
            expectInvariants(v);
        }
    }
}

}  // namespace
