// The chip model on an NL handle over the stand-in BiSS layer: each operation reaches the model's
// slave and leaves the handle on the slave it was on, also when the operation fails.
#include <cstdint>
#include <memory>

#include "library/nl_1sl/nl_chip_model.h"
#include "nl_link_fixture.h"

namespace {

using nl_link_test::LinkTest;
using nl_link_test::LoggingChip;

class NLChipModelTest : public LinkTest {
protected:
    void SetUp() override {
        second = attach(2);
        select();
        shared = std::move(handle);
        ASSERT_EQ(shared->eSetConfig(eNL_CURRENT_SLAVE, 2), eNL_OK);
    }
    std::uint32_t currentSlave() const {
        std::uint32_t slave = 99;
        EXPECT_EQ(shared->eGetConfig(eNL_CURRENT_SLAVE, &slave), eNL_OK);
        return slave;
    }
    bool wrote(const LoggingChip* c) const { return !c->writes().empty(); }

    LoggingChip* second = nullptr;
    std::shared_ptr<Handle> shared;
};

TEST_F(NLChipModelTest, OperationsReachTheModelsSlaveAndTheHandleStaysOnItsOwn) {
    // Slave 0's ADI settings, written straight into the chip before the model reads them.
    nl::RevY model(shared, 0);
    EXPECT_EQ(currentSlave(), 2u);
    EXPECT_FALSE(chip->log.empty());  // the full parameter read went to slave 0
    EXPECT_TRUE(second->log.empty());

    model.write(23, 5);
    EXPECT_EQ(currentSlave(), 2u);
    EXPECT_TRUE(wrote(chip));
    EXPECT_FALSE(wrote(second));
    EXPECT_EQ(model.read(23), 5u);
    // The handle's own slave's image is untouched.
    std::uint64_t own = 0;
    ASSERT_EQ(shared->data().eGetParam(23, &own), eNL_OK);
    EXPECT_EQ(own, 0u);

    nl::AdiRevY adi(std::make_shared<nl::RevY>(shared, 0));
    EXPECT_EQ(adi.stageCount(), 6u);
}

TEST_F(NLChipModelTest, AFailedWriteIsReportedAndTheHandleSwitchedBack) {
    nl::RevY model(shared, 0);
    model.write(23, 1);
    // The register that took the value now drops writes, so the read-back differs.
    for (const nl_link_test::Access& a : chip->writes()) {
        if (a.address != Handle::kBankRegister) {
            chip->stuck.insert({a.bank, a.address});
        }
    }
    try {
        model.write(23, 6);
        FAIL() << "no exception";
    } catch (const nl::Chip::AccessFailed& e) {
        EXPECT_EQ(e.code(), eNL_VERIFY_FAILED);
    }
    EXPECT_EQ(currentSlave(), 2u);
}

TEST_F(NLChipModelTest, ModelOnTheHandlesOwnSlaveAndAFailingConstruction) {
    nl::RevY same(shared, 2);
    EXPECT_EQ(currentSlave(), 2u);
    EXPECT_TRUE(chip->log.empty());

    // Without an interface the full parameter read fails: the construction reports it.
    ASSERT_EQ(shared->eSetInterface(eNL_INTERFACE_NONE, ""), eNL_OK);
    try {
        nl::RevY none(shared, 0);
        FAIL() << "no exception";
    } catch (const nl::Chip::AccessFailed& e) {
        EXPECT_EQ(e.code(), eNL_NO_INTERFACE);
    }
    EXPECT_EQ(currentSlave(), 2u);
}

}  // namespace
