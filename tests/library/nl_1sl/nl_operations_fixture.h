// An NL handle on the stand-in BiSS layer over the simulated bus with simulated NL chips, whose
// access logs show exactly which registers an operation touched.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/nl_1sl/nl_handle.h"
#include "sim/biss/bus.h"
#include "sim/control_nl.h"
#include "support/bus_biss.h"

namespace nl_operations_test {

using test_support::BusBiss;
using Trace = std::vector<std::string>;

class OperationsTest : public ::testing::Test {
protected:
    static constexpr std::size_t kLogCapacity = 4096;

    OperationsTest() : link(std::make_shared<BusBiss::Shared>()) {
        bus().reset();
        attach(0);
        handle = std::make_unique<Handle>(std::make_unique<BusBiss>(bus(), link));
        EXPECT_EQ(handle->iOpenConnection(), 0);
    }
    ~OperationsTest() override { bus().reset(); }

    static sim::biss::Bus& bus() { return sim::biss::defaultBus(); }

    void attach(unsigned id) {
        ASSERT_EQ(sim_nl_attach(id), 0);
        chips_.push_back(id);
    }
    /// Selects an adapter and forgets the traffic so far.
    void select(std::uint32_t interfaceId = eNL_INTERFACE_RU4Z) {
        ASSERT_EQ(handle->eSetInterface(interfaceId, ""), eNL_OK);
        forget();
    }
    void forget() {
        link->log.clear();
        for (const unsigned id : chips_) {
            sim_nl_clear_log(id);
        }
    }

    /// The chip's register accesses since the last forget: "W<address>=<value>" for a write,
    /// "R<address>" for a read.
    static Trace trace(unsigned chip = 0) {
        std::vector<sim_nl_access> entries(kLogCapacity);
        std::size_t count = 0;
        EXPECT_EQ(sim_nl_access_log(chip, entries.data(), entries.size(), &count), 0);
        entries.resize(std::min(count, entries.size()));
        Trace out;
        for (const sim_nl_access& a : entries) {
            std::string entry(1, a.write != 0 ? 'W' : 'R');
            entry += std::to_string(a.address);
            if (a.write != 0) {
                entry += '=';
                entry += std::to_string(a.value);
            }
            out.push_back(std::move(entry));
        }
        return out;
    }
    /// Reads of one register in the trace.
    static std::size_t reads(unsigned chip, unsigned address) {
        std::string wanted = "R";
        wanted += std::to_string(address);
        std::size_t n = 0;
        for (const std::string& entry : trace(chip)) {
            n += entry == wanted ? 1 : 0;
        }
        return n;
    }
    static std::uint8_t chipRegister(unsigned chip, unsigned bank, unsigned address) {
        std::uint8_t value = 0;
        EXPECT_EQ(sim_nl_get_register(chip, bank, address, &value), 0);
        return value;
    }
    static std::size_t commandsSent(unsigned chip = 0) {
        std::uint8_t codes[kLogCapacity];
        std::size_t count = 0;
        EXPECT_EQ(sim_nl_commands(chip, codes, kLogCapacity, &count), 0);
        return count;
    }
    std::uint64_t param(std::uint32_t number) const { return handle->data().ullParamValue(number); }

    std::shared_ptr<BusBiss::Shared> link;
    std::unique_ptr<Handle> handle;

private:
    std::vector<unsigned> chips_;
};

}  // namespace nl_operations_test
