// An NL handle on the stand-in BiSS layer over the simulated bus, with one or more banked chips
// (bank register 64) that log every register access they see.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library/nl_1sl/nl_handle.h"
#include "sim/biss/bus.h"
#include "support/bus_biss.h"

namespace nl_link_test {

using test_support::BusBiss;

/// One register access as the chip saw it: the bank selected at the time, the address, the
/// value, and whether it was a write.
struct Access {
    bool write;
    std::uint32_t bank;
    std::uint32_t address;
    std::uint32_t value;
    bool operator==(const Access&) const = default;
};

inline std::string describe(const Access& a) {
    return std::string(a.write ? "W " : "R ") + std::to_string(a.bank) + ":" + std::to_string(a.address) +
           "=" + std::to_string(a.value);
}

/// A banked register file that logs its accesses; writes to `stuck` addresses (bank, address)
/// are dropped, so that a read-back differs.
class LoggingChip : public sim::biss::Personality {
public:
    std::vector<Access> log;
    std::set<std::pair<std::uint32_t, std::uint32_t>> stuck;

    std::uint8_t readRegister(sim::biss::Slave& slave, std::uint8_t address) override {
        const std::uint8_t value = slave.registers().read(address);
        log.push_back({false, bank(slave, address), address, value});
        return value;
    }
    void writeRegister(sim::biss::Slave& slave, std::uint8_t address, std::uint8_t value) override {
        const std::uint32_t b = bank(slave, address);
        log.push_back({true, b, address, value});
        if (stuck.count({b, address}) == 0) {
            slave.registers().write(address, value);
        }
    }
    /// Writes only, as (bank, address) → value in order.
    std::vector<Access> writes() const {
        std::vector<Access> out;
        for (const Access& a : log) {
            if (a.write) {
                out.push_back(a);
            }
        }
        return out;
    }

private:
    static std::uint32_t bank(sim::biss::Slave& slave, std::uint8_t address) {
        // Only the banked window has a bank; the registers from 64 up are the same in all.
        return address < sim::biss::RegisterFile::kBankedCount ? slave.registers().currentBank() : 0;
    }
};

class LinkTest : public ::testing::Test {
protected:
    LinkTest() : link(std::make_shared<BusBiss::Shared>()) {
        bus().reset();
        chip = attach(0);
        handle = std::make_unique<Handle>(std::make_unique<BusBiss>(bus(), link));
        EXPECT_EQ(handle->iOpenConnection(), 0);
    }
    ~LinkTest() override { bus().reset(); }

    static sim::biss::Bus& bus() { return sim::biss::defaultBus(); }

    /// A chip at chain position `id`; its log stays owned by the slave.
    LoggingChip* attach(std::uint8_t id) {
        sim::biss::Slave& slave = bus().attach(id);
        slave.registers().setBankRegister(Handle::kBankRegister);
        auto personality = std::make_unique<LoggingChip>();
        LoggingChip* raw = personality.get();
        slave.setPersonality(std::move(personality));
        return raw;
    }
    sim::biss::Slave& slave(std::uint8_t id = 0) { return *bus().slave(id); }

    /// Selects an adapter and forgets the traffic so far.
    void select(std::uint32_t interfaceId = eNL_INTERFACE_RU4Z) {
        ASSERT_EQ(handle->eSetInterface(interfaceId, ""), eNL_OK);
        forget();
    }
    void forget() {
        link->log.clear();
        chip->log.clear();
    }
    /// Sets a parameter of the current slave's image.
    void param(std::uint32_t number, std::uint64_t value) {
        ASSERT_EQ(handle->SetParam(number, value, eNL_WRITE_IMAGE), eNL_OK) << number;
    }
    std::uint64_t param(std::uint32_t number) const {
        std::uint64_t value = 0;
        EXPECT_EQ(handle->data().eGetParam(number, &value), eNL_OK);
        return value;
    }

    std::shared_ptr<BusBiss::Shared> link;
    LoggingChip* chip = nullptr;
    std::unique_ptr<Handle> handle;
};

}  // namespace nl_link_test
