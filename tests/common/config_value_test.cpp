/*
 * Exercises ConfigValue in its read-write and read-only forms. setValue is the guarded way in,
 * which either asks the validator or refuses outright, while assignment and increment store
 * directly. isValid judges the value now stored, so it can report one that came in past the
 * validator.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/config_value.h"

namespace {

using ReadWrite = zemo::ConfigValue<unsigned int, zemo::read_write>;
using ReadOnly = zemo::ConfigValue<unsigned int, zemo::read_only>;

bool belowEight(const unsigned& v) { return v < 8; }
bool nonZero(const unsigned& v) { return v != 0; }

TEST(ConfigValue, NewValuesReadZeroAndJudgeIt) {
    EXPECT_EQ(ReadWrite().get(), 0u);
    EXPECT_EQ(ReadOnly().get(), 0u);
    EXPECT_TRUE(ReadWrite(belowEight).isValid());
    // The starting value 0 fails this validator, yet construction succeeds; only isValid tells.
    EXPECT_FALSE(ReadWrite(nonZero).isValid());
    EXPECT_FALSE(ReadOnly(nonZero).isValid());
}

TEST(ConfigValue, ReadWriteValidatesSetValueButNotAssignment) {
    ReadWrite value(belowEight);
    value.setValue(7);
    EXPECT_EQ(value.get(), 7u);
    try {
        value.setValue(8);
        FAIL() << "8 accepted";
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "Invalid Value for Config for Configuration.");
    }
    // The refused 8 must not have been stored before the exception.
    EXPECT_EQ(value.get(), 7u);
    value = 8;
    EXPECT_EQ(static_cast<const unsigned&>(value), 8u);
    EXPECT_FALSE(value.isValid());
    EXPECT_FALSE(value.isReadOnly());
}

TEST(ConfigValue, ReadOnlyRefusesSetValueWithoutAskingTheValidator) {
    // Captured by reference, so it would show if the refusal came after a call to the validator.
    bool asked = false;
    ReadOnly value([&asked](const unsigned&) {
        asked = true;
        return true;
    });
    try {
        value.setValue(3);
        FAIL() << "read-only value accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Configuration is read-only.");
    }
    EXPECT_FALSE(asked);
    EXPECT_EQ(value.get(), 0u);
    // Read-only closes setValue alone; code holding the object itself can still change the value.
    ++value;
    EXPECT_EQ(value.get(), 1u);
    value = 42;
    EXPECT_EQ(value.get(), 42u);
    EXPECT_TRUE(value.isReadOnly());
}

TEST(ConfigValue, DefaultValidatorAcceptsEverything) {
    ReadWrite value;
    value.setValue(std::numeric_limits<unsigned>::max());
    EXPECT_EQ(value.get(), std::numeric_limits<unsigned>::max());
}

TEST(ConfigValue, ValidatorExceptionsPassThrough) {
    ReadWrite value([](const unsigned&) -> bool { throw std::runtime_error("validator"); });
    EXPECT_THROW(value.setValue(1), std::runtime_error);
    // isValid runs the validator again on each call, so callers have to expect its exceptions
    // there too.
    EXPECT_THROW(value.isValid(), std::runtime_error);
}

TEST(ConfigValue, OneTableOfBothAccessTypes) {
    // The entries are reached through the common base, so the stored object decides whether
    // setValue accepts or throws.
    std::vector<std::unique_ptr<zemo::VirtualConfigValue<unsigned>>> table;
    table.push_back(std::make_unique<ReadWrite>(belowEight));
    table.push_back(std::make_unique<ReadOnly>());
    table[0]->setValue(5);
    EXPECT_EQ(table[0]->get(), 5u);
    EXPECT_THROW(table[1]->setValue(5), std::invalid_argument);
}

}  // namespace
