// The simulated library's global state: adapters and counters, behind one lock.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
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

/// An input report in the device's queue; one that is not yet due arrives only after the read
/// that finds it first has timed out.
struct hid_input_report {
    sim::hid::Report bytes;
    bool due;
};

/// hidapi's opaque device: an opened adapter and the input reports waiting to be read, oldest
/// first.
struct hid_device_ {
    std::shared_ptr<sim::hid::Adapter> adapter;
    unsigned generation;
    std::deque<hid_input_report> inputs;
};
