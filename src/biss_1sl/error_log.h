// The failures of one connection, oldest first.
#pragma once

#include <vector>

#include "common/vt_exception.h"

namespace zemo {

/// Grows by one entry per failed call until its connection is closed.
class ErrorLog {
public:
    /// Keeps id, type, description and details of the exception (not its class).
    void Add(const VtException& e) { entries_.emplace_back(e); }

    /// The newest entry, or "OK" with "No error occured yet." while the log is empty.
    const VtException& LastEntry() const { return entries_.empty() ? empty_ : entries_.back(); }

    std::size_t size() const { return entries_.size(); }

private:
    std::vector<VtException> entries_;
    NoException empty_{"No error occured yet."};
};

}  // namespace zemo
