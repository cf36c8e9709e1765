// The nine operations through which the QZ4 master reaches its chip: register packages
// exchanged with the adapter that carries it. The master holds an adapter controller through
// this interface without owning it; owners delete a controller through its own type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/chip/register_map.h"

namespace biss::master {

class Qz4ControllerInterface {
public:
    using Registers = chip::RegisterMap<std::uint8_t, std::uint8_t>;

    virtual void reset() = 0;
    virtual void clearInputBuffer() = 0;
    virtual Registers writeQz4Registers(const Registers& registers) = 0;
    virtual Registers readQz4Registers(const std::vector<std::uint8_t>& addresses) = 0;
    /// One map per cycle, each with the cycle's timestamp; `period` in seconds, `timeoutMs` in ms.
    virtual std::vector<Registers> readMultiCycleQz4Registers(const std::vector<std::uint8_t>& addresses,
                                                              std::uint32_t cycles, double period,
                                                              std::uint32_t timeoutMs) = 0;
    virtual void enableTtl(bool enable) = 0;
    virtual bool isTtlEnabled() = 0;
    virtual std::string getSerial() const = 0;
    virtual void reconnect() = 0;

protected:
    Qz4ControllerInterface() = default;
    Qz4ControllerInterface(const Qz4ControllerInterface&) = default;
    Qz4ControllerInterface& operator=(const Qz4ControllerInterface&) = default;
    ~Qz4ControllerInterface() = default;
};

}  // namespace biss::master
