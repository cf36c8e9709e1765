// The failures of one connection, oldest first.
#pragma once

#include <cstddef>
#include <vector>

#include "common/vt_exception.h"

namespace zemo {

/// The newest failures of one connection. A host that keeps a connection open on a failing link
/// (or polls a call that probes for something absent) fails again and again, so the log keeps
/// only the newest kCapacity entries: memory stays bounded however long the connection lives.
class ErrorLog {
public:
    static constexpr std::size_t kCapacity = 64;

    /// Keeps id, type, description and details of the exception (not its class); once the log
    /// is full, the entry takes the place of the oldest one.
    void Add(const VtException& e) {
        if (entries_.size() < kCapacity) {
            entries_.emplace_back(e);
        } else {
            entries_[next_] = e;
        }
        next_ = (next_ + 1) % kCapacity;
    }

    /// The newest entry, or "OK" with "No error occured yet." while the log is empty.
    const VtException& LastEntry() const {
        return entries_.empty() ? empty_ : entries_[(next_ + kCapacity - 1) % kCapacity];
    }

    std::size_t size() const { return entries_.size(); }

private:
    std::vector<VtException> entries_;
    /// Slot of the next entry.
    std::size_t next_ = 0;
    NoException empty_{"No error occured yet."};
};

}  // namespace zemo
