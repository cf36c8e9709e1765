// The simulated library's global state: adapters, counters and settings, behind one lock.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "usb/adapter.h"

namespace sim::usb {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Adapter>> adapters;
    /// Adapters of earlier set-ups, kept so that objects still pointing at them stay valid.
    std::vector<std::shared_ptr<Adapter>> retired;
    sim_usb_counters counters{};
    bool lastTransferWasOut = false;
    std::uint16_t major = 1;
    std::uint16_t minor = 0;
    std::uint16_t micro = 26;
    Adapter::CallFault initFault;
    Qz4Factory factory;
    /// Submitted asynchronous transfers not yet completed.
    std::deque<libusb_transfer*> pendingTransfers;
};

Registry& registry();

/// The adapter with that number, or null. Call with the lock held.
Adapter* findAdapter(int id);

}  // namespace sim::usb

/// libusb's opaque objects as the simulation keeps them.
struct libusb_context {
    int id;
};

struct libusb_device_handle {
    std::shared_ptr<sim::usb::Adapter> adapter;
    /// The adapter's generation when the handle was opened (sim::usb::Adapter::generation).
    unsigned generation = 0;
    bool claimed = false;
    int claimedInterface = 0;
    int alternateSetting = 0;
};
