// The simulated library's global state: adapters and counters, behind one lock.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "hid/adapter.h"

namespace sim::hid {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Adapter>> adapters;
    sim_hid_counters counters{};
};

Registry& registry();

/// The adapter with that number, or null. Call with the lock held.
Adapter* findAdapter(int id);

}  // namespace sim::hid

/// hidapi's opaque device: an opened adapter and the reply waiting to be read.
struct hid_device_ {
    std::shared_ptr<sim::hid::Adapter> adapter;
    unsigned generation;
    std::optional<sim::hid::Report> pending;
};
