// Reaching one chip of a line whichever one the host addresses: the addressed slave is that chip's
// for the operation and the host's again on every exit.
#pragma once

#include <cstdint>
#include <utility>

namespace chip_library {

/// Runs `operation()` with the chip at `slave` addressed: `address(s)` sets the addressed slave,
/// which `addressed()` reads; the host's addressed slave is set again on every exit, a throwing
/// operation's included. The operation's result.
template <class Addressed, class Address, class Operation>
decltype(auto) onSlave(std::uint32_t slave, Addressed&& addressed, Address&& address, Operation&& operation) {
    struct HostsAgain {
        Address& address;
        std::uint32_t slave;
        ~HostsAgain() { address(slave); }
    } host{address, static_cast<std::uint32_t>(addressed())};
    address(slave);
    return std::forward<Operation>(operation)();
}

}  // namespace chip_library
