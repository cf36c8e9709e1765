// The outcome of the last BISS_ call: one record for the whole library.
#pragma once

#include "common/vt_exception.h"

namespace zemo {

class EventStatus : public VtException {
public:
    EventStatus() { Reset(); }
    ~EventStatus() override = default;
    EventStatus(const EventStatus&) = default;
    EventStatus& operator=(const EventStatus&) = default;

    /// Success: id 0, type 0, "OK", no details.
    void Reset() { VtException::operator=(NoException(std::string())); }

    /// Takes id, type, description and details of any numbered exception.
    void Set(const VtException& e) { VtException::operator=(e); }
};

}  // namespace zemo
